#pragma once

#include <string>

// The simulator's view of the program settings file: the device-type name
// and the two fixed passwords of section [MFP].
struct PrinterSettings {
    std::string deviceType = "ARKMFP-C1000";
    std::string boxListPassword = "boxlist";
    std::string publicPassword = "public";

    // Missing file or keys keep the defaults.
    void Load(const std::string& iniPath);
    // The program folder's Arkleto.ini (the folder of this executable).
    static std::string DefaultIniPath();
};
