#include "session/NotifyPump.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough to cover the other thread's answer while it is awake, short
// enough not to matter when it is not: then the waiter sleeps.
constexpr auto kSpinTime = std::chrono::microseconds(50);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins until ready() holds or the time (capped by limit) has passed.
template <typename Ready> bool SpinUntil(Ready ready, Clock::time_point limit) {
    const Clock::time_point end = std::min(Clock::now() + kSpinTime, limit);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) {
                return true;
            }
            CpuRelax();
        }
        if (Clock::now() >= end) {
            return ready();
        }
    }
}

} // namespace

uint64_t CNotifyPump::Enqueue(int kind, int id, bool synchronous) {
    std::lock_guard lock(m_mutex);
    const uint64_t ticket = synchronous ? ++m_lastTicket : 0;
    m_items.push_back(Item{kind, id, ticket});
    m_available.store(m_items.size() - m_head, std::memory_order_release);
    if (m_drainerAsleep) {
        m_queued.notify_one();
    }
    return ticket;
}

bool CNotifyPump::Post(int kind, int id) {
    Enqueue(kind, id, false);
    return true;
}

bool CNotifyPump::Send(int kind, int id, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const uint64_t ticket = Enqueue(kind, id, true);
    const auto handled = [&] { return m_handledTicket.load() >= ticket; };
    if (SpinUntil(handled, deadline)) {
        return true;
    }
    std::unique_lock lock(m_mutex);
    m_sendersAsleep.fetch_add(1);
    const bool done = m_handled.wait_until(lock, deadline, handled);
    m_sendersAsleep.fetch_sub(1);
    return done;
}

bool CNotifyPump::TakeFront(Item& out) {
    if (m_head >= m_items.size()) {
        return false;
    }
    out = m_items[m_head++];
    if (m_head == m_items.size()) {
        m_items.clear();
        m_head = 0;
    }
    m_available.store(m_items.size() - m_head, std::memory_order_release);
    return true;
}

bool CNotifyPump::WaitForItems(std::unique_lock<std::mutex>& lock, int waitMs) {
    const auto ready = [&] {
        return m_available.load(std::memory_order_acquire) > 0 ||
               m_woken.load(std::memory_order_acquire);
    };
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    lock.unlock();
    const bool early = SpinUntil(ready, deadline);
    lock.lock();
    if (early || ready()) {
        return true;
    }
    m_drainerAsleep = true;
    const bool got = m_queued.wait_until(lock, deadline, ready);
    m_drainerAsleep = false;
    return got;
}

int CNotifyPump::Drain(const Handler& handler, int waitMs) {
    int count = 0;
    std::unique_lock lock(m_mutex);
    if (m_head >= m_items.size() && waitMs > 0) {
        WaitForItems(lock, waitMs);
    }
    m_woken.store(false, std::memory_order_relaxed);
    Item item;
    while (TakeFront(item)) {
        lock.unlock();
        handler(item.kind, item.id);
        ++count;
        if (item.ticket != 0) {
            // Sequentially consistent with the sender's count of sleepers: a
            // sender either sees the ticket before sleeping or is counted.
            m_handledTicket.store(item.ticket);
            if (m_sendersAsleep.load() > 0) {
                std::lock_guard wakeLock(m_mutex);
                m_handled.notify_all();
            }
        }
        lock.lock();
    }
    return count;
}

void CNotifyPump::Wake() {
    std::lock_guard lock(m_mutex);
    m_woken.store(true, std::memory_order_release);
    if (m_drainerAsleep) {
        m_queued.notify_one();
    }
}

void CNotifyPump::Clear() {
    std::lock_guard lock(m_mutex);
    m_items.clear();
    m_head = 0;
    m_available.store(0, std::memory_order_release);
}
