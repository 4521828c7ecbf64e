#pragma once

#include <string>

#include "cli/commands/SetFolderCommand.h"

struct SetUnpackReport;

struct UnpackOptions {
    std::string setFolder;
    std::string toFolder;
};

// unpack SETDIR --to DIR: the documents of a backup set as DIR/BOX/NAME,
// each checked as it is written; what was written goes to stdout, what was
// not to stderr.
class CUnpackCommand : public ISetFolderCommand {
public:
    void Register(CLI::App& app) override;
    [[nodiscard]] int Run() override;

    // The report's lines: each file written on stdout, everything else on
    // stderr.
    static void Print(const SetUnpackReport& report);

private:
    UnpackOptions m_options;
};
