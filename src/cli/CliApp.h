#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "backup/LinkSource.h"
#include "cli/CliPresenter.h"
#include "cli/ExitCodes.h"
#include "cli/FleetBackup.h"
#include "cli/PasswordSource.h"
#include "cli/TerminalJobView.h"
#include "config/AppSettings.h"
#include "session/FtpSession.h"
#include "session/NotifyPump.h"
#include "sync/SyncRunner.h"

// Options every command shares.
struct CliOptions {
    std::string passwordFile;
    bool quiet = false;
    bool trace = false;
    int pauseMs = -1; // -1: FTP.Pause.Ms of the settings
    int timeout = -1; // -1: FTP.Timeout.* of the settings
    bool createBase = false;
};

// How a backup takes documents from an earlier set.
struct BackupLinkOptions {
    std::string linkDest; // "auto", a set folder, or empty: download everything
    bool full = false;    // download everything whatever linkDest says
    int verifyLinked = 0; // linked documents downloaded again to compare
};

// The sync command's options beyond the folder runner's own.
struct CliSyncOptions {
    SyncOptions sync;
    bool json = false;
};

// The command-line front end over the session: settings, one session, its
// notification pump and a terminal job view.
class CCliApp {
public:
    explicit CCliApp(const CliOptions& options);
    ~CCliApp();
    CCliApp(const CCliApp&) = delete;
    CCliApp& operator=(const CCliApp&) = delete;

    // Loads the settings and the texts, sets the session up. False with the
    // reason printed.
    [[nodiscard]] bool Init();

    [[nodiscard]] int Boxes(const std::string& address);
    [[nodiscard]] int Files(const std::string& address, const std::string& box);
    [[nodiscard]] int Get(const std::string& address, const std::string& box,
                          const std::vector<std::string>& names, const std::string& toFolder);
    [[nodiscard]] int Backup(const std::string& address, const std::string& printerName,
                             const std::string& baseFolder, const std::string& logFile, bool noLog,
                             const BackupLinkOptions& linking = {});
    [[nodiscard]] int Restore(const std::string& address, const std::string& printerName,
                              const std::string& setFolder, const std::string& logFile, bool noLog);
    // Every printer of the book (bookFile, or the user's own) into its own
    // set under fleet.baseFolder; see CFleetBackup.
    [[nodiscard]] int BackupAll(FleetOptions fleet, const std::string& bookFile);
    // Copies the box's new documents into a folder, once or watching.
    [[nodiscard]] int Sync(const std::string& address, const std::string& box,
                           const CliSyncOptions& sync);
    [[nodiscard]] static int Unpack(const std::string& setFolder, const std::string& toFolder);
    [[nodiscard]] static int Verify(const std::string& setFolder);

    // Set by the Ctrl-C handler.
    static std::atomic<int>& Interrupted();

private:
    [[nodiscard]] bool MakePrinter(const std::string& address, const std::string& name,
                                   PrinterEntry& out);
    [[nodiscard]] bool LoginBox(const std::string& address, const std::string& box);
    // The printer and the box log-in (password read from its source).
    [[nodiscard]] bool MakeLogin(const std::string& address, const std::string& box,
                                 PrinterEntry& printer, BoxLogin& login);
    [[nodiscard]] bool ReadPassword(const std::string& prompt, std::string& out);
    // Drives the running job until its end; the job's finish code.
    [[nodiscard]] int RunJob();
    int ExitCodeFor(int finishCode) const;
    // Opens the earlier set a backup links from, as linking asks; a set that
    // cannot be used is said as a warning and the backup downloads all.
    void OpenLinkSource(const BackupLinkOptions& linking, const std::string& base,
                        const std::string& printerName, CLinkSource& links) const;
    [[nodiscard]] static bool AbsoluteFolder(const std::string& in, std::string& out);
    // The printer, the absolute folder and the ADMIN password a backup or a
    // restore starts from; false is a usage error already reported.
    [[nodiscard]] bool ReadJobInputs(const std::string& address, const std::string& printerName,
                                     const std::string& folderArgument, PrinterEntry& printer,
                                     std::string& folder, std::string& password);

    CliOptions m_options;
    CAppSettings m_settings;
    CCliPresenter m_presenter;
    CPasswordSource m_passwords;
    CTerminalJobView m_view;
    CNotifyPump m_pump;
    CFtpSession m_session;
    bool m_passwordMissing = false;
    // Set by the end notification, which may be handled on the worker.
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_finishCode{0};
    std::atomic<int> m_warnings{0};
};
