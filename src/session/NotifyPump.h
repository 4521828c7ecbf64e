#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "session/NotifyTarget.h"

// A notification target for a front end without an event loop of its own:
// the worker queues (kind, id) pairs, the owner thread drains them and runs
// the handler. Send waits until the handler has returned or the time is up.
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
        std::shared_ptr<bool> handled; // set for Send only
    };
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_handled;
    std::deque<Item> m_items;
    bool m_woken = false;
};
