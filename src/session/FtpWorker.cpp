/*
 * Runs one job body at a time on its own thread and carries its news to the owner thread. StartJob
 * joins the previous thread, resets the per-job state and launches the body, which gets this
 * object as its IJobHost. Each piece of news is queued as a record, and then its kind and id go to
 * the target. Cancel and pause travel the other way, through process-wide atomic flags that all
 * workers share.
 */
#include "session/FtpWorker.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "ftp/FtpClient.h"
#include "session/NotifyQueue.h"
#include "session/NotifyTarget.h"
#include "util/MessageReport.h"

namespace {

constexpr uint32_t kJobRunningCode = 1001;
constexpr uint32_t kThreadFailedCode = 1002;
// A job whose memory ran out ends with this code instead of ending the
// process.
constexpr uint32_t kOutOfMemoryCode = 1003;
constexpr int kStopGraceSeconds = 2;

// strncpy writes no terminator when the source fills the limit, so the last byte is set by hand. A
// longer name is cut: the 9-byte secondName keeps 8 characters, the 31-byte firstName 30.
template <std::size_t N> void CopyName(char (&out)[N], const char* in) {
    std::strncpy(out, in, N - 1);
    out[N - 1] = '\0';
}

bool IsSentSynchronously(int kind) {
    return kind == kNotifyBackupChunk || kind == kNotifyRestoreChunk;
}

} // namespace

std::atomic<int>& JobCancelFlag() {
    static std::atomic<int> flag{0};
    return flag;
}

std::atomic<int>& JobPauseFlag() {
    static std::atomic<int> flag{0};
    return flag;
}

std::atomic<int>& JobPausedNow() {
    static std::atomic<int> flag{0};
    return flag;
}

// A finished job leaves its thread joinable until someone joins it, and destroying a joinable
// std::thread ends the process.
CFtpWorker::~CFtpWorker() {
    if (m_thread.joinable()) {
        Stop();
    }
}

void CFtpWorker::Reset() {
    // The old thread may still use the fields cleared below, so it is joined first.
    JoinThread();
    m_client = nullptr;
    m_target = nullptr;
    m_queue = nullptr;
    m_jobKind = kJobNone;
    m_counters[0] = m_counters[1] = 0;
    m_jobError.Clear();
    m_jobErrorCode = 0;
    m_jobWarnings = 0;
    JobCancelFlag() = 0;
    JobPauseFlag() = 0;
}

void CFtpWorker::JoinThread() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // The system may reuse an id after the join, so a stale one could make IsWorkerThread true on
    // an unrelated thread.
    m_threadId = std::thread::id();
}

bool CFtpWorker::IsWorkerThread() const {
    return m_threadId.load() == std::this_thread::get_id();
}

int CFtpWorker::StartJob(int kind, INotifyTarget* target, CFtpClient* client, CNotifyQueue* queue,
                         JobBody body) {
    if (IsRunning()) {
        SetMessageId(kJobRunningCode, kGeneralMessage, kStyleExclamation);
        return 0;
    }
    Reset();
    if (!body) {
        return 0;
    }
    m_target = target;
    m_client = client;
    if (m_client != nullptr) {
        // A cancel of an earlier job must not end the waits of this one.
        m_client->ResumeIo();
    }
    m_queue = queue;
    m_jobKind = kind;
    ++m_jobSerial;
    // Raised before the thread exists: a very short job could otherwise clear it first and leave
    // the worker marked as running for good.
    m_running = true;
    try {
        m_thread = std::thread([this, body = std::move(body)] {
            m_threadId = std::this_thread::get_id();
            int result = 0;
            // An exception that leaves a thread function ends the process, so a body has to handle
            // every kind but bad_alloc itself.
            try {
                result = body(*this);
            } catch (const std::bad_alloc&) {
                SetJobError(kOutOfMemoryCode, kGeneralMessage, kStyleExclamation);
                NotifyError(nullptr, nullptr);
                result = 0;
            }
            // Only a result of exactly 1 is success. The end record goes out before m_running
            // falls, so once IsRunning gives 0 nothing more comes from this job.
            NotifyFinished(result == 1 ? 1 : 0);
            m_running = false;
        });
    } catch (const std::exception&) {
        m_running = false;
        m_jobKind = kJobNone;
        SetMessageId(kThreadFailedCode, kGeneralMessage, kStyleExclamation);
        return 0;
    }
    return 1;
}

int CFtpWorker::IsRunning() const {
    return m_running ? 1 : 0;
}

int CFtpWorker::Wait(int seconds) {
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::seconds(seconds);
    while (IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (seconds >= 0 && std::chrono::steady_clock::now() - start > limit) {
            // A thread is never killed: closing its connections makes every
            // blocked transfer return, and the job then ends on its own.
            if (m_client != nullptr) {
                m_client->AbortIo();
            }
            break;
        }
    }
    JoinThread();
    return 1;
}

