/*
 * Starts backup and restore jobs on a printer session and tidies up when they fail to start or
 * come to an end. A launch first stores the folders in the settings and writes the log header,
 * then logs in where needed and hands the session a callback that builds and runs the job. The end
 * functions log out, report lost log lines and give back the log path of a successful job. A
 * backup that does not start, or ends with a non-zero code, has its set deleted; restore has no
 * such step.
 */
#include "backup/JobLaunch.h"

#include <cstring>

#include "backup/BackupJob.h"
#include "backup/BackupSet.h"
#include "backup/JobLog.h"
#include "backup/RestoreJob.h"
#include "backup/RestoreSet.h"
#include "config/AppSettings.h"
#include "config/PrinterEntry.h"
#include "session/FtpSession.h"
#include "session/JobView.h"
#include "util/BoxLogin.h"
#include "util/BusyScope.h"
#include "util/ErrorInfo.h"
#include "util/MessageReport.h"
#include "util/WipedLogin.h"

namespace {

// The login record of a job: ADMIN and the typed password (at most 64
// characters, as the dialog cuts it). Wiped when it goes.
class CAdminLogin {
public:
    explicit CAdminLogin(const char* password) {
        std::strncpy(m_login.Get().box, kAdminUser, kMaxBoxLoginName);
        if (password != nullptr) {
            // Skipped for null, which strncpy must not be given.
            std::strncpy(m_login.Get().password, password, kMaxBoxLoginName);
        }
    }
    const BoxLogin& Get() const { return m_login.Get(); }

private:
    CWipedLogin m_login;
};

// A failed backup leaves nothing behind: its set goes, and its log says so.
void DeleteFailedBackup(CBackupSet& set, const NotifyRecord& finished, IJobHost& host,
                        IJobView* view) {
    if (finished.code == 0) {
        return;
    }
    CBusyScope busy(view);
    ::WriteJobLog(set, host.LogLineCounter(), kLogSetDeleted.code, kLogSetDeleted.text);
    set.DeleteAll();
}

// A log that lost lines (a full disk) is said at the job's end, as a
// warning: the job itself is judged by its own result.
void ReportLogWriteFailure(const CJobLogOwner& set) {
    if (set.LogWriteFailed() == 1) {
        const SetFailure& failure = set.LogWriteFailure();
        ReportMessageId(failure.code, failure.messageId, kStyleExclamation);
    }
}

} // namespace

// The callbacks hold the client and the set by reference, and the job lives only inside the first
// one, so session, set and links must outlive the run. The second gets the end record and deletes
// the set unless its code is 0.
int StartBackupJob(CFtpSession& session, CBackupSet& set, CLinkSource* links) {
    CFtpClient& client = session.Client();
    return session.StartJob(
        kJobBackup,
        [&client, &set, links](IJobHost& host) {
            CBackupJob job(host, client, set, links);
            return job.Run();
        },
        [&set](const NotifyRecord& finished, IJobHost& host, IJobView* view) {
            DeleteFailedBackup(set, finished, host, view);
        });
}

int StartRestoreJob(CFtpSession& session, CRestoreSet& set) {
    CFtpClient& client = session.Client();
    return session.StartJob(
        kJobRestore,
        [&client, &set](IJobHost& host) {
            CRestoreJob job(host, client, set);
            return job.Run();
        },
        nullptr);
}

// Stops the job before logging out, because a running job works through the same client.
void PrepareJobSession(CFtpSession& session) {
    if (session.IsLoggedIn() == 1) {
        session.StopJob();
        session.Logout();
    }
}

namespace {

// Runs before the job starts, so the settings keep these folders even when the start fails.
// EndBackup later reads the set folder back from them.
void RememberBackupFolders(CAppSettings& settings, CBackupSet& set) {
    std::string base;
    std::string folder;
    set.GetBaseFolder(base);
    set.GetSetFolder(folder);
    settings.SetBackupDir(base.c_str());
    settings.SetCurrentBackupSetFolder(folder.c_str());
    if (set.IsLogOn() == 1) {
        // A log that cannot be written is reported when the job ends.
        (void)set.WriteLogHeader();
    }
}

void RememberRestoreFolder(CAppSettings& settings, CRestoreSet& set) {
    settings.SetRestoreDir(set.GetRestoreFolder().c_str());
    if (set.IsLogOn() == 1) {
        // A log that cannot be written is reported when the job ends.
        (void)set.WriteLogHeader();
    }
}

} // namespace

