#include "backup/JobLogOwner.h"

#include <cstring>
#include <ctime>

#include "backup/FileErrorCause.h"
#include "config/PrinterEntry.h"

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

int CJobLogOwner::CopyError(CErrorInfo& out) const {
    out = m_lastError;
    return 1;
}

void CJobLogOwner::SetLogPrinter(const PrinterEntry& printer) {
    m_printerName.assign(printer.name, strnlen(printer.name, sizeof printer.name));
    m_printerAddress.assign(printer.address, strnlen(printer.address, sizeof printer.address));
}

int CJobLogOwner::OpenLog(int logSwitch, const std::string& path) {
    if (logSwitch != 1) {
        m_logOn = 0;
        return 1;
    }
    m_log.Close();
    if (!m_log.Open(path)) {
        SetError(m_logOpenFailure);
        return 0;
    }
    m_logPath = path;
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
    out = m_logPath;
    return m_logPath.empty() ? 0 : 1;
}
