#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "TestSupport.h"

// Moves the program folder, HOME and the XDG folders into a fresh temporary
// folder for one test, so no test touches the real home.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string ProgramFolder() const { return m_root / "bin/"; }
    std::string ConfigFolder() const { return m_root / "config/arkleto/"; }
    std::string Home() const { return m_root / "home/"; }
    // Writes Arkleto.ini into the program folder.
    void WriteProgramSettings(const std::string& text);
    // Copies the built resource library into the program folder.
    void InstallResourceLibrary();
    std::string UserSettingsPath() const;

    CTempFolder m_root;

private:
    std::map<std::string, std::pair<bool, std::string>> m_saved;
};
