#pragma once

#include <map>
#include <string>

class CScenario;
class CTranscript;

// Everything a connection needs to know about the simulated printer.
struct ServerConfig {
    std::string root; // top-level folders are the boxes
    std::string deviceType = "ARKMFP-C1000";
    std::string key;                             // the password encoder's key
    std::map<std::string, std::string> accounts; // upper-case name -> password
    std::string boxPassword = "box";             // every other box
    CScenario* scenario = nullptr;
    CTranscript* transcript = nullptr;
};