// Expects a session already logged in, so it builds no login record. A failed start deletes the
// set and ends that login.
int LaunchBackupLoggedIn(CFtpSession& session, CAppSettings& settings, CBackupSet& set,
                         CLinkSource* links) {
    RememberBackupFolders(settings, set);
    if (StartBackupJob(session, set, links) != 1) {
        ShowMessage();
        set.DeleteAll();
        session.Logout();
        return 0;
    }
    return 1;
}

int LaunchRestoreLoggedIn(CFtpSession& session, CAppSettings& settings, CRestoreSet& set) {
    RememberRestoreFolder(settings, set);
    if (StartRestoreJob(session, set) != 1) {
        ShowMessage();
        session.Logout();
        return 0;
    }
    return 1;
}

int LaunchBackup(CFtpSession& session, CAppSettings& settings, CBackupSet& set,
                 const PrinterEntry& printer, const char* password, CLinkSource* links) {
    RememberBackupFolders(settings, set);
    const CAdminLogin login(password);
    // The || stops at the first failure: a refused login never starts a job, and both failures
    // share the path below.
    if (session.Login(printer, login.Get()) != 1 || StartBackupJob(session, set, links) != 1) {
        ShowMessage();
        // The header flag is true because RememberBackupFolders has already written the header
        // when the log is on. The deletion line is logged before DeleteAll runs.
        LogStartFailure(set, printer, true, PendingMessage(), true);
        set.DeleteAll();
        return 0;
    }
    return 1;
}

int LaunchRestore(CFtpSession& session, CAppSettings& settings, CRestoreSet& set,
                  const PrinterEntry& printer, const char* password) {
    RememberRestoreFolder(settings, set);
    const CAdminLogin login(password);
    if (session.Login(printer, login.Get()) != 1 || StartRestoreJob(session, set) != 1) {
        ShowMessage();
        LogStartFailure(set, printer, true, PendingMessage(), false);
        return 0;
    }
    return 1;
}

void LogStartFailure(CJobLogOwner& set, const PrinterEntry& printer, bool headerWritten,
                     const CErrorInfo& failure, bool backup) {
    if (set.IsLogOn() != 1) {
        return;
    }
    if (!headerWritten) {
        set.SetLogPrinter(printer);
        // A log that cannot be written is reported when the command ends.
        (void)set.WriteLogHeader();
    }
    // A local count from 0, as no job host with its own counter is at hand here.
    int lines = 0;
    const std::string text =
        failure.Text().empty() ? std::string("The job could not be started.") : failure.Text();
    WriteJobLog(set, lines, static_cast<int>(failure.Code()), text);
    if (backup) {
        WriteJobLog(set, lines, kLogSetDeleted.code, kLogSetDeleted.text);
    }
}

// A finishCode of 0 means success. Lost log lines are reported before that test, so those of a
// failed job are told too; logPath stays empty unless the job succeeded with its log on.
int EndBackup(CFtpSession& session, CAppSettings& settings, CBackupSet& set, int finishCode,
              std::string& logPath) {
    logPath.clear();
    session.Logout();
    ReportLogWriteFailure(set);
    if (finishCode != 0) {
        return 0;
    }
    // The set just written becomes the restore folder in the settings.
    settings.SetRestoreDir(settings.GetCurrentBackupSetFolder().c_str());
    if (set.IsLogOn() == 1) {
        set.CloseLog();
        set.GetLogPath(logPath);
    }
    return 1;
}

// Keeps EndBackup's order but leaves the settings alone, since the restore folder was stored at
// launch.
int EndRestore(CFtpSession& session, CRestoreSet& set, int finishCode, std::string& logPath) {
    logPath.clear();
    session.Logout();
    ReportLogWriteFailure(set);
    if (finishCode != 0) {
        return 0;
    }
    if (set.IsLogOn() == 1) {
        set.CloseLog();
        set.GetLogPath(logPath);
    }
    return 1;
}
