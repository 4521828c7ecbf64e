#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/JobHost.h"
#include "util/ErrorInfo.h"

class CFtpClient;

// A log line of a job: its code and its text (a printf format where the
// text has fields).
struct JobLogText {
    int code;
    const char* text;
};

// The fixed lines a job writes around its body.
struct JobLines {
    JobLogText start;
    JobLogText ok;
    JobLogText failed;
    JobLogText cancelled;
};

// What backup and restore share: the run around the body, the log, the
// failure reports, the cancel check, the box listing and the chunked
// transfer loop's progress rule.
class CJobFrame {
public:
    CJobFrame(IJobHost& host, CFtpClient& client)
        : m_host(host), m_client(client), m_logLines(host.LogLineCounter()),
          m_filesDone(host.FilesDoneCounter()) {}
    virtual ~CJobFrame() = default;
    CJobFrame(const CJobFrame&) = delete;
    CJobFrame& operator=(const CJobFrame&) = delete;

    // The whole job on the worker thread: start line, no reconnection, the
    // body, the success or failure line. The worker then posts the end.
    [[nodiscard]] int Run();

    int LogLineCounter() const { return m_logLines; }
    int FilesDone() const { return m_filesDone; }

protected:
    static constexpr int kChunkSize = 512;
    // In-file progress goes out on the 1st, 6th, 11th ... chunk.
    static constexpr int kProgressEvery = 5;

    [[nodiscard]] virtual int RunBody() = 0;
    // The job's last log line; a job may end with a warning instead.
    virtual void WriteEndLine(int result);
    virtual const JobLines& Lines() const = 0;
    virtual int WriteJobLogText(int code, const std::string& text) = 0;
    virtual void CopySetError(CErrorInfo& out) = 0;

    int WriteJobLog(const JobLogText& line);
    int WriteJobLogF(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // False when the failure was a cancel (logged as such): the caller then
    // adds no failure line of its own.
    [[nodiscard]] bool ReportFtpFailure(const char* firstName = nullptr,
                                        const char* secondName = nullptr);
    void ReportSetFailure(const char* firstName = nullptr, const char* secondName = nullptr);
    // True (after the cancel code and the log line) when the person cancelled.
    [[nodiscard]] bool CheckCancel();
    // The box listing at the root, shared by both jobs; firstLine is the
    // job's own opening line.
    [[nodiscard]] int AcquireBoxList(const JobLogText& firstLine, std::vector<std::string>& boxes);

    IJobHost& m_host;
    CFtpClient& m_client;
    int& m_logLines;
    int& m_filesDone;
};

// The log lines both jobs write.
inline constexpr JobLogText kLogBoxIndex{5, "%d:%s"};
inline constexpr JobLogText kLogNoBoxes{5, "User-Box does not exist."};
inline constexpr JobLogText kLogBoxListFailed{201, "Unable to acquire User-Box list."};
inline constexpr JobLogText kLogMoveFailed{202, "Unable to move User-Box to [%s]."};
inline constexpr JobLogText kLogSetTypeFailed{207, "Unable to set trans mode."};
inline constexpr JobLogText kLogOpenLocalFailed{104, "Unable to open local file [%s]."};
inline constexpr JobLogText kLogOpenServerFailed{204, "Unable to open server file [%s]."};
inline constexpr JobLogText kLogCloseServerFailed{205, "Unable to close server file [%s]."};
