#pragma once

#include <mutex>
#include <vector>

#include "session/NotifyRecord.h"

// The records a worker job has sent and the owner thread has not yet taken.
// Every operation takes the bound mutex first and gives up (0) when it cannot
// get it within the wait limit; with no mutex bound it returns -1.
class CNotifyQueue {
public:
    static constexpr int kWaitForever = -1;

    // waitLimitMs < 0 waits without a limit.
    int Bind(std::timed_mutex* mutex, int waitLimitMs);
    // Returns the slot index of the new record.
    int Push(const NotifyRecord& record);
    // remove = 1 takes the record out and hands its text to the caller.
    int Get(int id, NotifyRecord& out, int remove);
    int Remove(int id);
    int Clear();
    int Count();
    static void FreeRecord(NotifyRecord& record);

private:
    class CLock;
    std::vector<NotifyRecord> m_records;
    std::timed_mutex* m_mutex = nullptr;
    int m_waitLimitMs = kWaitForever;
};
