/*
 * Builds the paths of the settings files and of the log folder from environment variables, the
 * program folder and the account name. The per-user path hangs on a probe whose result is kept in
 * one atomic: the first request for the base folder runs the probe if nobody has yet, and later
 * requests reuse the answer until it is reset.
 */
#include "config/SettingsPaths.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "util/FileSystem.h"
#include "util/Names.h"
#include "util/Paths.h"

namespace {

// -1: not probed yet, 0: probe failed, 1: the config folder is the base.
std::atomic<int> g_probe{-1};

std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    // An unset, empty or relative value falls through to the home folder.
    const char* value = std::getenv(variable);
    // Relative values are invalid and must be ignored.
    if (value && *value == '/')
        return SetTrailingSlash(value, true);
    // Plain concatenation, so GetHomeFolder has to end in a slash.
    return GetHomeFolder() + fallbackUnderHome;
}

} // namespace

std::string GetXdgConfigHome() {
    return XdgFolder("XDG_CONFIG_HOME", ".config/");
}
std::string GetXdgStateHome() {
    return XdgFolder("XDG_STATE_HOME", ".local/state/");
}
std::string GetXdgCacheHome() {
    return XdgFolder("XDG_CACHE_HOME", ".cache/");
}
std::string GetUserConfigFolder() {
    return GetXdgConfigHome() + "arkleto/";
}
std::string GetJobLogFolder() {
    return GetXdgStateHome() + "arkleto/";
}

bool GetProgramSettingsPath(std::string& out) {
    std::string folder;
    if (!GetProgramFolder(folder))
        return false;
    out = JoinPath(folder, "Arkleto.ini");
    return !out.empty();
}

std::string GetUserSettingsFileName() {
    std::string account;
    if (!GetAccountName(account))
        account = "__Default";
    return EscapeUserName(account) + ".ini";
}

bool ProbeUserFolder() {
    std::string probe;
    // Both steps must succeed: a folder where the probe file can be made but not deleted counts as
    // failed.
    const bool ok = MakeProbeFile(GetUserConfigFolder(), probe) && ::unlink(probe.c_str()) == 0;
    g_probe.store(ok ? 1 : 0);
    return ok;
}

std::string GetUserBaseFolder() {
    if (g_probe.load() < 0)
        (void)ProbeUserFolder();
    if (g_probe.load() == 1)
        return GetUserConfigFolder();
    // A private folder inside the shared temporary folder, so that no
    // other account can plant or read our settings there.
    return GetUserTempFolder();
}

void ResetUserFolderProbe() {
    g_probe.store(-1);
}

bool GetUserSettingsPath(std::string& out) {
    const std::string base = GetUserBaseFolder();
    if (base.empty())
        return false;
    out = JoinPath(base, GetUserSettingsFileName());
    return !out.empty();
}

bool GetWindowsSettingsPath(std::string& out) {
    out = JoinPath(GetUserConfigFolder(), "Arkwin.ini");
    return !out.empty();
}
