#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "backup/JobFrame.h"
#include "session/BoxFileEntry.h"
#include "session/NotifyRecord.h"
#include "util/ErrorInfo.h"

class CBackupSet;
class CFtpClient;
class CLocalCache;
class CNotifyQueue;
class CRestoreSet;
class INotifyTarget;

// The process-wide cancel flag: set to stop a job, cleared when one starts;
// job bodies poll it between blocks and files.
std::atomic<int>& JobCancelFlag();

// Time the worker gives a notification of in-file progress to be handled.
inline constexpr int kSyncNotifyTimeoutMs = 500;

// Starts, watches and stops the one worker thread that runs long jobs: the
// download of files into the cache (1), backup (2) and restore (3). The
// thread never touches the user interface: it queues a NotifyRecord and
// posts (kind, id) to the session's notification target.
class CFtpWorker : public IJobHost {
public:
    // The body of a download job (the thumbnail job of the file list). It
    // returns 1 on success; on failure it sets the job error code first.
    using DownloadBody = std::function<int(CFtpWorker&)>;

    CFtpWorker() = default;
    ~CFtpWorker() override;
    CFtpWorker(const CFtpWorker&) = delete;
    CFtpWorker& operator=(const CFtpWorker&) = delete;

    int StartDownload(INotifyTarget* target, CFtpClient* client,
                      std::vector<BoxFileEntry>* downloadList, CNotifyQueue* queue,
                      CLocalCache* cache, DownloadBody body);
    int StartBackup(INotifyTarget* target, CFtpClient* client, CBackupSet* set, CNotifyQueue* queue,
                    CLocalCache* cache);
    int StartRestore(INotifyTarget* target, CFtpClient* client, CRestoreSet* set,
                     CNotifyQueue* queue, CLocalCache* cache);

    int IsRunning() const;
    int GetJobKind() const { return m_jobKind; }
    // seconds -1 waits without a limit. Past the limit the client's
    // connections are shut down so that the job returns, then it is joined.
    int Wait(int seconds);
    // Bounded stop: the largest of the control and data time-outs plus 2 s.
    int Stop();
    int StopUnbounded();
    // The limit Stop uses, in seconds.
    int StopLimitSeconds() const;
    // Set when the session replaced the download list of a running job.
    int SetListLock(std::timed_mutex* mutex);
    // Takes the handed list lock (null when none was handed).
    std::timed_mutex* TakeListLock();

    // Where notifications go outside a job (tests, the owner's own records).
    void AttachQueue(CNotifyQueue* queue, INotifyTarget* target);

    // --- for job bodies (IJobHost) ---
    int Notify(int kind, int code, const char* text, int style, const char* firstName,
               const char* secondName, const int* numbersA, const int* numbersB) override;
    int NotifyError(const char* firstName, const char* secondName) override;
    int NotifyFinished(int ok) override;
    int SetJobError(uint32_t code, uint32_t messageId, uint32_t style) override;
    CErrorInfo& JobError() override { return m_jobError; }
    void SetJobErrorCode(int code) override { m_jobErrorCode = code; }
    int JobErrorCode() const override { return m_jobErrorCode; }
    bool IsCancelled() const override;
    int& LogLineCounter() override { return m_counters[0]; }
    int& FilesDoneCounter() override { return m_counters[1]; }

    CFtpClient* Client() const { return m_client; }
    CLocalCache* Cache() const { return m_cache; }
    std::vector<BoxFileEntry>* DownloadList() const { return m_downloadList; }
    int LastId() const { return m_lastId; }

private:
    int Launch(int jobKind, std::function<void()> body);
    void Reset();
    // Refuses while a job runs; otherwise clears the last job and takes the
    // parts every job shares.
    bool BeginJob(INotifyTarget* target, CFtpClient* client, CNotifyQueue* queue,
                  CLocalCache* cache);
    void JoinThread();
    int NextId();

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    CFtpClient* m_client = nullptr;
    INotifyTarget* m_target = nullptr;
    std::atomic<int> m_jobKind{kJobNone};
    std::atomic<std::timed_mutex*> m_listLock{nullptr};
    CNotifyQueue* m_queue = nullptr;
    CLocalCache* m_cache = nullptr;
    CErrorInfo m_jobError;
    int m_lastId = 0;
    std::atomic<int> m_jobErrorCode{0};
    std::vector<BoxFileEntry>* m_downloadList = nullptr;
    CBackupSet* m_backupSet = nullptr;
    CRestoreSet* m_restoreSet = nullptr;
    int m_counters[2] = {0, 0};
};
