#include "filelist/ThumbnailJob.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/ViewModes.h"
#include "ftp/FileFetch.h"
#include "ftp/FtpClient.h"
#include "imaging/ImageThumbnail.h"
#include "session/DownloadQueue.h"
#include "session/FtpWorker.h"
#include "session/JobHost.h"
#include "session/NotifyRecord.h"
#include "util/DebugTrace.h"
#include "util/DiskSpace.h"
#include "util/MessageReport.h"
#include "util/OsVersion.h"

namespace {

constexpr uint32_t kNoResourcesCode = 1018;
constexpr uint32_t kNoResourcesText = 2308;
constexpr uint32_t kCachePathCode = 1015;
constexpr uint32_t kReceiveFailedText = 2203;
constexpr uint32_t kNoSpaceCode = 1013;
constexpr uint32_t kNoSpaceText = 2307;
constexpr uint32_t kCreationTimeCode = 1016;
constexpr uint32_t kCommErrorText = 2160;
// The cache copy could not be written or closed: a local fault, not the
// printer's, so the job ends.
constexpr uint32_t kLocalWriteCode = 507;
constexpr uint32_t kLocalCloseCode = 508;
// The printer sent far more than it listed: that file is left out.
constexpr uint32_t kOverrunCode = 509;
// A file may take at most this share of the cache's free space.
constexpr int kSpacePercent = 80;

// Client codes that concern the one file only: the job goes on.
constexpr uint32_t kFileOnlyCodes[] = {0, 629, 671, 823, 858, 867, 878, 903, 911, 925, 943, 944};

struct CodeRange {
    uint32_t first;
    uint32_t last;
};
// Codes whose own text is shown when they end the job; any other gets the
// general communication text.
constexpr CodeRange kOwnTextCodes[] = {
    {604, 604}, {610, 610}, {720, 739}, {750, 760}, {800, 811}, {20004, 20005},
};

bool IsFileOnly(uint32_t code) {
    // Code 0 is in the list too, so a failed exchange for which the client recorded no error costs
    // only that file.
    return std::find(std::begin(kFileOnlyCodes), std::end(kFileOnlyCodes), code) !=
           std::end(kFileOnlyCodes);
}

bool KeepsOwnText(uint32_t code) {
    return std::any_of(std::begin(kOwnTextCodes), std::end(kOwnTextCodes),
                       [code](const CodeRange& r) { return code >= r.first && code <= r.last; });
}

// The decoders poll this between bands of rows.
int PictureProgress(intptr_t) {
    // Zero is the answer that stops a decoder. The callback gets no job object, so it reads the
    // process's cancel flag instead of asking the host.
    return JobCancelFlag() != 0 ? 0 : 1;
}

} // namespace

CThumbnailJob::CThumbnailJob(IJobHost& host, CDownloadQueue& queue, CFtpClient& client,
                             const CLocalCache& cache)
    : m_host(host), m_queue(queue), m_client(client), m_cache(cache) {}

bool CThumbnailJob::Stopped() const {
    return m_host.IsCancelled();
}

std::size_t CThumbnailJob::OrderCachedFirst(std::vector<DownloadRequest>& list) const {
    const auto end =
        std::stable_partition(list.begin(), list.end(), [this](const DownloadRequest& request) {
            return m_cache.IsCached(request.entry, 1) == 1;
        });
    return static_cast<std::size_t>(end - list.begin());
}

int CThumbnailJob::Run() {
    std::vector<DownloadRequest> list;
    std::size_t cached = 0;
    std::size_t i = 0;
    for (;;) {
        // Taking the list and ending the queue's service are one step, so a
        // list handed in up to the last moment is still served here.
        if (i >= list.size() || m_queue.HasNewList()) {
            if (!m_queue.TakeAll(list))
                return 1;
            cached = OrderCachedFirst(list);
            i = 0;
            continue;
        }
        if (Stopped()) {
            m_host.SetJobErrorCode(kJobCancelledCode);
            return 0;
        }
        const DownloadRequest request = list[i];
        switch (Handle(request, i < cached)) {
        case Outcome::kGoOn:
        case Outcome::kSkipped:
            ++i;
            break;
        case Outcome::kFailed:
            return 0;
        case Outcome::kStopped:
            m_host.SetJobErrorCode(kJobCancelledCode);
            return 0;
        }
    }
}

// Sets the job error before notifying, and returns kFailed so that callers can report and leave in
// one statement. entry is null where the failure is told without a file name.
CThumbnailJob::Outcome CThumbnailJob::Fail(const BoxFileEntry* entry, uint32_t code,
                                           uint32_t messageId, uint32_t style) {
    m_host.SetJobError(code, messageId, style);
    m_host.NotifyError(entry != nullptr ? entry->name : nullptr, nullptr);
    return Outcome::kFailed;
}

