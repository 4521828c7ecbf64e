#include "backup/gui/JobCommands.h"

#include <QDialog>
#include <QMainWindow>
#include <QStatusBar>

#include <cstdint>
#include <cstring>

#include <memory>
#include <sys/stat.h>

#include "app/AppCore.h"
#include "app/AppEvents.h"
#include "app/AppShell.h"
#include "app/CommandIds.h"
#include "backup/BackupSet.h"
#include "backup/JobLaunch.h"
#include "backup/RestoreSet.h"
#include "backup/SetInspector.h"
#include "backup/gui/BackupDialog.h"
#include "backup/gui/LogViewer.h"
#include "backup/gui/RestoreDialog.h"
#include "session/FtpSession.h"
#include "session/FtpWorker.h"
#include "ui/dialogs/NotifyGate.h"
#include "ui/resource/ResourceQt.h"
#include "util/BoxLogin.h"
#include "util/CommandSink.h"
#include "util/FileSystem.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"
#include "util/Paths.h"
#include "util/WipedLogin.h"

namespace {

constexpr uint32_t kEmptyBookCode = 250;
constexpr uint32_t kEmptyBookMessage = 2150;
constexpr uint32_t kJobRunningCode = 502;

// A log in a folder that does not exist yet (the default one on a fresh
// system) could never be written.
void MakeLogFolder(int logSwitch, const std::string& logFile) {
    std::string folder;
    if (logSwitch == 1 && GetFolderPart(logFile, folder) && !folder.empty())
        // A folder that cannot be made fails the opening of the log.
        (void)CreateFolderPath(folder);
}

// Fills the dialog as both commands do and runs it. Its OK leaves the open
// box and logs in as ADMIN; a cancelled dialog leaves nothing changed
// (beyond a box it already left for a log-in), and the last log stays as
// it was. With OK the job's log is created or emptied.
template <typename TDialog>
bool RunJobDialog(TDialog& dialog, CAppCore& core, IAppShell& shell, int logSwitch,
                  const std::string& logFile, const std::string& folder) {
    dialog.SetPrinters(core.Settings().AddressBook());
    dialog.SetSession(&core.Session());
    dialog.SetAdminLogin([&core, &shell](const PrinterEntry& printer, const BoxLogin& login) {
        core.Disconnect(shell);
        return core.Session().Login(printer, login);
    });
    dialog.SetInitialFolder(folder);
    int result = QDialog::Rejected;
    {
        CNotifyGate::CHold hold;
        result = dialog.exec();
    }
    if (result != QDialog::Accepted) {
        if (dialog.LoggedInAsAdmin())
            core.Session().Logout();
        return false;
    }
    MakeLogFolder(logSwitch, logFile);
    dialog.SetLog(logSwitch, logFile);
    return true;
}

// Another job writes the log asked for; the person learns where this
// job's log goes before the job starts.
void TellLogRedirect(const CJobLogOwner& set) {
    std::string actual;
    // Stays silent unless the log was redirected and its actual path is known, since the message
    // names both paths, the requested one first.
    if (set.LogRedirected() != 1 || set.GetLogPath(actual) != 1)
        return;
    const std::string text =
        FormatText(CJobCommands::kLogRedirected, set.RequestedLogPath().c_str(), actual.c_str());
    if (!text.empty())
        ReportMessage(0, text.c_str(), kStyleInformation);
}

// A set whose backup did not finish (or that an older program wrote) may
// lack files; restoring what it holds is the person's choice.
bool AgreeToIncompleteSet(const std::string& folder) {
    // An empty reason stands for a complete set, which needs no question.
    const std::string reason = CSetInspector::IncompleteReason(folder);
    if (reason.empty())
        return true;
    const std::string text = FormatText(CJobCommands::kRestoreIncompleteSet, reason.c_str());
    return GetMessagePresenter().Present(MessageCaption(), text, kStyleYesNo) == kButtonYes;
}

// When a file was last written, in nanoseconds; false when it is missing.
bool LastWritten(const std::string& path, int64_t& out) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    out = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

} // namespace

CJobCommands::CJobCommands(CAppCore& core, IAppShell& shell, std::function<QWidget*()> owner)
    : m_core(core), m_shell(shell), m_owner(std::move(owner)) {}

QWidget* CJobCommands::Owner() const {
    return m_owner ? m_owner() : nullptr;
}

bool CJobCommands::CanStart() {
    if (m_core.BackupSet() != nullptr || m_core.RestoreSet() != nullptr) {
        // The end of the last job has not been handled yet.
        SetMessageId(kJobRunningCode, kGeneralMessage, kStyleExclamation);
        ShowMessage();
        return false;
    }
    if (m_core.Settings().AddressBook().GetCount() == 0) {
        ReportMessageId(kEmptyBookCode, kEmptyBookMessage, kStyleInformation);
        PostCommand(kCmdPrinterSetup);
        return false;
    }
    return true;
}

int CJobCommands::Backup() {
    CBackupDialog dialog(Owner());
    if (!CanStart())
        return 0;
    CAppSettings& settings = m_core.Settings();
    if (dialog.Set() != nullptr)
        dialog.Set()->AllowNetworkFolder(settings.GetAllowNetworkFolder() == 1);
    if (!RunJobDialog(dialog, m_core, m_shell, settings.GetBackupLog(),
                      settings.GetBackupLogFileName(), settings.GetBackupDir()))
        return 0;
    std::unique_ptr<CBackupSet>& set = m_core.BackupSet();
    if (dialog.TakeSet(&set) != 1) {
        ShowMessage();
        if (set != nullptr)
            set->DeleteAll();
        set.reset();
        m_core.Session().Logout();
        return 0;
    }
    TellLogRedirect(*set);
    if (LaunchBackupLoggedIn(m_core.Session(), settings, *set) != 1) {
        set.reset();
        return 0;
    }
    return 1;
}

