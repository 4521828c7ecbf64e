/*
 * Keeps notification records in arrival order and hands them out by id, holding the mutex given to
 * Bind around each access to the list. The public lookups and single removals all go through Find;
 * they differ in whether a kind is asked for, whether the record is handed out and whether it is
 * erased. The mutex belongs to the caller and must outlive the queue's use of it. Bind comes
 * first, before a second thread uses the queue, as it sets the pointer and the limit without a
 * lock.
 */
#include "session/NotifyQueue.h"

#include <chrono>

// Holds the queue mutex for one operation, within the wait limit.
class CNotifyQueue::CLock {
public:
    // A negative limit blocks until the mutex is free; 0 or more gives up after that many
    // milliseconds, so Owned must be asked before the records are touched.
    CLock(std::timed_mutex& mutex, int waitLimitMs) : m_mutex(mutex) {
        if (waitLimitMs < 0) {
            m_mutex.lock();
            m_owned = true;
        } else {
            m_owned = m_mutex.try_lock_for(std::chrono::milliseconds(waitLimitMs));
        }
    }
    ~CLock() {
        if (m_owned) {
            m_mutex.unlock();
        }
    }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
    bool Owned() const { return m_owned; }

private:
    std::timed_mutex& m_mutex;
    bool m_owned = false;
};

int CNotifyQueue::Bind(std::timed_mutex* mutex, int waitLimitMs) {
    m_mutex = mutex;
    m_waitLimitMs = waitLimitMs;
    return mutex != nullptr ? 1 : 0;
}

int CNotifyQueue::Push(const NotifyRecord& record) {
    if (m_mutex == nullptr) {
        return -1;
    }
    CLock lock(*m_mutex, m_waitLimitMs);
    if (!lock.Owned()) {
        return 0;
    }
    m_records.push_back(record);
    return static_cast<int>(m_records.size()) - 1;
}

int CNotifyQueue::Find(int kind, int id, NotifyRecord* out, int remove) {
    if (m_mutex == nullptr) {
        return -1;
    }
    CLock lock(*m_mutex, m_waitLimitMs);
    if (!lock.Owned()) {
        return 0;
    }
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->id != id || (kind != kAnyKind && it->kind != kind)) {
            continue;
        }
        // A record about to be erased is moved from, which spares copying its text; one that stays
        // is copied so that it remains whole.
        if (out != nullptr) {
            *out = remove == 1 ? std::move(*it) : *it;
        }
        if (remove == 1) {
            m_records.erase(it);
        }
        return 1;
    }
    return 0;
}

int CNotifyQueue::Get(int id, NotifyRecord& out, int remove) {
    return Find(kAnyKind, id, &out, remove);
}

int CNotifyQueue::Get(int kind, int id, NotifyRecord& out, int remove) {
    return Find(kind, id, &out, remove);
}

int CNotifyQueue::Remove(int id) {
    return Find(kAnyKind, id, nullptr, 1);
}

int CNotifyQueue::Remove(int kind, int id) {
    return Find(kind, id, nullptr, 1);
}

int CNotifyQueue::ClearJob(uint32_t jobSerial) {
    if (m_mutex == nullptr) {
        return -1;
    }
    CLock lock(*m_mutex, m_waitLimitMs);
    if (!lock.Owned()) {
        return 0;
    }
    std::erase_if(m_records,
                  [jobSerial](const NotifyRecord& r) { return r.jobSerial == jobSerial; });
    return 1;
}

int CNotifyQueue::Clear() {
    if (m_mutex == nullptr) {
        return -1;
    }
    CLock lock(*m_mutex, m_waitLimitMs);
    if (!lock.Owned()) {
        return 0;
    }
    m_records.clear();
    // clear alone would keep the capacity; this asks for the memory back.
    m_records.shrink_to_fit();
    return 1;
}

int CNotifyQueue::Count() {
    if (m_mutex == nullptr) {
        return -1;
    }
    CLock lock(*m_mutex, m_waitLimitMs);
    if (!lock.Owned()) {
        return 0;
    }
    return static_cast<int>(m_records.size());
}

void CNotifyQueue::FreeRecord(NotifyRecord& record) {
    record = NotifyRecord{};
}
