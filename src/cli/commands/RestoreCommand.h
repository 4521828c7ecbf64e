#pragma once

#include <string>

#include "cli/commands/PrinterCommand.h"

class CRestoreSet;

struct RestoreOptions {
    std::string address;
    std::string printerName;
    std::string setFolder;
    std::string logFile; // empty: as the settings say
    bool noLog = false;
    bool dryRun = false; // list what would change on the printer; change nothing
};

// restore ADDRESS --name NAME --from SETDIR: a backup set back onto a
// printer.
class CRestoreCommand : public IPrinterCommand {
public:
    void Register(CLI::App& app) override;
    [[nodiscard]] int Run(CCliApp& context) override;

private:
    // Everything up to the running job; kExitOk once it runs.
    [[nodiscard]] int Start(CCliApp& context, CRestoreSet& set) const;
    // Waits for the job, ends it and says how it went; the exit code.
    [[nodiscard]] static int Finish(CCliApp& context, CRestoreSet& set);

    RestoreOptions m_options;
};