int CJobCommands::Restore() {
    CRestoreDialog dialog(Owner());
    if (!CanStart())
        return 0;
    CAppSettings& settings = m_core.Settings();
    if (!RunJobDialog(dialog, m_core, m_shell, settings.GetRestoreLog(),
                      settings.GetRestoreLogFileName(), settings.GetRestoreDir()))
        return 0;
    std::unique_ptr<CRestoreSet>& set = m_core.RestoreSet();
    if (dialog.TakeSet(&set) != 1) {
        ShowMessage();
        set.reset();
        m_core.Session().Logout();
        return 0;
    }
    std::string folder;
    dialog.GetChosenFolder(&folder);
    if (!AgreeToIncompleteSet(folder)) {
        set.reset();
        m_core.Session().Logout();
        return 0;
    }
    TellLogRedirect(*set);
    if (LaunchRestoreLoggedIn(m_core.Session(), settings, *set) != 1) {
        set.reset();
        return 0;
    }
    return 1;
}

int CJobCommands::OnEvent(int code, int a, int b) {
    (void)b;
    // The event carries 1 for success while the end steps expect 0 for it. A job that finished
    // with record code 0 arrives here as a = 1 and becomes finishCode 0; any other a becomes 1.
    const int finishCode = a == 1 ? 0 : 1;
    std::string logPath;
    if (code == kEventBackupEnded) {
        std::unique_ptr<CBackupSet>& set = m_core.BackupSet();
        // With no set there is no job to end, but the event still has to log the session out and
        // count as handled.
        if (set == nullptr) {
            m_core.Session().Logout();
            return 1;
        }
        if (EndBackup(m_core.Session(), m_core.Settings(), *set, finishCode, logPath) == 1) {
            if (logPath.empty())
                AskText(kBackupDone, kStyleInformation);
            else
                ShowJobLog(kBackupDone, logPath);
        } else if (JobCancelFlag() != 0) {
            // The flag stays set from the cancel until the next job starts.
            TellCancelled(kBackupCancelled);
        }
        // Reset only after the log window or message has closed. Until then CanStart still finds
        // the set and refuses a new job.
        set.reset();
        return 1;
    }
    if (code == kEventRestoreEnded) {
        std::unique_ptr<CRestoreSet>& set = m_core.RestoreSet();
        if (set == nullptr) {
            m_core.Session().Logout();
            return 1;
        }
        if (EndRestore(m_core.Session(), *set, finishCode, logPath) == 1) {
            if (logPath.empty())
                AskText(kRestoreDone, kStyleInformation);
            else
                ShowJobLog(kRestoreDone, logPath);
        } else if (JobCancelFlag() != 0) {
            TellCancelled(kRestoreCancelled);
        }
        set.reset();
        return 1;
    }
    return 0;
}

int CJobCommands::ShowLastLog() {
    const CAppSettings& settings = m_core.Settings();
    struct JobLog {
        std::string path;
        uint32_t heading;
    };
    const JobLog logs[] = {{settings.GetBackupLogFileName(), kLastBackupLog},
                           {settings.GetRestoreLogFileName(), kLastRestoreLog}};
    const JobLog* last = nullptr;
    int64_t lastTime = 0;
    for (const JobLog& log : logs) {
        int64_t written = 0;
        if (LastWritten(log.path, written) && (last == nullptr || written > lastTime)) {
            last = &log;
            lastTime = written;
        }
    }
    if (last == nullptr) {
        AskText(kNoLastLog, kStyleInformation);
        return 0;
    }
    ShowJobLog(last->heading, last->path);
    return 1;
}

void CJobCommands::TellCancelled(uint32_t textId) const {
    // The cast gives null both for a missing owner and for one that is not a QMainWindow; the text
    // is then dropped.
    auto* frame = qobject_cast<QMainWindow*>(Owner());
    if (frame != nullptr)
        frame->statusBar()->showMessage(CResourceQt::Text(textId));
}

void CJobCommands::ShowJobLog(uint32_t headingId, const std::string& logPath) {
    const std::string heading = LoadText(headingId);
    {
        CLogViewer viewer;
        if (viewer.Create(heading.c_str(), Owner()) == 1 && viewer.LoadLog(logPath.c_str()) == 1) {
            const uint32_t warned = headingId == kBackupDone    ? kBackupDoneWarnings
                                    : headingId == kRestoreDone ? kRestoreDoneWarnings
                                                                : 0;
            if (warned != 0 && viewer.EndedWithWarnings())
                viewer.SetHeading(CResourceQt::Text(warned));
            viewer.RunUntilClosed();
            return;
        }
    }
    // The job itself succeeded: say so, and where its log is.
    std::string where;
    const std::string format = LoadText(kLogUnreadable);
    where = format.empty() ? logPath : FormatMessageWith(format, logPath);
    GetMessagePresenter().Present(LoadText(kCaptionStringId), heading + "\n\n" + where,
                                  kStyleInformation);
}
