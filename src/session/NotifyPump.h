#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "session/NotifyTarget.h"

// A notification target for a front end without an event loop of its own
// (the command line): the worker queues (kind, id) pairs and the owner
// thread drains them and runs the handler.
//
// With an inline handler installed, Send does not cross threads: the
// sending thread first runs the handler for everything already queued (so
// the order stays as sent), then for its own notification, all under the
// handler lock that Drain also holds while it handles. In-file progress is
// sent every few kilobytes, so a round trip to another thread would cost
// more than the transfer itself. Without one, Send queues and waits for the
// owner's Drain. Nobody spins: waiting is done on condition variables.
class CNotifyPump : public INotifyTarget {
public:
    using Handler = std::function<void(int kind, int id)>;

    // Set before the worker starts; it must be safe to run on the worker
    // thread for the kinds that are sent.
    void SetInlineHandler(Handler handler);
    // Called on the posting thread after every queued notification, outside
    // the pump's locks: an event loop posts one drain call into its thread.
    // Set before the worker starts.
    void SetWakeCallback(std::function<void()> wake);

    bool Post(int kind, int id) override;
    [[nodiscard]] bool Send(int kind, int id, int timeoutMs) override;

    // Runs the handler for every queued notification; waits up to waitMs for
    // the first one. Returns the number handled. Called again from inside a
    // handler (a dialog's event loop) it returns 0 at once: the outer drain
    // takes what arrived meanwhile once the handler returns.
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
    uint64_t Enqueue(int kind, int id, bool synchronous);
    [[nodiscard]] bool TakeFront(Item& out);
    void MarkHandled(uint64_t ticket);

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_handled;
    // FIFO without a node allocation per item: taken from m_head, emptied
    // (keeping its capacity) when all are taken.
    std::vector<Item> m_items;
    std::size_t m_head = 0;
    uint64_t m_lastTicket = 0;
    uint64_t m_handledTicket = 0;
    bool m_woken = false;
    // Held while any handler runs, on either thread.
    std::timed_mutex m_handlerMutex;
    std::atomic<std::thread::id> m_draining{};
    Handler m_inline;
    std::function<void()> m_wake;
};
