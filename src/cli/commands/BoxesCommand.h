#pragma once

#include <string>

#include "cli/commands/PrinterCommand.h"

struct BoxesOptions {
    std::string address;
};

// boxes ADDRESS: the box names of a printer, one a line.
class CBoxesCommand : public IPrinterCommand {
public:
    void Register(CLI::App& app) override;
    [[nodiscard]] int Run(CCliApp& context) override;

private:
    BoxesOptions m_options;
};
