/*
 * Guards one list and two flags with a single mutex: m_served says whether a job still takes
 * requests, m_replaced whether a list came that the job has not noticed.
 */
#include "session/DownloadQueue.h"

void CDownloadQueue::Open(const std::vector<DownloadRequest>& requests) {
    std::lock_guard lock(m_mutex);
    m_items.assign(requests.begin(), requests.end());
    m_served = true;
    m_replaced = false;
}

int CDownloadQueue::Replace(const std::vector<DownloadRequest>& requests) {
    std::lock_guard lock(m_mutex);
    if (!m_served) {
        return 0;
    }
    m_items.assign(requests.begin(), requests.end());
    m_replaced = true;
    return 1;
}

bool CDownloadQueue::TakeNext(DownloadRequest& out) {
    std::lock_guard lock(m_mutex);
    if (m_items.empty()) {
        // Cleared under the lock that found the list empty, so a Replace either comes before and
        // is served, or comes after and gets 0.
        m_served = false;
        return false;
    }
    out = m_items.front();
    m_items.pop_front();
    return true;
}

bool CDownloadQueue::TakeReplaced() {
    std::lock_guard lock(m_mutex);
    const bool replaced = m_replaced;
    m_replaced = false;
    return replaced;
}

bool CDownloadQueue::TakeAll(std::vector<DownloadRequest>& out) {
    std::lock_guard lock(m_mutex);
    // An empty list from Replace still counts: the job gets true with no requests.
    if (m_items.empty() && !m_replaced) {
        out.clear();
        m_served = false;
        return false;
    }
    out.assign(m_items.begin(), m_items.end());
    m_items.clear();
    m_replaced = false;
    return true;
}

bool CDownloadQueue::HasNewList() const {
    std::lock_guard lock(m_mutex);
    return m_replaced;
}

void CDownloadQueue::Close() {
    std::lock_guard lock(m_mutex);
    // Waiting requests stay and are still counted until Open or Clear.
    m_served = false;
}

void CDownloadQueue::Clear() {
    std::lock_guard lock(m_mutex);
    m_items.clear();
    m_served = false;
    m_replaced = false;
}

std::size_t CDownloadQueue::Count() const {
    std::lock_guard lock(m_mutex);
    return m_items.size();
}
