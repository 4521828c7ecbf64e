#pragma once

#include <cstdint>
#include <string>

#include "backup/JobLogFile.h"
#include "backup/SetErrors.h"
#include "util/ErrorInfo.h"

struct PrinterEntry;

// What a backup set and a restore set share: the job log (its switch, file,
// path and header) and the last error. Each set class passes the two log
// failures it records; everything else is the same for both.
class CJobLogOwner {
public:
    CJobLogOwner(const SetFailure& logOpenFailure, const SetFailure& logWriteFailure);
    virtual ~CJobLogOwner();
    CJobLogOwner(const CJobLogOwner&) = delete;
    CJobLogOwner& operator=(const CJobLogOwner&) = delete;

    // logSwitch != 1: logging off, 1. Otherwise closes an open log, clears
    // the file's read-only attribute and creates or empties it; logging on.
    // Failure: the log-open failure, logging stays as it was.
    // A log has one writer at a time (CJobLogFile's lock). When another job
    // is writing path, this job's log goes to the first free numbered name
    // beside it, "_2" to "_99" before the extension (Backup.log ->
    // Backup_2.log); GetLogPath then names that file and LogRedirected is 1.
    [[nodiscard]] int OpenLog(int logSwitch, const std::string& path);
    // The nine header lines with the printer given by SetLogPrinter; 0 when
    // the log is not open.
    [[nodiscard]] int WriteLogHeader();
    // The printer named in the log header (the set's Create or Open sets it;
    // a log of a job that could not start sets it itself).
    void SetLogPrinter(const PrinterEntry& printer);
    // One line (CR LF appended). Logging off: 1 without writing; log not open
    // or empty text: 0; write error (a full disk included): the log-write
    // failure, and LogWriteFailed becomes 1.
    [[nodiscard]] int WriteLogLine(const std::string& text);
    int IsLogOn() const { return m_logOn; }
    void CloseLog();
    // 0 when no log path is stored.
    int GetLogPath(std::string& out) const;
    int LogWriteFailed() const { return m_logWriteFailed; }
    // 1 when the log asked for was in use by another job and this one
    // writes to a numbered name beside it; RequestedLogPath is the name
    // asked for.
    int LogRedirected() const { return m_logRedirected; }
    // errno of the last OpenLog that failed (ELOOP: the path is a symbolic
    // link, refused); 0 after one that succeeded.
    int LogOpenErrno() const { return m_logOpenErrno; }
    const std::string& RequestedLogPath() const { return m_requestedLogPath; }
    // The failure a log write records, (1109, 2358) or (1207, 2406).
    const SetFailure& LogWriteFailure() const { return m_logWriteFailure; }
    // path with "_<number>" before its extension (the last '.' of its last
    // element that is not its first character).
    static std::string NumberedLogPath(const std::string& path, int number);

    int CopyError(CErrorInfo& out) const;
    const CErrorInfo& LastError() const { return m_lastError; }

protected:
    // Records the triple; without the text (no resource library) the code
    // and style are still recorded.
    void SetError(const SetFailure& failure);
    // Records the text "<message> [ cause ]" for the errno value err.
    void SetFileError(const SetFailure& failure, int err);
    // Records the failure's code and style with its own message, or with
    // the disk-full message (2356) when err says the disk or the quota is
    // full: such a failure is about space, not about the folder chosen.
    void SetErrorFor(const SetFailure& failure, int err);
    // Someone else's failure taken over whole (an FTP client's).
    CErrorInfo& MutableError() { return m_lastError; }

private:
    CJobLogFile m_log;
    std::string m_logPath;
    std::string m_requestedLogPath;
    int m_logRedirected = 0;
    int m_logOpenErrno = 0;
    std::string m_printerName;
    std::string m_printerAddress;
    int m_logOn = 0;
    int m_logWriteFailed = 0;
    CErrorInfo m_lastError;
    SetFailure m_logOpenFailure;
    SetFailure m_logWriteFailure;
};
