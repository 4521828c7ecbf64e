#include "PrinterSettings.h"

#include <climits>
#include <unistd.h>

#ifdef ARKMFP_HAVE_PROFILEIO
#include "config/ProfileIO.h"
#else
#include <algorithm>
#include <fstream>
#include <strings.h>
#endif

namespace {

#ifdef ARKMFP_HAVE_PROFILEIO
void ReadKey(const std::string& path, const char* key, std::string& value) {
    CProfileIO profile(path);
    std::string text;
    if (profile.ReadString("MFP", key, text))
        value = text;
}
#else
std::string Trim(const std::string& s) {
    auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A small reader for builds without the settings module: the first
// matching key of section [MFP], case-insensitive.
void ReadKey(const std::string& path, const char* key, std::string& value) {
    std::ifstream in(path);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (!t.empty() && t.front() == '[') {
            inSection = strcasecmp(t.c_str(), "[MFP]") == 0;
            continue;
        }
        auto eq = t.find('=');
        if (!inSection || eq == std::string::npos)
            continue;
        if (strcasecmp(Trim(t.substr(0, eq)).c_str(), key) == 0) {
            std::string v = Trim(t.substr(eq + 1));
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            if (!v.empty())
                value = v;
            return;
        }
    }
}
#endif

} // namespace

void PrinterSettings::Load(const std::string& iniPath) {
    ReadKey(iniPath, "MFP.Device.Type", deviceType);
    ReadKey(iniPath, "MFP.BoxList.Password", boxListPassword);
    ReadKey(iniPath, "MFP.Public.Password", publicPassword);
}

std::string PrinterSettings::DefaultIniPath() {
    char exe[PATH_MAX] = {};
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "Arkleto.ini";
    std::string path(exe, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "Arkleto.ini";
}
