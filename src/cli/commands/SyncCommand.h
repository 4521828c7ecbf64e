#pragma once

#include <string>

#include "cli/commands/PrinterCommand.h"
#include "sync/SyncRunner.h"

struct SyncCommandOptions {
    std::string address;
    std::string box;
    SyncOptions sync; // the folder runner's own (folder, watch, removal, ...)
    bool json = false;
};

// sync ADDRESS BOX --to DIR: copies the box's documents that the folder
// lacks into it, once or watching.
class CSyncCommand : public IPrinterCommand {
public:
    void Register(CLI::App& app) override;
    [[nodiscard]] int Run(CCliApp& context) override;

private:
    SyncCommandOptions m_options;
};
