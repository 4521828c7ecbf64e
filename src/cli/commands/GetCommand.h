#pragma once

#include <string>
#include <vector>

#include "cli/commands/PrinterCommand.h"

struct BoxFileEntry;

struct GetOptions {
    std::string address;
    std::string box;
    std::vector<std::string> names;
    std::string folder; // empty: the current folder
};

// get ADDRESS BOX NAME...: downloads documents of a box into a folder.
class CGetCommand : public IPrinterCommand {
public:
    void Register(CLI::App& app) override;
    [[nodiscard]] int Run(CCliApp& context) override;

private:
    // Downloads one listed document into folder: kExitOk, kExitWarnings
    // (its size is not the listed one), kExitFailure or kExitCancelled.
    [[nodiscard]] int Fetch(CCliApp& context, const std::vector<BoxFileEntry>& entries,
                            const std::string& name, const std::string& folder) const;

    GetOptions m_options;
};
