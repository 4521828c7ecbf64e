#include "session/NotifyPump.h"

#include <chrono>

bool CNotifyPump::Post(int kind, int id) {
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(Item{kind, id, nullptr});
    }
    m_queued.notify_all();
    return true;
}

bool CNotifyPump::Send(int kind, int id, int timeoutMs) {
    auto handled = std::make_shared<bool>(false);
    std::unique_lock lock(m_mutex);
    m_items.push_back(Item{kind, id, handled});
    m_queued.notify_all();
    return m_handled.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return *handled; });
}

int CNotifyPump::Drain(const Handler& handler, int waitMs) {
    int count = 0;
    std::unique_lock lock(m_mutex);
    if (m_items.empty() && waitMs > 0) {
        m_queued.wait_for(lock, std::chrono::milliseconds(waitMs),
                          [&] { return !m_items.empty() || m_woken; });
    }
    m_woken = false;
    while (!m_items.empty()) {
        Item item = m_items.front();
        m_items.pop_front();
        lock.unlock();
        handler(item.kind, item.id);
        ++count;
        lock.lock();
        if (item.handled) {
            *item.handled = true;
            m_handled.notify_all();
        }
    }
    return count;
}

void CNotifyPump::Wake() {
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_queued.notify_all();
}

void CNotifyPump::Clear() {
    std::lock_guard lock(m_mutex);
    m_items.clear();
}
