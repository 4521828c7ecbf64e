#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "session/NotifyTarget.h"

// A notification target for a front end without an event loop of its own:
// the worker queues (kind, id) pairs, the owner thread drains them and runs
// the handler. Send waits until the handler has returned or the time is up.
//
// In-file progress is sent synchronously every few kilobytes, so a round
// trip must cost little: both sides first spin briefly on atomics (the other
// thread usually answers within microseconds) and only then sleep on a
// condition variable; a sleeper is woken at once, never found by polling.
class CNotifyPump : public INotifyTarget {
public:
    using Handler = std::function<void(int kind, int id)>;

    bool Post(int kind, int id) override;
    bool Send(int kind, int id, int timeoutMs) override;

    // Runs the handler for every queued notification; waits up to waitMs for
    // the first one. Returns the number handled.
    int Drain(const Handler& handler, int waitMs);
    // Wakes a Drain that is waiting.
    void Wake();
    void Clear();

private:
    struct Item {
        int kind = 0;
        int id = 0;
        uint64_t ticket = 0; // Send only; 0 for Post
    };
    // Appends under the lock and wakes a sleeping drainer; returns the ticket.
    uint64_t Enqueue(int kind, int id, bool synchronous);
    bool TakeFront(Item& out);
    bool WaitForItems(std::unique_lock<std::mutex>& lock, int waitMs);

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_handled;
    // FIFO without a node allocation per item: taken from m_head, emptied
    // (keeping its capacity) when all are taken.
    std::vector<Item> m_items;
    std::size_t m_head = 0;
    uint64_t m_lastTicket = 0;
    bool m_drainerAsleep = false;
    // Read without the lock by the spinning side.
    std::atomic<std::size_t> m_available{0};
    std::atomic<uint64_t> m_handledTicket{0};
    std::atomic<int> m_sendersAsleep{0};
    std::atomic<bool> m_woken{false};
};
