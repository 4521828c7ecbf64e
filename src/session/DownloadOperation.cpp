#include "session/DownloadOperation.h"

#include "ftp/FtpClient.h"
#include "netlane/WaitPulseScope.h"
#include "session/JobView.h"
#include "util/FileErrorCause.h"
#include "util/MessageReport.h"
#include "util/ResourceLibrary.h"

namespace {

constexpr uint32_t kLocalWriteCode = 507;
constexpr uint32_t kLocalCloseCode = 508;
// The printer sent far more than it listed: the fetch is cut and dropped.
constexpr uint32_t kOverrunCode = 509;

constexpr int kFetchShowAfterMs = 1000;
constexpr int kFetchPulseMs = 100;
constexpr int kCancelCloseGraceMs = 500;
constexpr std::size_t kFetchNameShown = 18;

// A local write (507) or close (508) of a download that failed with err: a
// full disk or quota is said as such, as the backup says it.
void SetLocalFileFailure(uint32_t code, int err, uint32_t style) {
    if (IsDiskFullError(err)) {
        SetMessageId(code, kMsgDiskFull, kStyleStop);
    } else {
        SetMessageId(code, kGeneralMessage, style);
    }
}

// A file the person already has is replaced only by a complete copy; with
// an outcome asked for, one of another size never replaces it.
FetchPolicy PolicyOf(bool durable, bool withOutcome) {
    FetchPolicy policy;
    policy.crossing = PastBound::kWholeChunk;
    // What came up to the bound is kept as a short read is.
    policy.overrun = withOutcome ? OverrunRule::kKeep : OverrunRule::kDrop;
    policy.sizeRule = withOutcome ? SizeRule::kKeepIfNew : SizeRule::kKeep;
    policy.placement = Placement::kReplace;
    policy.durable = durable;
    return policy;
}

} // namespace

CDownloadOperation::CDownloadOperation(CFtpClient& client, IJobView* view,
                                       const BoxFileEntry& entry, bool durable,
                                       CFtpSession::SizeOutcome* outcome)
    : m_client(client), m_view(view), m_entry(entry), m_outcome(outcome),
      m_fetch(PolicyOf(durable, outcome != nullptr)) {
    m_fetch.SetCancelPoll([this] { return m_cancelSeen; });
    if (m_view != nullptr) {
        m_fetch.SetProgress([this](int64_t received, int) { Progress(received); });
    }
}

CDownloadOperation::~CDownloadOperation() {
    if (m_waitsCancelled) {
        m_client.ResumeIo();
    }
    if (m_windowOpen) {
        m_view->CloseFetchProgress();
    }
}

CDownloadOperation::Ending CDownloadOperation::Run(const std::string& path) {
    if (!m_fetch.SetBinary(m_client)) {
        return Ending::kClientError;
    }
    if (!m_fetch.OpenLocal(path)) {
        SetMessageId(kLocalCreateCode, kGeneralMessage, kStyleExclamation);
        return Ending::kFailed;
    }
    OpenWindow();
    // Nothing is pumped before the window shows, as only the shown window
    // keeps the main window from starting more printer work meanwhile.
    CNetlane::WaitPulse pulse;
    if (m_view != nullptr) {
        pulse = [this] { Pulse(); };
    }
    CWaitPulseScope<CFtpClient> pulseScope(m_client, std::move(pulse), kFetchPulseMs);
    if (!m_fetch.Receive(m_client, m_entry.name, m_entry.size)) {
        return ReceiveFailure();
    }
    return Keep();
}

void CDownloadOperation::OpenWindow() {
    // Opened before RETR: a printer that never answers it must still be
    // cancellable.
    if (m_view != nullptr) {
        std::string shown = m_entry.name;
        if (shown.size() > kFetchNameShown) {
            shown = shown.substr(0, kFetchNameShown) + "...";
        }
        m_view->OpenFetchProgress(FormatMessageWith(LoadText(kReceivingMessage), shown));
        m_windowOpen = true;
    }
    m_start = std::chrono::steady_clock::now();
    m_cancelSeenAt = m_start;
}

void CDownloadOperation::Pulse() {
    if (m_cancelSeen) {
        // A cancel between chunks lets the printer answer the close, but
        // not for long.
        if (!m_waitsCancelled && std::chrono::steady_clock::now() - m_cancelSeenAt >=
                                     std::chrono::milliseconds(kCancelCloseGraceMs)) {
            CancelWaits();
        }
        return;
    }
    ShowWhenDue();
    if (!m_shown) {
        return;
    }
    m_view->SetFetchPercent(m_percent);
    if (ReadCancel()) {
        CancelWaits();
    }
}

void CDownloadOperation::Progress(int64_t received) {
    // Read before this chunk's progress; the next read then stops.
    if (ReadCancel()) {
        return;
    }
    ShowWhenDue();
    const int64_t size = m_entry.size > 0 ? m_entry.size : 1;
    m_percent = static_cast<int>(received * 100 / size);
    m_view->SetFetchPercent(m_percent);
}

void CDownloadOperation::ShowWhenDue() {
    if (!m_shown && std::chrono::steady_clock::now() - m_start >=
                        std::chrono::milliseconds(kFetchShowAfterMs)) {
        m_view->ShowFetchProgress();
        m_shown = true;
    }
}

bool CDownloadOperation::ReadCancel() {
    if (!m_cancelSeen && m_view->FetchCancelled()) {
        m_cancelSeen = true;
        m_cancelSeenAt = std::chrono::steady_clock::now();
    }
    return m_cancelSeen;
}

void CDownloadOperation::CancelWaits() {
    m_client.CancelIo();
    m_waitsCancelled = true;
}

CDownloadOperation::Ending CDownloadOperation::ReceiveFailure() {
    const FetchResult& result = m_fetch.Result();
    switch (result.status) {
    case FetchStatus::kOpenFailed:
    case FetchStatus::kCloseFailed:
        return m_cancelSeen ? Ending::kCancelled : Ending::kClientError;
    case FetchStatus::kPastBound:
        SetMessageId(kOverrunCode, kGeneralMessage, kStyleExclamation);
        return Ending::kFailed;
    case FetchStatus::kCancelled:
        return Ending::kCancelled;
    case FetchStatus::kReadFailed:
        // A cancel also cuts a wait short: that is the cancel, not a fault.
        return m_cancelSeen || (m_view != nullptr && ReadCancel()) ? Ending::kCancelled
                                                                   : Ending::kClientError;
    case FetchStatus::kWriteFailed:
        SetLocalFileFailure(kLocalWriteCode, result.localError, kStyleInformation);
        return result.closed ? Ending::kFailed : Ending::kClientError;
    default:
        return Ending::kFailed;
    }
}

CDownloadOperation::Ending CDownloadOperation::Keep() {
    const bool kept = m_fetch.Keep(m_entry.time);
    const FetchResult& result = m_fetch.Result();
    if (m_outcome != nullptr && (kept || result.sizeDiffers)) {
        m_outcome->received = result.received;
        m_outcome->sizeDiffers = result.sizeDiffers;
        m_outcome->kept = result.status == FetchStatus::kDone;
    }
    if (!kept) {
        SetLocalFileFailure(kLocalCloseCode, result.localError, kStyleInformation);
        return Ending::kFailed;
    }
    return Ending::kDone;
}
