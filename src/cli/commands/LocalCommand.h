#pragma once

#include "cli/commands/CliCommand.h"

// A command on local files alone: it needs no settings, no session and no
// printer, and so runs without the shared context.
class ILocalCommand : public ICliCommand {
public:
    // The exit code.
    [[nodiscard]] virtual int Run() = 0;
};
