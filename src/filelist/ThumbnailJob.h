#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cache/LocalCache.h"
#include "ftp/BoxFileEntry.h"
#include "session/DownloadQueue.h"
#include "session/JobHost.h"

class CFtpClient;
enum class FetchStatus;

// The thumbnail job on the worker thread: fetches the requested files into
// the cache one at a time, cached ones first, and makes a reduced picture of
// each JPEG and TIFF file for the owner thread. It never touches the file
// list's table; everything it tells goes out as notifications, the news of
// a file with its request's item id.
class CThumbnailJob {
public:
    // cache: the job's own copy of the cache settings.
    CThumbnailJob(IJobHost& host, CDownloadQueue& queue, CFtpClient& client,
                  const CLocalCache& cache);

    // 1 when every request was handled. 0 when the job ended early: with
    // the job error posted (1224), or quietly with the cancel code.
    [[nodiscard]] int Run();

    // Moves the entries whose current whole copy is cached to the front,
    // keeping the order within both groups; the number moved.
    std::size_t OrderCachedFirst(std::vector<DownloadRequest>& list) const;

private:
    // kSkipped: the file failed alone and was told about.
    enum class Outcome { kGoOn, kSkipped, kFailed, kStopped };

    Outcome Handle(const DownloadRequest& request, bool cached);
    Outcome Fetch(const BoxFileEntry& entry, const std::string& path);
    // A fetch that failed before its bytes were whole.
    [[nodiscard]] Outcome FetchFailure(const BoxFileEntry& entry, FetchStatus status);
    // With the client's trace on: a listed size the bytes do not match.
    void TraceReceivedSize(const BoxFileEntry& entry, int64_t received) const;
    // A failed exchange with the printer, classified by the client's code.
    Outcome PrinterFailure(const BoxFileEntry& entry);
    Outcome Fail(const BoxFileEntry* entry, uint32_t code, uint32_t messageId, uint32_t style);
    Outcome Picture(const BoxFileEntry& entry, const std::string& path);
    bool Stopped() const;

    IJobHost& m_host;
    CDownloadQueue& m_queue;
    CFtpClient& m_client;
    CLocalCache m_cache;
    // The item id of the request in hand, handed back with its news.
    int32_t m_itemId = -1;
};
