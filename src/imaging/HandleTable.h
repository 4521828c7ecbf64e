#pragma once

#include <climits>
#include <map>
#include <memory>
#include <mutex>

// Process-wide integer handles for reader objects: 1, 2, 3, ...; 0 and -1
// are never handed out, so either can stand for a failed open. A closed or
// unknown handle finds nothing. The threads that use different handles
// never wait on each other for longer than a map lookup.
template <class T> class CHandleTable {
public:
    [[nodiscard]] int Add(std::shared_ptr<T> item) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (;;) {
            const int handle = m_next;
            m_next = m_next == INT_MAX ? 1 : m_next + 1;
            if (m_items.find(handle) == m_items.end()) {
                m_items.emplace(handle, std::move(item));
                return handle;
            }
        }
    }

    std::shared_ptr<T> Find(int handle) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_items.find(handle);
        return it == m_items.end() ? nullptr : it->second;
    }

    bool Remove(int handle) {
        std::shared_ptr<T> item;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_items.find(handle);
            if (it == m_items.end()) {
                return false;
            }
            item = std::move(it->second);
            m_items.erase(it);
        }
        return true; // the object goes once no running call holds it
    }

private:
    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<T>> m_items;
    int m_next = 1;
};
