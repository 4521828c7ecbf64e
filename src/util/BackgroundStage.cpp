#include "util/BackgroundStage.h"

#include <system_error>
#include <utility>

CBackgroundStage::~CBackgroundStage() {
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return !m_task; });
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool CBackgroundStage::StartThread() {
    if (m_thread.joinable()) {
        return true;
    }
    if (m_threadFailed) {
        return false;
    }
    try {
        m_thread = std::thread(&CBackgroundStage::Run, this);
    } catch (const std::system_error&) {
        m_threadFailed = true;
        return false;
    }
    return true;
}

void CBackgroundStage::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_task; });
        if (m_stop) {
            return;
        }
        // Run unlocked; the task stays set until it has ended, which is
        // what Wait waits for.
        const std::function<void()>& task = m_task;
        lock.unlock();
        task();
        lock.lock();
        m_task = nullptr;
        m_changed.notify_all();
    }
}

void CBackgroundStage::Start(std::function<void()> task) {
    if (!task) {
        return;
    }
    if (!StartThread()) {
        task();
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return !m_task; });
        m_task = std::move(task);
    }
    m_changed.notify_all();
}

void CBackgroundStage::Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return !m_task; });
}
