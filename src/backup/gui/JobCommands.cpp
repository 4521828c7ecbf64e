#include "backup/gui/JobCommands.h"

#include <QDialog>
#include <QMainWindow>
#include <QStatusBar>

#include <cstring>
#include <memory>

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

// Fills the dialog as both commands do and runs it.
template <typename TDialog>
int RunJobDialog(TDialog& dialog, CAppCore& core, int logSwitch, const std::string& logFile,
                 const std::string& folder) {
    dialog.SetPrinters(core.Settings().AddressBook());
    dialog.SetSession(&core.Session());
    MakeLogFolder(logSwitch, logFile);
    // With the switch on the log is created or emptied now, even if the
    // dialog is cancelled.
    dialog.SetLog(logSwitch, logFile);
    dialog.SetInitialFolder(folder);
    CNotifyGate::CHold hold;
    return dialog.exec();
}

// Another job writes the log asked for; the person learns where this
// job's log goes before the job starts.
void TellLogRedirect(const CJobLogOwner& set) {
    std::string actual;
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
    const std::string reason = CSetInspector::IncompleteReason(folder);
    if (reason.empty())
        return true;
    const std::string text = FormatText(CJobCommands::kRestoreIncompleteSet, reason.c_str());
    return GetMessagePresenter().Present(MessageCaption(), text, kStyleYesNo) == kButtonYes;
}

} // namespace

CJobCommands::CJobCommands(CAppCore& core, IAppShell& shell, std::function<QWidget*()> owner)
    : m_core(core), m_shell(shell), m_owner(std::move(owner)) {}

QWidget* CJobCommands::Owner() const {
    return m_owner ? m_owner() : nullptr;
}

bool CJobCommands::CanStart() {
    m_core.Disconnect(m_shell);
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
    if (RunJobDialog(dialog, m_core, settings.GetBackupLog(), settings.GetBackupLogFileName(),
                     settings.GetBackupDir()) != QDialog::Accepted)
        return 0;
    std::unique_ptr<CBackupSet>& set = m_core.BackupSet();
    PrinterEntry printer{};
    CWipedLogin login;
    if (dialog.TakeSet(&set) != 1 || dialog.GetPrinterEntry(&printer) != 1 ||
        dialog.GetLoginRecord(&login.Get()) != 1) {
        ShowMessage();
        if (set != nullptr)
            set->DeleteAll();
        set.reset();
        return 0;
    }
    TellLogRedirect(*set);
    if (LaunchBackup(m_core.Session(), settings, *set, printer, login.Get().password) != 1) {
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
    if (RunJobDialog(dialog, m_core, settings.GetRestoreLog(), settings.GetRestoreLogFileName(),
                     settings.GetRestoreDir()) != QDialog::Accepted)
        return 0;
    std::unique_ptr<CRestoreSet>& set = m_core.RestoreSet();
    PrinterEntry printer{};
    CWipedLogin login;
    if (dialog.TakeSet(&set) != 1 || dialog.GetPrinterEntry(&printer) != 1 ||
        dialog.GetLoginRecord(&login.Get()) != 1) {
        ShowMessage();
        set.reset();
        return 0;
    }
    std::string folder;
    dialog.GetChosenFolder(&folder);
    if (!AgreeToIncompleteSet(folder)) {
        set.reset();
        return 0;
    }
    TellLogRedirect(*set);
    if (LaunchRestore(m_core.Session(), settings, *set, printer, login.Get().password) != 1) {
        set.reset();
        return 0;
    }
    return 1;
}

int CJobCommands::OnEvent(int code, int a, int b) {
    (void)b;
    const int finishCode = a == 1 ? 0 : 1;
    std::string logPath;
    if (code == kEventBackupEnded) {
        std::unique_ptr<CBackupSet>& set = m_core.BackupSet();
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

void CJobCommands::TellCancelled(uint32_t textId) const {
    auto* frame = qobject_cast<QMainWindow*>(Owner());
    if (frame != nullptr)
        frame->statusBar()->showMessage(CResourceQt::Text(textId));
}

void CJobCommands::ShowJobLog(uint32_t headingId, const std::string& logPath) {
    const std::string heading = LoadText(headingId);
    {
        CLogViewer viewer;
        if (viewer.Create(heading.c_str(), Owner()) == 1 && viewer.LoadLog(logPath.c_str()) == 1) {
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
