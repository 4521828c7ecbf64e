/*
 * Feeds a digest from a bounded queue that one worker thread empties in order. m_lock guards the
 * queue, the spare blocks and the busy flag, and m_changed signals each change to both sides. The
 * digest itself is used without the lock: the worker has it while blocks are queued or in work,
 * and the caller touches it only after WaitIdle or when no thread runs. Hashed blocks move to
 * m_spare, from where the update calls take them again.
 */
#include "util/BackgroundSha256.h"

#include <new>
#include <system_error>

CBackgroundSha256::~CBackgroundSha256() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under the lock so that the worker can't miss it between testing its condition and
        // going to sleep.
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool CBackgroundSha256::StartThread() {
    if (m_thread.joinable()) {
        return true;
    }
    // A failed start is not tried again, so hashing stays in the caller from then on.
    if (m_threadFailed) {
        return false;
    }
    try {
        m_thread = std::thread(&CBackgroundSha256::Run, this);
    } catch (const std::system_error&) {
        m_threadFailed = true;
        return false;
    }
    return true;
}

void CBackgroundSha256::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Stop is tested before the queue is used, so blocks still waiting at destruction are not
        // hashed.
        if (m_stop) {
            return;
        }
        std::vector<uint8_t> block = std::move(m_queue.front());
        m_queue.pop_front();
        // Raised before the lock is released; otherwise WaitIdle could see an empty queue and let
        // the caller use the digest during the hashing below.
        m_busy = true;
        lock.unlock();
        m_digest.Update(block.data(), block.size());
        lock.lock();
        m_busy = false;
        // Never freed here: a block handed over whole may still be read by
        // the caller. Only as many exist as the queue bound lets be made.
        m_spare.push_back(std::move(block));
        m_changed.notify_all();
    }
}

void CBackgroundSha256::WaitIdle(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void CBackgroundSha256::Reset() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_queue.empty()) {
        m_spare.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    // Emptying the queue doesn't stop the block in work, so its end is awaited before the digest
    // is reset.
    WaitIdle(lock);
    m_digest.Reset();
}

void CBackgroundSha256::Update(const void* data, std::size_t n) {
    if (n == 0) {
        return;
    }
    if (!StartThread()) {
        m_digest.Update(data, n);
        return;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    // Holds the caller back while four blocks wait, which bounds the memory when reading outpaces
    // hashing.
    m_changed.wait(lock, [this] { return m_queue.size() < kMaxQueued; });
    std::vector<uint8_t> block;
    if (!m_spare.empty()) {
        block = std::move(m_spare.back());
        m_spare.pop_back();
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    try {
        block.assign(bytes, bytes + n);
        m_queue.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        // No copy to be had: hashed here, after what is queued.
        WaitIdle(lock);
        m_digest.Update(data, n);
        return;
    }
    m_changed.notify_all();
}

std::vector<uint8_t> CBackgroundSha256::UpdateOwned(std::vector<uint8_t>&& block) {
    if (block.empty()) {
        return std::move(block);
    }
    if (!StartThread()) {
        m_digest.Update(block.data(), block.size());
        return std::move(block);
    }
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_queue.size() < kMaxQueued; });
    try {
        m_queue.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        // No room in the queue (the block is still the caller's): hashed
        // here, after what is queued.
        WaitIdle(lock);
        m_digest.Update(block.data(), block.size());
        return std::move(block);
    }
    std::vector<uint8_t> next;
    if (!m_spare.empty()) {
        // The lock has been held since the block was queued, so the worker can't have returned it
        // yet and next is never the block just handed over.
        next = std::move(m_spare.back());
        m_spare.pop_back();
    }
    m_changed.notify_all();
    return next;
}

std::string CBackgroundSha256::FinalHex() {
    std::unique_lock<std::mutex> lock(m_lock);
    // Returns at once when no thread was started, since the queue is then empty and m_busy false.
    WaitIdle(lock);
    return m_digest.FinalHex();
}
