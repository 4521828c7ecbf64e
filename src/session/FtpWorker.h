#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "session/JobHost.h"
#include "session/NotifyRecord.h"
#include "util/ErrorInfo.h"

class CFtpClient;
class CNotifyQueue;
class INotifyTarget;

// The process-wide cancel flag: set to stop a job, cleared when one starts;
// job bodies poll it between blocks and files.
std::atomic<int>& JobCancelFlag();
// Set by the user interface while it asks whether to cancel the job; the
// job waits at its next cancel point until it is cleared or the job is
// cancelled. Cleared when a job starts.
std::atomic<int>& JobPauseFlag();
// 1 while the job waits on the pause flag.
std::atomic<int>& JobPausedNow();

// Time the worker gives a notification of in-file progress to be handled.
inline constexpr int kSyncNotifyTimeoutMs = 500;

// Starts, watches and stops the one worker thread that runs long jobs: the
// download of files into the cache (1), backup (2) and restore (3). It runs
// whatever body it is given and knows none of them. The thread never touches
// the user interface: it queues a NotifyRecord and posts (kind, id) to the
// session's notification target.
class CFtpWorker : public IJobHost {
public:
    // A job body: runs on the worker thread and returns 1 on success; on
    // failure it sets the job error code first. The worker then posts the
    // end of the job.
    using JobBody = std::function<int(IJobHost&)>;

    CFtpWorker() = default;
    ~CFtpWorker() override;
    CFtpWorker(const CFtpWorker&) = delete;
    CFtpWorker& operator=(const CFtpWorker&) = delete;

    // kind 1 download, 2 backup, 3 restore. A running job: (1001, 2006,
    // 0x30); a thread that cannot be made: (1002, 2006, 0x30).
    [[nodiscard]] int StartJob(int kind, INotifyTarget* target, CFtpClient* client,
                               CNotifyQueue* queue, JobBody body);

    int IsRunning() const;
    int GetJobKind() const { return m_jobKind; }
    // Numbers the jobs of this worker; every record carries its job's.
    uint32_t JobSerial() const { return m_jobSerial; }
    // True on the worker thread itself.
    bool IsWorkerThread() const;
    // seconds -1 waits without a limit. Past the limit the client's
    // connections are shut down so that the job returns, then it is joined.
    int Wait(int seconds);
    // Bounded stop: sets the cancel flag and cancels the client's waits, so
    // a job blocked on the printer returns at once; the wait is bounded by
    // the largest of the control and data time-outs plus 2 s all the same.
    int Stop();
    int StopUnbounded();
    // The limit Stop uses, in seconds.
    int StopLimitSeconds() const;

    // Where notifications go outside a job (tests, the owner's own records).
    void AttachQueue(CNotifyQueue* queue, INotifyTarget* target);

    // --- for job bodies (IJobHost) ---
    int Notify(int kind, int code, const char* text, int style, const char* firstName,
               const char* secondName, const int* numbersA, const int* numbersB,
               NotifyPayload payload = nullptr) override;
    int NotifyError(const char* firstName, const char* secondName) override;
    int NotifyFinished(int ok) override;
    int SetJobError(uint32_t code, uint32_t messageId, uint32_t style) override;
    CErrorInfo& JobError() override { return m_jobError; }
    void SetJobErrorCode(int code) override { m_jobErrorCode = code; }
    int JobErrorCode() const override { return m_jobErrorCode; }
    bool IsCancelled() const override;
    void WaitWhilePaused() const override;
    void SetJobWarnings(int count) override { m_jobWarnings = count; }
    int& LogLineCounter() override { return m_counters[0]; }
    int& FilesDoneCounter() override { return m_counters[1]; }

    CFtpClient* Client() const { return m_client; }
    int LastId() const { return m_lastId; }

private:
    void Reset();
    void JoinThread();
    void CancelJob();
    // Once the job has ended the client waits normally again.
    void ResumeClient();
    [[nodiscard]] int NextId();

    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};
    std::atomic<bool> m_running{false};
    CFtpClient* m_client = nullptr;
    INotifyTarget* m_target = nullptr;
    std::atomic<int> m_jobKind{kJobNone};
    CNotifyQueue* m_queue = nullptr;
    CErrorInfo m_jobError;
    // Ids keep counting across jobs so that a late message of one job never
    // finds a record of the next.
    int m_lastId = 0;
    uint32_t m_jobSerial = 0;
    std::atomic<int> m_jobErrorCode{0};
    int m_jobWarnings = 0;
    int m_counters[2] = {0, 0};
};
