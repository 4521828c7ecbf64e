/*
 * Points the settings code at a temporary folder tree for each test and restores the environment
 * afterwards. SetUp saves the variables before changing them, creates the folders, overrides the
 * program folder and resets the probe; TearDown reverses this. The helpers write into that tree,
 * so they rely on SetUp having run.
 */
#include "SettingsFixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "config/SettingsPaths.h"
#include "util/Paths.h"

namespace {
// TearDown restores only what is listed here, so a variable that SetUp changes must be in this
// list.
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                                  "ARKLETO_PROGRAM_DIR"};
}

void SettingsFixture::SetUp() {
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // The flag tells an unset variable from an empty one, so that TearDown can remove it again
        // instead of leaving it empty.
        m_saved[name] = {value != nullptr, value ? value : ""};
    }
    for (const char* sub : {"bin", "home", "config", "state", "cache"})
        ::mkdir((m_root / sub).c_str(), 0755);
    setenv("HOME", (m_root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (m_root / "state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
    unsetenv("ARKLETO_PROGRAM_DIR");
    SetProgramFolderOverride(ProgramFolder());
    ResetUserFolderProbe();
}

void SettingsFixture::TearDown() {
    SetProgramFolderOverride("");
    for (const auto& [name, value] : m_saved) {
        if (value.first)
            setenv(name.c_str(), value.second.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // Reset again once the variables are back, so that no result from the temporary tree carries
    // over.
    ResetUserFolderProbe();
}

void SettingsFixture::WriteProgramSettings(const std::string& text) {
    WriteTextFile(ProgramFolder() + "Arkleto.ini", text);
}

void SettingsFixture::InstallResourceLibrary() {
    // A new file renamed into place: a copy over the old one would rewrite
    // pages that an earlier start of the program still has mapped.
    const std::string target = ProgramFolder() + "libarkres.so";
    const std::string fresh = target + ".new";
    // Overwriting is allowed so that a copy left by an interrupted run does not make this one
    // fail.
    std::filesystem::copy_file(CActiveResources::LibraryPath(), fresh,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(fresh, target);
}

std::string SettingsFixture::UserSettingsPath() const {
    return ConfigFolder() + GetUserSettingsFileName();
}
