#pragma once

#include <string>

// Where the three settings files and the job logs live.
//   program settings: program folder + "Arkleto.ini" (read only)
//   per-user settings: user base folder + escaped account name + ".ini"
//   window settings: $XDG_CONFIG_HOME/arkleto/Arkwin.ini
// The user base folder is $XDG_CONFIG_HOME/arkleto/ when ProbeUserFolder
// succeeded, otherwise a private folder $TMPDIR/arkleto-<uid>/ (0700) in the
// system temporary folder. Tests and tools move
// everything by setting HOME, XDG_CONFIG_HOME, XDG_STATE_HOME,
// XDG_CACHE_HOME and ARKLETO_PROGRAM_DIR (or SetProgramFolderOverride);
// the values are read at every call. bool results: true = success.

// $XDG_CONFIG_HOME, else $HOME/.config; with a trailing '/'. Relative
// XDG values are ignored, as the XDG rules say.
std::string GetXdgConfigHome();
// $XDG_STATE_HOME, else $HOME/.local/state; trailing '/'.
std::string GetXdgStateHome();
// $XDG_CACHE_HOME, else $HOME/.cache; trailing '/'.
std::string GetXdgCacheHome();
// $XDG_CONFIG_HOME/arkleto/ ; trailing '/'.
std::string GetUserConfigFolder();
// $XDG_STATE_HOME/arkleto/ : default folder of Backup.log and Restore.log.
std::string GetJobLogFolder();

[[nodiscard]] bool GetProgramSettingsPath(std::string& out);
// False when no base folder is available.
[[nodiscard]] bool GetUserSettingsPath(std::string& out);
[[nodiscard]] bool GetWindowsSettingsPath(std::string& out);

// Start-up probe: create the user config folder with its parents, create
// and delete a probe file "U%07d.tmp" in it. Success makes it the user
// base folder for the run; failure makes the system temporary folder the
// base. Returns the probe result.
[[nodiscard]] bool ProbeUserFolder();
// The base chosen by the probe (probing once when nobody has yet); ""
// when there is none.
std::string GetUserBaseFolder();
// Tests: forget the probe result.
void ResetUserFolderProbe();
// The per-user file name: escaped account name + ".ini"; "__Default.ini"
// when the account name cannot be obtained.
std::string GetUserSettingsFileName();
