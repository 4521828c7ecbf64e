#pragma once

#include "cli/commands/CliCommand.h"

class CCliApp;

// A command that talks to a printer: it runs with the shared context set up
// (settings, session) and with stop signals caught.
class IPrinterCommand : public ICliCommand {
public:
    // The exit code.
    [[nodiscard]] virtual int Run(CCliApp& context) = 0;
};
