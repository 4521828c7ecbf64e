#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "ftp/BoxFileEntry.h"

// One file a download job is asked for, with the owner's id for it, which
// the job hands back with its news of the file so the owner need not look
// the file up again by name.
struct DownloadRequest {
    DownloadRequest() = default;
    // A request without an id of the owner's keeps -1.
    DownloadRequest(const BoxFileEntry& file, int32_t id = -1) : entry(file), itemId(id) {}

    BoxFileEntry entry;
    int32_t itemId = -1;
};

// The files a download job fetches, shared between the owner thread, which
// hands in whole lists, and the job, which takes one request at a time. The
// queue knows whether a job still takes from it, so a list handed in while
// the job is between files is served, and one handed in after the job took
// its last request is refused (the owner then starts a new job).
class CDownloadQueue {
public:
    // Fills the queue for a job that is about to start; it counts as served.
    void Open(const std::vector<DownloadRequest>& requests);
    // Replaces the whole list while a job runs. 1 when the running job will
    // serve it; 0 when no job takes requests any more (nothing is kept).
    [[nodiscard]] int Replace(const std::vector<DownloadRequest>& requests);
    // The next request. False when none is left; the queue then counts as
    // no longer served until the next Open.
    [[nodiscard]] bool TakeNext(DownloadRequest& out);
    // True once after each Replace: the job starts over with the new list.
    [[nodiscard]] bool TakeReplaced();
    // Hands the whole waiting list over at once, for a job that orders it
    // itself; the queue stays served while the job works through its copy,
    // so a list handed in meanwhile still reaches this job. False when no
    // list waits: the queue then counts as no longer served, in the same
    // step, until the next Open.
    [[nodiscard]] bool TakeAll(std::vector<DownloadRequest>& out);
    // A list handed in since the last TakeAll or TakeReplaced waits.
    bool HasNewList() const;
    // The job takes no more requests (it ended early or is about to end).
    void Close();
    void Clear();
    std::size_t Count() const;
    // The lock every operation takes; the session's list mutex.
    std::timed_mutex& Mutex() const { return m_mutex; }

private:
    mutable std::timed_mutex m_mutex;
    std::deque<DownloadRequest> m_items;
    bool m_served = false;
    bool m_replaced = false;
};
