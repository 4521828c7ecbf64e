#pragma once

#include <string>

class CAppSettings;
class CBackupSet;
class CErrorInfo;
class CFtpSession;
class CJobLogOwner;
class CLinkSource;
class CRestoreSet;
struct PrinterEntry;

// The steps of starting and ending a backup or restore that run on the
// owner thread, shared by every front end. The front end shows its own
// dialog (or reads its arguments) between PrepareJobSession and Launch*.

// The user name of backup and restore logins.
inline constexpr const char* kAdminUser = "ADMIN";

// Start the job on a logged-in session. A failed backup's set is deleted at
// the job's end, after log line 301.
// links: an earlier set to link unchanged documents from (nullptr: none);
// it must outlive the job.
[[nodiscard]] int StartBackupJob(CFtpSession& session, CBackupSet& set,
                                 CLinkSource* links = nullptr);
[[nodiscard]] int StartRestoreJob(CFtpSession& session, CRestoreSet& set);

// Before the dialog: stops a running job and logs out.
void PrepareJobSession(CFtpSession& session);

// After the dialog created the set folder: remembers the folders in the
// settings, writes the log header (log on), logs in as ADMIN and starts the
// job. On failure the pending message is shown and the set folder deleted;
// the caller then destroys the set. 1 started, 0 failed.
[[nodiscard]] int LaunchBackup(CFtpSession& session, CAppSettings& settings, CBackupSet& set,
                               const PrinterEntry& printer, const char* password,
                               CLinkSource* links = nullptr);
// As LaunchBackup over a session that the dialog already logged in as
// ADMIN (so that a wrong password could keep it open). On failure the
// message is shown, the set folder deleted and the session logged out.
[[nodiscard]] int LaunchBackupLoggedIn(CFtpSession& session, CAppSettings& settings,
                                       CBackupSet& set, CLinkSource* links = nullptr);
// The same for a restore from an opened set; nothing is deleted on failure.
[[nodiscard]] int LaunchRestoreLoggedIn(CFtpSession& session, CAppSettings& settings,
                                        CRestoreSet& set);
// The same for a restore from an opened set; nothing is deleted on failure.
[[nodiscard]] int LaunchRestore(CFtpSession& session, CAppSettings& settings, CRestoreSet& set,
                                const PrinterEntry& printer, const char* password);

// Why a job did not start, written into its log (with logging on) so that
// every attempt's log ends with its reason: the header when headerWritten
// is false, the failure as a line with its message code and text and, for
// a backup, line 301.
void LogStartFailure(CJobLogOwner& set, const PrinterEntry& printer, bool headerWritten,
                     const CErrorInfo& failure, bool backup);

// After the job's end notification (the finish step has already logged
// line 301 and deleted a failed backup's set): logs out; reports a log that
// could not be written whole (1109, 2358) or (1207, 2406) as a warning
// (0x30); on success offers the newest set to the next restore and closes
// the log. logPath receives the
// log to show (empty with logging off). Returns 1 when the job succeeded.
[[nodiscard]] int EndBackup(CFtpSession& session, CAppSettings& settings, CBackupSet& set,
                            int finishCode, std::string& logPath);
[[nodiscard]] int EndRestore(CFtpSession& session, CRestoreSet& set, int finishCode,
                             std::string& logPath);
