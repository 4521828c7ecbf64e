#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/Sha256Digest.h"

// SHA-256 of a stream computed on a thread of its own, so that a reader
// hashes what it reads while it goes on sending or writing it. Blocks are
// copied in and hashed in order; at most kMaxQueued wait at a time (Update
// waits while the queue is full). Without a thread (none could be started)
// the digest is computed in the caller. Used by one caller thread.
class CBackgroundSha256 {
public:
    static constexpr std::size_t kMaxQueued = 4;

    CBackgroundSha256() = default;
    // Stops the thread and joins it.
    ~CBackgroundSha256();
    CBackgroundSha256(const CBackgroundSha256&) = delete;
    CBackgroundSha256& operator=(const CBackgroundSha256&) = delete;

    // Starts a new stream; blocks still queued for the old one are dropped.
    void Reset();
    void Update(const void* data, std::size_t n);
    // Queues a whole block without copying it. Its bytes stay in place,
    // unchanged, until the next call of this object, so the caller may go on
    // reading them. Returns a hashed block to fill next (empty when none is
    // free).
    std::vector<uint8_t> UpdateOwned(std::vector<uint8_t>&& block);
    // Waits until every block fed is hashed; the digest in hexadecimal (empty
    // when libcrypto failed). A new stream then starts.
    std::string FinalHex();

private:
    [[nodiscard]] bool StartThread();
    void Run();
    // Waits (lock held) until the thread holds no block.
    void WaitIdle(std::unique_lock<std::mutex>& lock);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::vector<uint8_t>> m_queue;
    std::vector<std::vector<uint8_t>> m_spare; // emptied blocks, kept for reuse
    bool m_busy = false;                       // the thread is hashing a block
    bool m_stop = false;
    bool m_threadFailed = false;
    // The thread's while m_busy or blocks are queued; the caller's otherwise.
    CSha256Digest m_digest;
    std::thread m_thread;
};