CThumbnailJob::Outcome CThumbnailJob::Handle(const DownloadRequest& request, bool cached) {
    const BoxFileEntry& entry = request.entry;
    m_itemId = request.itemId;
    if (!HasEnoughResources())
        return Fail(&entry, kNoResourcesCode, kNoResourcesText, kStyleExclamation);
    std::string path;
    if (m_cache.GetCachedPath(path, entry.name, 1) != 1)
        return Fail(nullptr, kCachePathCode, kReceiveFailedText, kStyleInformation);
    if (!cached) {
        // The box folder's own file system, not the current directory's.
        const std::string boxFolder = std::filesystem::path(path).parent_path().string();
        if (!HasFreeSpace(boxFolder, static_cast<uint64_t>(std::max<int64_t>(entry.size, 0)),
                          kSpacePercent))
            return Fail(&entry, kNoSpaceCode, kNoSpaceText, kStyleExclamation);
        const Outcome fetched = Fetch(entry, path);
        if (fetched != Outcome::kGoOn)
            return fetched;
    }
    return Picture(entry, path);
}

CThumbnailJob::Outcome CThumbnailJob::PrinterFailure(const BoxFileEntry& entry) {
    if (Stopped())
        return Outcome::kStopped;
    CErrorInfo error;
    m_client.CopyLastError(error);
    const uint32_t code = error.Code();
    if (IsFileOnly(code)) {
        m_host.NotifySkipped(entry.name, static_cast<int>(code),
                             code != 0 ? error.Text().c_str() : nullptr,
                             static_cast<int>(error.Style()), m_itemId);
        return Outcome::kSkipped;
    }
    if (!KeepsOwnText(code))
        error.Set(code, LoadText(kCommErrorText).c_str(), error.Style());
    m_host.JobError() = error;
    m_host.NotifyError(entry.name, nullptr);
    return Outcome::kFailed;
}

CThumbnailJob::Outcome CThumbnailJob::Fetch(const BoxFileEntry& entry, const std::string& path) {
    // No half-written copy ever takes the cached copy's name, and a copy
    // without its time would look stale to the cache.
    FetchPolicy policy;
    policy.stampRequired = true;
    CFileFetch fetch(policy);
    fetch.SetCancelPoll([this] { return Stopped(); });
    if (!fetch.SetBinary(m_client))
        return PrinterFailure(entry);
    if (!fetch.OpenLocal(path))
        return Fail(&entry, kCachePathCode, kReceiveFailedText, kStyleInformation);
    if (!fetch.Receive(m_client, entry.name, entry.size))
        return FetchFailure(entry, fetch.Result().status);
    TraceReceivedSize(entry, fetch.Result().received);
    if (fetch.Keep(entry.time))
        return Outcome::kGoOn;
    if (fetch.Result().status == FetchStatus::kStampFailed)
        return Fail(nullptr, kCreationTimeCode, kReceiveFailedText, kStyleInformation);
    return Fail(&entry, kLocalCloseCode, kGeneralMessage, kStyleInformation);
}

CThumbnailJob::Outcome CThumbnailJob::FetchFailure(const BoxFileEntry& entry, FetchStatus status) {
    switch (status) {
    case FetchStatus::kPastBound:
        if (Stopped())
            return Outcome::kStopped;
        m_host.NotifySkipped(entry.name, static_cast<int>(kOverrunCode),
                             LoadText(kGeneralMessage).c_str(), static_cast<int>(kStyleExclamation),
                             m_itemId);
        return Outcome::kSkipped;
    case FetchStatus::kCancelled:
        return Outcome::kStopped;
    case FetchStatus::kWriteFailed:
        if (Stopped())
            return Outcome::kStopped;
        return Fail(&entry, kLocalWriteCode, kGeneralMessage, kStyleInformation);
    default: // the transfer's open, a read or the close
        return PrinterFailure(entry);
    }
}

void CThumbnailJob::TraceReceivedSize(const BoxFileEntry& entry, int64_t received) const {
    if (m_client.GetTrace() == 0)
        return;
    if (entry.size == 0)
        DebugTrace("##### Size is not set as the file on a server.\n");
    else if (received != entry.size)
        DebugTrace("##### The size of a download file is inaccurate. Server Size:%lld "
                   "Local Size:%lld\n",
                   static_cast<long long>(entry.size), static_cast<long long>(received));
}

CThumbnailJob::Outcome CThumbnailJob::Picture(const BoxFileEntry& entry, const std::string& path) {
    // The file in hand is taken up again from the new list, cached by then.
    if (m_queue.HasNewList())
        return Outcome::kGoOn;
    ThumbnailResult result;
    int made = 0;
    if (entry.type == ToInt(FileType::kJpeg))
        made = MakeJpegThumbnail(path.c_str(), &PictureProgress, result);
    else if (entry.type == ToInt(FileType::kTiff))
        made = MakeTiffThumbnail(path.c_str(), &PictureProgress, result);
    if (Stopped())
        return Outcome::kStopped;
    if (made != 1 || !result.bitmap) {
        m_host.NotifyDownloaded(entry.name, m_itemId);
        return Outcome::kGoOn;
    }
    auto payload = std::make_shared<std::vector<uint8_t>>(result.bitmap.Release());
    m_host.NotifyThumbnail(entry.name, result.pageCount, result.width, result.height,
                           std::move(payload), m_itemId);
    return Outcome::kGoOn;
}
