/*
 * Carries (kind, id) pairs from a sending thread to the thread that handles them, in the order
 * they were queued. Enqueue appends an item and wakes a waiting Drain; Drain, or an inline Send,
 * takes items from the front and runs the handler under the handler lock. A ticket ties a waiting
 * Send to its item: MarkHandled publishes the last ticket handled and Send sleeps until that
 * reaches its own. The handler lock is taken before the queue lock, and the queue lock is free
 * while a handler runs, so a handler may post more.
 */
#include "session/NotifyPump.h"

#include <chrono>

void CNotifyPump::SetInlineHandler(Handler handler) {
    std::lock_guard lock(m_handlerMutex);
    m_inline = std::move(handler);
}

void CNotifyPump::SetWakeCallback(std::function<void()> wake) {
    m_wake = std::move(wake);
}

uint64_t CNotifyPump::Enqueue(int kind, int id, bool synchronous) {
    uint64_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        // Numbered under the same lock that appends, so tickets rise in queue order and one
        // comparison tells whether an item is done.
        ticket = synchronous ? ++m_lastTicket : 0;
        m_items.push_back(Item{kind, id, ticket});
        m_queued.notify_one();
    }
    if (m_wake) {
        m_wake();
    }
    return ticket;
}

bool CNotifyPump::Post(int kind, int id) {
    Enqueue(kind, id, false);
    return true;
}

bool CNotifyPump::Send(int kind, int id, int timeoutMs) {
    const auto limit = std::chrono::milliseconds(timeoutMs);
    if (m_inline) {
        std::unique_lock handlerLock(m_handlerMutex, std::defer_lock);
        // Mostly free: only a wait reads the clock for its limit.
        if (!handlerLock.try_lock() && !handlerLock.try_lock_for(limit)) {
            return false;
        }
        Item item;
        while (TakeFront(item)) {
            m_inline(item.kind, item.id);
            MarkHandled(item.ticket);
        }
        m_inline(kind, id);
        return true;
    }
    const uint64_t ticket = Enqueue(kind, id, true);
    std::unique_lock lock(m_mutex);
    // On a timeout the item stays queued, and a later Drain still runs the handler for it unless
    // Clear drops it first.
    return m_handled.wait_for(lock, limit, [&] { return m_handledTicket >= ticket; });
}

bool CNotifyPump::TakeFront(Item& out) {
    std::lock_guard lock(m_mutex);
    if (m_head >= m_items.size()) {
        return false;
    }
    out = m_items[m_head++];
    if (m_head == m_items.size()) {
        m_items.clear();
        m_head = 0;
    }
    return true;
}

void CNotifyPump::MarkHandled(uint64_t ticket) {
    if (ticket == 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_handledTicket = ticket;
    m_handled.notify_all();
}

int CNotifyPump::Drain(const Handler& handler, int waitMs) {
    if (m_draining.load() == std::this_thread::get_id()) {
        return 0;
    }
    {
        std::unique_lock lock(m_mutex);
        // A Wake sent before this point has left m_woken set, so it is not lost and the wait is
        // skipped.
        if (m_head >= m_items.size() && waitMs > 0 && !m_woken) {
            m_queued.wait_for(lock, std::chrono::milliseconds(waitMs),
                              [&] { return m_head < m_items.size() || m_woken; });
        }
        m_woken = false;
    }
    int count = 0;
    for (;;) {
        // The handler lock is taken before the item, so an inline Send that
        // runs meanwhile handles everything queued before its own item.
        std::lock_guard handlerLock(m_handlerMutex);
        Item item;
        if (!TakeFront(item)) {
            break;
        }
        m_draining.store(std::this_thread::get_id());
        handler(item.kind, item.id);
        m_draining.store(std::thread::id());
        MarkHandled(item.ticket);
        ++count;
    }
    return count;
}

void CNotifyPump::Wake() {
    std::lock_guard lock(m_mutex);
    m_woken = true;
    m_queued.notify_one();
}

void CNotifyPump::Clear() {
    std::lock_guard lock(m_mutex);
    m_items.clear();
    m_head = 0;
}
