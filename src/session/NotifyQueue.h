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
    [[nodiscard]] int Push(const NotifyRecord& record);
    // remove = 1 takes the record out and hands its text to the caller.
    [[nodiscard]] int Get(int id, NotifyRecord& out, int remove);
    // The same for the record of that kind only: a message handled late
    // never takes a record of another kind that has the same id.
    [[nodiscard]] int Get(int kind, int id, NotifyRecord& out, int remove);
    int Remove(int id);
    int Remove(int kind, int id);
    int Clear();
    // Drops the records of one job, leaving those of any other.
    int ClearJob(uint32_t jobSerial);
    [[nodiscard]] int Count();
    static void FreeRecord(NotifyRecord& record);

private:
    class CLock;
    static constexpr int kAnyKind = 0;
    [[nodiscard]] int Find(int kind, int id, NotifyRecord* out, int remove);
    std::vector<NotifyRecord> m_records;
    std::timed_mutex* m_mutex = nullptr;
    int m_waitLimitMs = kWaitForever;
};
