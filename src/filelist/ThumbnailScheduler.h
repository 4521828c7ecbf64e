#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "cache/LocalCache.h"
#include "session/FtpSession.h"

class CDownloadQueue;
class CFileListModel;
class IFileListHost;
class IJobHost;
struct NotifyRecord;

// Where the thumbnail work of the loaded list stands.
enum class ThumbnailState {
    // Files may be left: a job starts on request and restarts after each
    // file operation.
    kPending,
    // The stop command or a refresh holds the work until Resume or the next
    // load.
    kSuspended,
    // The last job found nothing left; nothing starts until Resume or the
    // next load. It outranks a suspension: both hold every start.
    kAllDone,
};

// Fetches the pictures of the file list's items in the background: builds
// the request list from the model's sorted table, starts, restarts and stops
// the session's download job, runs the job's body on the worker thread and
// puts what the job sends back into the model's items, as it does with the
// PDF documents it opens for drawing and the image information it reads. On
// the user-interface thread except RunJob.
class CThumbnailScheduler {
public:
    CThumbnailScheduler(CFileListModel& files, IFileListHost& host);
    CThumbnailScheduler(const CThumbnailScheduler&) = delete;
    CThumbnailScheduler& operator=(const CThumbnailScheduler&) = delete;

    // Installs the job's body in the session.
    void Attach(CFtpSession& session);
    // Stops a running thumbnail job and removes the body.
    void Detach();

    // Requests every new JPEG and TIFF item (PDF ones too while PDF is
    // available) in sorted order from fromId's position round to the one
    // before it, and hands the list to the session, which starts a job or
    // gives it to the running one. Nothing happens while all is done or
    // with nothing to request (both 1); 0 without a body or a session, or
    // when the session fails.
    [[nodiscard]] int StartJob(int fromId);
    // StartJob from the last start id, unless stopped by the user, all done
    // or suspended.
    int RestartJob();
    // Only the thumbnail job: a backup or restore is stopped by its own
    // window, never by a refresh of the list.
    int StopJob();
    // The person turned thumbnails off: no restart until the next StartJob.
    int StopJobByUser();
    int Suspend();
    // The list is loaded anew or resumed: work may be left again.
    void Resume() { m_state = ThumbnailState::kPending; }
    // Another job has the worker until its end has been handled: a download
    // job started meanwhile would wait for it and drop its end.
    void Hold(bool on) { m_held = on; }
    // The table was cleared: the remembered start id is gone with it.
    void ForgetStart() { m_jobStartId = -1; }
    // The job's body; without one StartJob starts nothing, because the
    // session would only fail the job.
    int SetDownloadBody(CFtpSession::DownloadBody body);
    // The thumbnail job, on the worker thread: works with the session's
    // client and the cache settings of the StartJob that started it.
    [[nodiscard]] int RunJob(IJobHost& host, CDownloadQueue& queue);

    // Opens a PDF item's document for drawing (only while PDF is available)
    // within the size limit: a limit of 0 refuses every file, a positive
    // one files of more bytes per page, a negative one none. The item's
    // old picture goes in any case.
    [[nodiscard]] int OpenPdfForDisplay(int id);
    // Page count and full size of an item's file, read from its cached
    // copy; nothing is done for an item that has its picture.
    [[nodiscard]] int ReadImageInfo(int id);

    // The job's news of a file (1211, 1225) or its error (1224): 1 when
    // the record was taken.
    [[nodiscard]] int OnNotification(int kind, int id);
    // The end of the thumbnail job with its result code.
    void JobEnded(int code);

    ThumbnailState State() const { return m_state; }
    int IsAllDone() const { return m_state == ThumbnailState::kAllDone ? 1 : 0; }
    int IsSuspended() const { return m_state == ThumbnailState::kSuspended ? 1 : 0; }
    int IsStoppedByUser() const { return m_stoppedByUser ? 1 : 0; }
    int JobStartId() const { return m_jobStartId; }

private:
    bool JobRunning() const;
    std::vector<DownloadRequest> Requests(int fromId) const;
    // The item a record names: its id when that item still has the name,
    // else (the table was loaded anew, or no id came) by name; -1 when gone.
    int ItemOf(const NotifyRecord& record) const;
    void FileDone(NotifyRecord& record);
    void FileFailed(const NotifyRecord& record);
    void JobFailed(const NotifyRecord& record);

    CFileListModel& m_files;
    IFileListHost& m_host;
    CFtpSession* m_session = nullptr;
    ThumbnailState m_state = ThumbnailState::kPending;
    // Set until the first job starts, so no job is restarted before it.
    bool m_stoppedByUser = true;
    bool m_held = false;
    int m_jobStartId = -1;
    bool m_hasDownloadBody = false;
    // The cache settings the next job starts with: the job keeps its own
    // copy, since the model's change on every connect.
    std::mutex m_jobCacheMutex;
    CLocalCache m_jobCache;
};
