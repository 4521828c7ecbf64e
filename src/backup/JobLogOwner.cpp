/*
 * Keeps the log file and the last error of a set, and turns failed file operations into recorded
 * errors. The calls build on each other: SetLogPrinter supplies the names for the header, OpenLog
 * settles the file and the switch, then WriteLogHeader and WriteLogLine write until CloseLog. A
 * failed write is recorded both as the last error and in a flag of its own, so a later error
 * cannot hide it.
 */
#include "backup/JobLogOwner.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "config/PrinterEntry.h"
#include "util/FileErrorCause.h"

namespace {

// Numbered names a log may take when the one asked for is in use.
constexpr int kMaxLogNumber = 99;

} // namespace

CJobLogOwner::CJobLogOwner(const SetFailure& logOpenFailure, const SetFailure& logWriteFailure)
    : m_logOpenFailure(logOpenFailure), m_logWriteFailure(logWriteFailure) {}

CJobLogOwner::~CJobLogOwner() = default;

void CJobLogOwner::SetError(const SetFailure& failure) {
    if (!m_lastError.SetId(failure.code, failure.messageId, failure.style)) {
        m_lastError.Set(failure.code, "", failure.style);
    }
}

void CJobLogOwner::SetFileError(const SetFailure& failure, int err) {
    m_lastError.Set(failure.code, FileErrorText(failure.messageId, err).c_str(), failure.style);
}

void CJobLogOwner::SetErrorFor(const SetFailure& failure, int err) {
    if (!IsDiskFullError(err)) {
        SetError(failure);
        return;
    }
    SetError(SetFailure{failure.code, kMsgDiskFull, failure.style});
}

int CJobLogOwner::CopyError(CErrorInfo& out) const {
    out = m_lastError;
    return 1;
}

void CJobLogOwner::SetLogPrinter(const PrinterEntry& printer) {
    // The length is bounded by the array, so a name that fills the whole field without a NUL is
    // not read past its end.
    m_printerName.assign(printer.name, strnlen(printer.name, sizeof printer.name));
    m_printerAddress.assign(printer.address, strnlen(printer.address, sizeof printer.address));
}

std::string CJobLogOwner::NumberedLogPath(const std::string& path, int number) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    // A dot in a folder name or at the start of the file name begins no extension: "/a.b/log"
    // becomes "/a.b/log_2" and "/a/.log" becomes "/a/.log_2".
    if (dot == std::string::npos || dot <= nameStart) {
        dot = path.size();
    }
    return path.substr(0, dot) + "_" + std::to_string(number) + path.substr(dot);
}

int CJobLogOwner::OpenLog(int logSwitch, const std::string& path) {
    if (logSwitch != 1) {
        m_logOn = 0;
        return 1;
    }
    m_log.Close();
    std::string actual = path;
    bool opened = m_log.Open(path);
    // Never two writers on one file: a log another job holds is left to it.
    for (int number = 2;
         !opened && (errno == EWOULDBLOCK || errno == EAGAIN) && number <= kMaxLogNumber;
         ++number) {
        actual = NumberedLogPath(path, number);
        opened = m_log.Open(actual);
    }
    if (!opened) {
        // Copied before SetError, whose text lookup could change errno.
        m_logOpenErrno = errno;
        SetError(m_logOpenFailure);
        return 0;
    }
    m_logOpenErrno = 0;
    m_requestedLogPath = path;
    m_logRedirected = actual == path ? 0 : 1;
    m_logPath = actual;
    m_logOn = 1;
    return 1;
}

int CJobLogOwner::WriteLogHeader() {
    if (!m_log.IsOpen()) {
        return 0;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string lines[9];
    BuildLogHeaderLines(m_printerName, m_printerAddress, local, lines);
    for (const std::string& line : lines) {
        if (!m_log.WriteLine(line)) {
            SetError(m_logWriteFailure);
            // Not set back anywhere in this class: one lost line marks the log as not whole, even
            // when later lines succeed.
            m_logWriteFailed = 1;
            return 0;
        }
    }
    return 1;
}

int CJobLogOwner::WriteLogLine(const std::string& text) {
    if (m_logOn == 0) {
        return 1;
    }
    if (!m_log.IsOpen() || text.empty()) {
        return 0;
    }
    if (!m_log.WriteLine(text)) {
        SetError(m_logWriteFailure);
        m_logWriteFailed = 1;
        return 0;
    }
    return 1;
}

void CJobLogOwner::CloseLog() {
    m_log.Close();
}

int CJobLogOwner::GetLogPath(std::string& out) const {
    // The path is kept when the log is closed, so it can still be shown after the job.
    out = m_logPath;
    return m_logPath.empty() ? 0 : 1;
}
