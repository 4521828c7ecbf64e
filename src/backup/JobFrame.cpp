/*
 * Runs the steps that backup and restore share around a body the derived job supplies. Run frames
 * that body with log lines, while the helpers list the boxes, watch for a cancel and report
 * failures. They pass errors to the host and return a plain result, so the caller only has to
 * stop.
 */
#include "backup/JobFrame.h"

#include <cstdarg>

#include "ftp/FtpClient.h"
#include "session/NotifyRecord.h"
#include "util/PrintfFormat.h"

namespace {

// "Unable to acquire the User-Box list" (the box list's message of the FTP tables).
constexpr uint32_t kMsgBoxListing = 2161;

} // namespace

// The counters are references to the host's own, so zeroing them resets those too. Reconnection is
// set back to 1 whatever the result, not to an earlier value.
int CJobFrame::Run() {
    m_logLines = 0;
    m_filesDone = 0;
    WriteJobLog(Lines().start);
    m_client.SetReconnect(0);
    const int result = RunBody();
    m_client.SetReconnect(1);
    WriteEndLine(result);
    return result;
}

// Any result but 1 logs the failed line, even when a cancelled line was already written.
void CJobFrame::WriteEndLine(int result) {
    const JobLines& lines = Lines();
    WriteJobLog(result == 1 ? lines.ok : lines.failed);
}

int CJobFrame::WriteJobLog(const JobLogText& line) {
    return WriteJobLogText(line.code, line.text);
}

int CJobFrame::WriteJobLogF(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return WriteJobLogText(code, text);
}

bool CJobFrame::ReportFtpFailure(const char* firstName, const char* secondName) {
    // A wait the cancel cut short ends the job as cancelled, not as an error.
    if (CheckCancel()) {
        return false;
    }
    m_client.CopyLastError(m_host.JobError());
    m_host.NotifyError(firstName, secondName);
    return true;
}

void CJobFrame::ReportSetFailure(const char* firstName, const char* secondName) {
    CopySetError(m_host.JobError());
    m_host.NotifyError(firstName, secondName);
}

// Waits out a pause before asking, so a cancel made during the pause is seen. Each true return
// logs the cancelled line again, so a caller should stop at once.
bool CJobFrame::CheckCancel() {
    m_host.WaitWhilePaused();
    if (!m_host.IsCancelled()) {
        return false;
    }
    m_host.SetJobErrorCode(kJobCancelledCode);
    WriteJobLog(Lines().cancelled);
    return true;
}

// Returns 1 with boxes empty when the printer has none. On 0, boxes may hold part of the list.
int CJobFrame::AcquireBoxList(const JobLogText& firstLine, std::vector<std::string>& boxes) {
    boxes.clear();
    WriteJobLog(firstLine);
    if (m_client.List(nullptr, kFtpListKindBox) != 1) {
        if (ReportFtpFailure()) {
            WriteJobLog(kLogBoxListFailed);
        }
        return 0;
    }
    if (CheckCancel()) {
        return 0;
    }
    const int count = m_client.ListCount();
    if (count == 0 && m_client.ListUnreadableCount() > 0) {
        // Lines came that could not be read: that is no empty printer.
        m_client.ListClear();
        m_host.SetJobError(kFtpErrListingUnreadable, kMsgBoxListing, kStyleInformation);
        m_host.NotifyError(nullptr, nullptr);
        WriteJobLog(kLogBoxListFailed);
        return 0;
    }
    if (count == 0) {
        m_client.ListClear();
        WriteJobLog(kLogNoBoxes);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        if (CheckCancel()) {
            m_client.ListClear();
            return 0;
        }
        std::string name;
        m_client.ListGetName(name);
        boxes.push_back(name);
        // The size is taken after the push, so numbering starts at 1: a first box A logs "1:A".
        WriteJobLogF(kLogBoxIndex.code, kLogBoxIndex.text, static_cast<int>(boxes.size()),
                     name.c_str());
        m_client.ListNext();
    }
    if (m_client.ListClear() != 1) {
        // A cancel is logged as such; either way the step fails.
        (void)ReportFtpFailure();
        return 0;
    }
    return 1;
}
