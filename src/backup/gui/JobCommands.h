#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CAppCore;
class IAppShell;
class QWidget;

// The backup and restore commands of the program (32850, 32851) and the
// application's handling of their ends (events 1030, 1031), over the
// launch and end steps every front end shares (backup/JobLaunch.h).
//
//   Backup: the backup dialog, whose OK leaves the open box, logs in as
//   ADMIN and creates the set folder; then the log opened, the folders
//   remembered, the log header and the job start;
//   the set is the application's (CAppCore::BackupSet) until the job's end
//   has been handled. The progress, wait and error windows are the
//   session's job view's. Restore alike.
//   OnEvent(1030/1031): log out; after success the log viewer on the job's
//   log (an information box when logging is off), after a cancel a line in
//   the main window's status bar; the set is destroyed.
class CJobCommands {
public:
    static constexpr uint32_t kBackupDone = 2362;
    static constexpr uint32_t kRestoreDone = 2412;
    // The headings instead when the log's end line says "with warnings".
    static constexpr uint32_t kBackupDoneWarnings = 2371;
    static constexpr uint32_t kRestoreDoneWarnings = 2422;
    // "The log file could not be read:\n%s" (the log's path).
    static constexpr uint32_t kLogUnreadable = 2366;
    // The log asked for is another job's; this job writes a numbered one.
    static constexpr uint32_t kLogRedirected = 2367;
    // The set to restore from has no completion record: restore anyway?
    static constexpr uint32_t kRestoreIncompleteSet = 2415;
    // Status bar texts after a job the person cancelled.
    static constexpr uint32_t kBackupCancelled = 2370;
    static constexpr uint32_t kRestoreCancelled = 2420;
    // The headings of the last log, and the message when there is none.
    static constexpr uint32_t kLastBackupLog = 2368;
    static constexpr uint32_t kLastRestoreLog = 2421;
    static constexpr uint32_t kNoLastLog = 2369;

    // owner: the main window (may give null).
    CJobCommands(CAppCore& core, IAppShell& shell, std::function<QWidget*()> owner);

    // 1 when the job was started.
    [[nodiscard]] int Backup();
    [[nodiscard]] int Restore();
    // The application's own handling of an event; 1 for 1030 and 1031
    // (which always log out), 0 for any other.
    int OnEvent(int code, int a, int b);
    // The log viewer on a successful job's log; when it cannot show the
    // log, a message that the job succeeded and where its log is.
    void ShowJobLog(uint32_t headingId, const std::string& logPath);
    // The log viewer on the newer of the backup and the restore log; a
    // message when neither exists. 1 when a log was shown.
    int ShowLastLog();

private:
    [[nodiscard]] bool CanStart();
    QWidget* Owner() const;
    // A job that ended on a cancel has shown nothing: the status bar says so.
    void TellCancelled(uint32_t textId) const;

    CAppCore& m_core;
    IAppShell& m_shell;
    std::function<QWidget*()> m_owner;
};
