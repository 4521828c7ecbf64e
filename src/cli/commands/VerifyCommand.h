#pragma once

#include <string>

#include "cli/commands/SetFolderCommand.h"

struct SetCheckReport;

struct VerifyOptions {
    std::string setFolder;
};

// verify SETDIR: checks every data file of a backup set; one line per data
// file and the set's verdict on stdout. The exit code is the verdict: 0
// complete and sound, 1 damaged (or not a set), 3 incomplete.
class CVerifyCommand : public ISetFolderCommand {
public:
    void Register(CLI::App& app) override;
    [[nodiscard]] int Run() override;

    // The report's lines, on stdout; nothing for a set that was not looked
    // into.
    static void Print(const SetCheckReport& report);

private:
    VerifyOptions m_options;
};
