/*
 * Overrides the built-in defaults with those [MFP] keys that the settings file holds.
 */
#include "PrinterSettings.h"

#include "config/ProfileIO.h"
#include "util/Paths.h"

namespace {

// Reads into a local first, so value keeps its default when the key is not found.
void ReadKey(const std::string& path, const char* key, std::string& value) {
    CProfileIO profile(path);
    std::string text;
    if (profile.ReadString("MFP", key, text))
        value = text;
}

} // namespace

void PrinterSettings::Load(const std::string& iniPath) {
    ReadKey(iniPath, "MFP.Device.Type", deviceType);
    ReadKey(iniPath, "MFP.BoxList.Password", boxListPassword);
    ReadKey(iniPath, "MFP.Public.Password", publicPassword);
}

std::string PrinterSettings::DefaultIniPath() {
    std::string folder;
    // Without a program folder, the bare name is looked up in the working directory.
    if (!GetProgramFolder(folder))
        return "Arkleto.ini";
    return JoinPath(folder, "Arkleto.ini");
}
