#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "cli/CliPresenter.h"
#include "cli/ExitCodes.h"
#include "cli/JobRunner.h"
#include "cli/PasswordSource.h"
#include "cli/TerminalJobView.h"
#include "config/AppSettings.h"
#include "session/FtpSession.h"
#include "session/NotifyPump.h"

class CWipedLogin;
struct PrinterEntry;

// Options every command shares.
struct CliOptions {
    std::string passwordFile;
    bool quiet = false;
    bool trace = false;
    int pauseMs = -1; // -1: FTP.Pause.Ms of the settings
    int timeout = -1; // -1: FTP.Timeout.* of the settings
};

// What the commands that talk to a printer share: the settings, one
// session with its notification pump, a terminal job view, the job runner
// and the password sources, with the steps of making a printer and a
// log-in from the command's arguments.
class CCliApp {
public:
    explicit CCliApp(const CliOptions& options);
    ~CCliApp();
    CCliApp(const CCliApp&) = delete;
    CCliApp& operator=(const CCliApp&) = delete;

    // Loads the settings and the texts, sets the session up. False with the
    // reason printed.
    [[nodiscard]] bool Init();

    const CliOptions& Options() const { return m_options; }
    CAppSettings& Settings() { return m_settings; }
    CFtpSession& Session() { return m_session; }
    CJobRunner& Jobs() { return m_jobs; }
    // Questions (such as whether to create a missing folder) are answered
    // yes rather than refused.
    void AnswerYes(bool yes) { m_presenter.SetAnswerYes(yes); }

    // The name of a printer known by its address alone.
    static constexpr const char* kInteractivePrinterName = "PRINTER";

    // Set by the Ctrl-C handler.
    static std::atomic<int>& Interrupted();

    // The printer entry of address under name; false with the reason said.
    [[nodiscard]] bool MakePrinter(const std::string& address, const std::string& name,
                                   PrinterEntry& out);
    // The printer and the box log-in (PUBLIC's password from the settings,
    // any other box's from its source); false with the reason said.
    [[nodiscard]] bool MakeLogin(const std::string& address, const std::string& box,
                                 PrinterEntry& printer, CWipedLogin& login);
    // Logs the session in to the box; false with the reason said.
    [[nodiscard]] bool LoginBox(const std::string& address, const std::string& box);
    // Logs in to the box and lists its files: kExitOk, or the exit code of
    // what failed (the reason said, a listed box left again).
    [[nodiscard]] int ListBox(const std::string& address, const std::string& box,
                              std::vector<BoxFileEntry>& entries);
    // The exit code of a failed MakeLogin or LoginBox: a usage error when
    // no password could be had, else a failure.
    [[nodiscard]] int LoginFailureCode() const {
        return m_passwordMissing ? kExitUsage : kExitFailure;
    }
    // The ADMIN log-in from the password source; false with the reason said.
    [[nodiscard]] bool ReadAdminLogin(CWipedLogin& admin);
    // The printer, the absolute folder and the ADMIN log-in a backup or a
    // restore starts from; false is a usage error already reported.
    [[nodiscard]] bool ReadJobInputs(const std::string& address, const std::string& printerName,
                                     const std::string& folderArgument, PrinterEntry& printer,
                                     std::string& folder, CWipedLogin& admin);

private:
    // The password for box from its source, cut to what a box takes; false
    // with the reason said (none, or an empty one).
    [[nodiscard]] bool ReadBoxPassword(const std::string& box, std::string& out);
    [[nodiscard]] bool ReadPassword(const std::string& prompt, std::string& out);

    CliOptions m_options;
    CAppSettings m_settings;
    CCliPresenter m_presenter;
    CPasswordSource m_passwords;
    CTerminalJobView m_view;
    CNotifyPump m_pump;
    CFtpSession m_session;
    CJobRunner m_jobs;
    bool m_passwordMissing = false;
};
