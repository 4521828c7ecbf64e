#pragma once

#include <string>
#include <vector>

#include "cli/FleetBackup.h"
#include "cli/commands/PrinterCommand.h"

struct BackupAllOptions {
    FleetOptions fleet;
    std::string bookFile; // empty: the user's own address book
    bool dryRun = false;  // back up nothing; list what --keep would delete
};

// backup-all --to BASE: every printer of the address book into its own set
// under BASE, a few at a time; see CFleetBackup.
class CBackupAllCommand : public IPrinterCommand {
public:
    void Register(CLI::App& app) override;
    [[nodiscard]] int Run(CCliApp& context) override;

private:
    // The printers of the book; false with the reason said.
    [[nodiscard]] bool ReadBook(CCliApp& context, std::vector<PrinterEntry>& printers) const;
    // Keeps the printers of the shard asked for; false with the reason said.
    [[nodiscard]] bool KeepShard(bool quiet, std::vector<PrinterEntry>& printers) const;
    // The base, log and password folders made absolute and checked; false
    // with the reason said.
    [[nodiscard]] static bool CheckFolders(FleetOptions& fleet);

    BackupAllOptions m_options;
};
