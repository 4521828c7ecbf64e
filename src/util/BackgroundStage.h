#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs one task at a time on a thread of its own, so that the caller gets
// the next piece of work ready while the last one runs (a block is hashed
// and written while the next one is received). Start waits for the task
// before it, so at most one runs and tasks run in order; what a task
// touches is the caller's again once Wait (or the next Start) returned.
// Without a thread (none could be started) a task runs in the caller.
// Used by one caller thread at a time.
class CBackgroundStage {
public:
    CBackgroundStage() = default;
    // Waits for the running task and joins the thread.
    ~CBackgroundStage();
    CBackgroundStage(const CBackgroundStage&) = delete;
    CBackgroundStage& operator=(const CBackgroundStage&) = delete;

    // Waits for the task started before, then starts this one.
    void Start(std::function<void()> task);
    // Waits until the task started last has ended.
    void Wait();

private:
    [[nodiscard]] bool StartThread();
    void Run();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<void()> m_task; // set while a task waits or runs
    bool m_stop = false;
    bool m_threadFailed = false;
    std::thread m_thread;
};