int CFtpWorker::StopLimitSeconds() const {
    if (m_client == nullptr) {
        return kStopGraceSeconds;
    }
    const int largest = std::max({m_client->GetCtrlTimeout(0), m_client->GetCtrlTimeout(1),
                                  m_client->GetDataTimeout(0), m_client->GetDataTimeout(1)});
    // With time-outs of 10, 10, 30 and 20 s the limit is 32 s; if all are negative it is 2 s.
    return std::max(largest, 0) + kStopGraceSeconds;
}

void CFtpWorker::CancelJob() {
    // The flag is set before the waits are cancelled, so a body that wakes from one already sees
    // the cancel.
    JobCancelFlag() = 1;
    if (m_client != nullptr) {
        // A job blocked in a wait for the printer returns at once.
        m_client->CancelIo();
    }
}

void CFtpWorker::ResumeClient() {
    if (m_client != nullptr && !IsRunning()) {
        m_client->ResumeIo();
    }
}

int CFtpWorker::Stop() {
    CancelJob();
    if (m_client != nullptr) {
        AllowRetry(0);
        Wait(StopLimitSeconds());
        AllowRetry(1);
    } else {
        Wait(-1);
    }
    JoinThread();
    ResumeClient();
    return 1;
}

int CFtpWorker::StopUnbounded() {
    CancelJob();
    Wait(-1);
    ResumeClient();
    return 1;
}

void CFtpWorker::AttachQueue(CNotifyQueue* queue, INotifyTarget* target) {
    m_queue = queue;
    m_target = target;
}

bool CFtpWorker::IsCancelled() const {
    return JobCancelFlag() != 0;
}

void CFtpWorker::WaitWhilePaused() const {
    constexpr auto kPoll = std::chrono::milliseconds(20);
    if (JobPauseFlag() == 0 || JobCancelFlag() != 0)
        return;
    JobPausedNow() = 1;
    // A cancel ends the pause too, so a stop does not hang on an unanswered question.
    while (JobPauseFlag() != 0 && JobCancelFlag() == 0)
        std::this_thread::sleep_for(kPoll);
    JobPausedNow() = 0;
}

int CFtpWorker::NextId() {
    // Ids run from 1 to 20000 and then start at 1 again, so 0 is never given out.
    m_lastId = m_lastId >= kNotifyIdLimit ? 1 : m_lastId + 1;
    return m_lastId;
}

int CFtpWorker::Notify(int kind, int code, const char* text, int style, const char* firstName,
                       const char* secondName, const int* numbersA, const int* numbersB,
                       NotifyPayload payload) {
    if (m_queue == nullptr) {
        return 0;
    }
    try {
        NotifyRecord record;
        if (text != nullptr) {
            record.text = text;
            record.present |= kHasText;
        }
        if (firstName != nullptr) {
            CopyName(record.firstName, firstName);
            record.present |= kHasFirstName;
        }
        if (secondName != nullptr) {
            CopyName(record.secondName, secondName);
            record.present |= kHasSecondName;
        }
        if (numbersA != nullptr) {
            std::copy(numbersA, numbersA + 4, record.numbersA);
            record.present |= kHasNumbersA;
        }
        if (numbersB != nullptr) {
            std::copy(numbersB, numbersB + 4, record.numbersB);
            record.present |= kHasNumbersB;
        }
        record.id = NextId();
        record.kind = kind;
        record.code = code;
        record.style = style;
        record.jobKind = m_jobKind;
        record.jobSerial = m_jobSerial;
        record.payload = std::move(payload);
        // The record has to be in the queue before the target hears its id, or the handler could
        // look for it too early.
        if (m_queue->Push(record) < 0) {
            return 0;
        }
        if (m_target != nullptr) {
            if (IsSentSynchronously(kind)) {
                m_target->Send(kind, record.id, kSyncNotifyTimeoutMs);
            } else {
                m_target->Post(kind, record.id);
            }
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CFtpWorker::NotifyFinished(int ok) {
    int code = 0;
    if (ok == 0) {
        // A failure without a code, as when a body just returns 0, is reported as 1020, since 0
        // means success to the reader.
        code = m_jobErrorCode != 0 ? m_jobErrorCode.load() : kJobFailedCode;
    }
    const int warnings[4] = {m_jobWarnings, 0, 0, 0};
    return Notify(kNotifyFinished, code, nullptr, 0, nullptr, nullptr, nullptr,
                  m_jobWarnings > 0 ? warnings : nullptr);
}

int CFtpWorker::NotifyError(const char* firstName, const char* secondName) {
    // NotifyFinished reads this copy, so an error set with SetJobError alone does not show in the
    // end code.
    m_jobErrorCode = static_cast<int>(m_jobError.Code());
    return Notify(kNotifyError, static_cast<int>(m_jobError.Code()), m_jobError.Text().c_str(),
                  static_cast<int>(m_jobError.Style()), firstName, secondName, nullptr, nullptr);
}

int CFtpWorker::SetJobError(uint32_t code, uint32_t messageId, uint32_t style) {
    m_jobError.Set(code, LoadText(messageId).c_str(), style);
    return 1;
}
