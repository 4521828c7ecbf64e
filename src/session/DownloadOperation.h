#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "ftp/BoxFileEntry.h"
#include "ftp/FileFetch.h"
#include "session/FtpSession.h"

class CFtpClient;
class IJobView;

// One CFtpSession::DownloadToFile on the owner thread, with all it keeps for
// that one file: the fetch, the job view's fetch window and the cancel. The
// view forgets a cancel once it reported it, so a cancel seen is kept here
// for the rest of the download; while the printer sends nothing the waits
// pulse, so the window appears, stays alive and takes a cancel, which ends
// the client's waits. The window closes, and waits this download cancelled
// are resumed, when the operation ends.
class CDownloadOperation {
public:
    // The local file could not be made, and what the session's download
    // job shows of a file it receives.
    static constexpr uint32_t kLocalCreateCode = 506;
    static constexpr uint32_t kReceivingMessage = 2353;

    enum class Ending {
        kDone,
        kCancelled,
        kClientError, // the client's error is the one to report
        kFailed       // the pending message is set
    };

    // outcome: as DownloadToFile takes it (may be null).
    CDownloadOperation(CFtpClient& client, IJobView* view, const BoxFileEntry& entry, bool durable,
                       CFtpSession::SizeOutcome* outcome);
    ~CDownloadOperation();
    CDownloadOperation(const CDownloadOperation&) = delete;
    CDownloadOperation& operator=(const CDownloadOperation&) = delete;

    [[nodiscard]] Ending Run(const std::string& path);

private:
    void OpenWindow();
    // What the waits do while the printer is silent.
    void Pulse();
    void Progress(int64_t received);
    void ShowWhenDue();
    [[nodiscard]] bool ReadCancel();
    void CancelWaits();
    Ending ReceiveFailure();
    Ending Keep();

    CFtpClient& m_client;
    IJobView* m_view;
    const BoxFileEntry& m_entry;
    CFtpSession::SizeOutcome* m_outcome;
    CFileFetch m_fetch;
    bool m_windowOpen = false;
    std::chrono::steady_clock::time_point m_start;
    bool m_shown = false;
    int m_percent = 0;
    bool m_cancelSeen = false;
    std::chrono::steady_clock::time_point m_cancelSeenAt;
    // A transfer cut by cancelled waits closes without waiting for the
    // printer and drops the control connection; the next command logs in
    // again once the waits are resumed.
    bool m_waitsCancelled = false;
};
