#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "util/ErrorInfo.h"

// A binary payload a job hands to the owner thread with a notification (the
// thumbnail job's bitmap).
using NotifyPayload = std::shared_ptr<std::vector<uint8_t>>;

// What a job body needs from the worker that runs it: the notifications to
// the owner thread, the job error and the cancel flag.
class IJobHost {
public:
    virtual ~IJobHost() = default;
    // Any pointer may be null; numbers point to 4 ints.
    virtual int Notify(int kind, int code, const char* text, int style, const char* firstName,
                       const char* secondName, const int* numbersA, const int* numbersB,
                       NotifyPayload payload = nullptr) = 0;

    // Typed forms of Notify, one for each kind of notification a job sends:
    // each fills the fields its reader looks at and leaves the rest out. A
    // notification that cannot be queued is lost; the job goes on.

    // A step of the job's course that carries nothing: kNotifyWaitOpen,
    // kNotifyWaitClose, kNotifyBackupDone, kNotifyRestoreDone.
    void NotifyStep(int kind);
    // A backup or restore begins (kNotifyBackupStart, kNotifyRestoreStart):
    // its number of files, as numbers A[0].
    void NotifyStart(int kind, int fileCount);
    // A file of a backup or restore begins (kNotifyBackupFile,
    // kNotifyRestoreFile): its position text and its box as the two names,
    // the low 32 bits of its size as A[2].
    void NotifyFile(int kind, const char* position, const char* box, int sizeLow);
    // A file of a backup or restore is done (kNotifyBackupFileDone,
    // kNotifyRestoreFileDone): the files done so far, as A[1].
    void NotifyFileDone(int kind, int filesDone);
    // Progress within a file (kNotifyBackupChunk, kNotifyRestoreChunk): the
    // low 32 bits of the bytes moved so far, as A[3].
    void NotifyChunk(int kind, int bytesLow);
    // The thumbnail job passes over a document (kNotifyDownloadSkip): the
    // reason's code, text (null for none) and style. These three carry the
    // item id of the document's request, when it has one (0 or more), as
    // numbers A[kItemIdNumber].
    void NotifySkipped(const char* name, int code, const char* text, int style, int itemId = -1);
    // The thumbnail job is done with a document (kNotifyDownloadFile) and
    // has no picture of it ...
    void NotifyDownloaded(const char* name, int itemId = -1);
    // ... or has one: its page count, width and height as numbers B[0..2],
    // the bitmap as the payload.
    void NotifyThumbnail(const char* name, int pageCount, int width, int height,
                         NotifyPayload picture, int itemId = -1);

    // Posts the job error with up to two names; its code becomes the job
    // error code.
    virtual int NotifyError(const char* firstName, const char* secondName) = 0;
    // Posts the end of the job: 0 when ok, else the job error code.
    virtual int NotifyFinished(int ok) = 0;
    virtual int SetJobError(uint32_t code, uint32_t messageId, uint32_t style) = 0;
    virtual CErrorInfo& JobError() = 0;
    virtual void SetJobErrorCode(int code) = 0;
    virtual int JobErrorCode() const = 0;
    virtual bool IsCancelled() const = 0;
    // While the person is asked whether to cancel, the job waits here (at
    // its cancel points) so that nothing more reaches the printer; it
    // returns at once when the job is cancelled.
    virtual void WaitWhilePaused() const {}
    // Things a job that ends well still has to tell (files that differ from
    // the listing): carried as numbers B[0] of the end record.
    virtual void SetJobWarnings(int count) = 0;
    // The job's log line counter (the number of the last line written) and
    // files-done counter; both 0 when a job starts.
    virtual int& LogLineCounter() = 0;
    virtual int& FilesDoneCounter() = 0;
};

// Code sent with the end of a job that was cancelled by the person.
inline constexpr int kJobCancelledCode = 1022;
// Code for a failed job whose failing step left no code of its own.
inline constexpr int kJobFailedCode = 1020;
