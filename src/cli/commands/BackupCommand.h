#pragma once

#include <string>

#include "cli/commands/PrinterCommand.h"

class CBackupSet;
class CLinkSource;
struct PrinterEntry;

struct BackupOptions {
    std::string address;
    std::string printerName; // names the set
    std::string baseFolder;
    std::string logFile; // empty: as the settings say
    bool noLog = false;
    bool createBase = false; // a missing base folder is created
    // How the backup takes documents from an earlier set.
    std::string linkDest; // "auto", a set folder, or empty: download everything
    bool full = false;    // download everything whatever linkDest says
    int verifyLinked = 0; // linked documents downloaded again to compare
    // The set may be made on a network file system (or the setting
    // Backup.Allow.Network.Folder=1 says so).
    bool allowNetworkFolder = false;
};

// backup ADDRESS --name NAME --to BASE: every box of a printer into a new
// set in BASE, linking unchanged documents from an earlier set if asked.
class CBackupCommand : public IPrinterCommand {
public:
    void Register(CLI::App& app) override;
    [[nodiscard]] int Run(CCliApp& context) override;

private:
    // Everything up to the running job; kExitOk once it runs.
    [[nodiscard]] int Start(CCliApp& context, CBackupSet& set, CLinkSource& links) const;
    // Waits for the job, ends it and says how it went; the exit code.
    [[nodiscard]] int Finish(CCliApp& context, CBackupSet& set, const CLinkSource& links) const;
    // Opens the earlier set the backup links from, as the options ask; a
    // set that cannot be used is said as a warning and the backup
    // downloads all.
    void OpenLinkSource(const std::string& base, bool quiet, CLinkSource& links) const;
    [[nodiscard]] static bool CreateSet(CBackupSet& set, const std::string& base,
                                        const PrinterEntry& printer);
    // Whether the set counts linked and downloaded files.
    [[nodiscard]] bool Linking() const { return !m_options.full && !m_options.linkDest.empty(); }

    BackupOptions m_options;
};
