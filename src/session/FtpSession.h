#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/PrinterEntry.h"
#include "ftp/BoxFileEntry.h"
#include "ftp/FtpClient.h"
#include "session/DownloadQueue.h"
#include "session/FtpWorker.h"
#include "session/NotifyQueue.h"
#include "session/NotifyRecord.h"

class CFileFetch;
class CInteractiveWait;
class CLocalCache;
class IJobView;
class INotifyTarget;
struct BoxLogin;

// The one object through which the program works with the printer. It owns
// the FTP client, the worker that runs long jobs and the queue of the
// worker's notifications. Interactive operations (Login, CheckConnection,
// GetBoxList, GetFileList, RenameFile, DeleteFile, DownloadToCache,
// DownloadToFile, FetchFile) run on the thread that owns the session; their
// waits keep the job view's wait window alive after about a second and take
// its Cancel (see CInteractiveWait).
// Interactive work is refused while a job runs, because the client belongs
// to the job then. The session knows no job by name: a front end hands it a
// body, and for a job that needs one, a finish step.
class CFtpSession {
public:
    // (kind, id, 0) -> 1 when the callback has taken the record over.
    using NotifyCallback = std::function<int(int kind, int id, int reserved)>;
    // The body of the download job (the thumbnail job of the file list): it
    // takes requests from the queue until none is left.
    using DownloadBody = std::function<int(IJobHost& host, CDownloadQueue& queue)>;
    // Runs on the owner thread when the job that installed it has ended,
    // after its windows closed and before the end reaches the callback.
    using FinishStep =
        std::function<void(const NotifyRecord& finished, IJobHost& host, IJobView* view)>;

    CFtpSession();
    ~CFtpSession();
    CFtpSession(const CFtpSession&) = delete;
    CFtpSession& operator=(const CFtpSession&) = delete;

    // Binds the notification target (the session's receiver on the owner
    // thread), creates the worker and binds the queue. No target:
    // (501, 2006, 0x30).
    [[nodiscard]] int Create(INotifyTarget* target);
    void SetJobView(IJobView* view) { m_view = view; }
    IJobView* GetJobView() const { return m_view; }

    int SetCacheSettings(const CLocalCache* cache);
    // which: 0 connect, 1 control send, 2 control receive, 3 data send,
    // 4 data receive.
    int SetTimeout(int which, int seconds);
    int SetTrace(int on);
    int SetPauseMs(int ms);
    // The device-type name Login compares with (MFP.Device.Type).
    int SetDeviceType(const std::string& name);
    int SetNotifyCallback(NotifyCallback callback);
    // The body of the download job, supplied by the file list.
    int SetDownloadBody(DownloadBody body);

    [[nodiscard]] int Login(const PrinterEntry& printer, const BoxLogin& login);
    int Logout();
    int IsLoggedIn() const { return m_loggedIn; }
    // Whether the last interactive operation that failed was cancelled by
    // the person: its error says so, and there is nothing to show. A cancel
    // while logged in drops the control connection; the next command logs
    // in again.
    bool LastCancelled() const { return m_cancelled; }
    // The box of the last successful Login; empty while logged out.
    const std::string& LoggedInBox() const { return m_box; }
    // The printer of the last successful Login; all zero while logged out.
    const PrinterEntry& LoggedInPrinter() const { return m_printer; }
    // What that printer answered to SITE SYSNAME: the name and the text
    // after its colon; empty while logged out.
    const std::string& LoggedInSystemName() const { return m_systemName; }
    const std::string& LoggedInSystemDetail() const { return m_systemDetail; }
    // Runs on the owner thread whenever Login or Logout has changed the
    // logged-in state, so that a window title and command states follow
    // the session and not the dialog or job that changed it.
    void SetLoginWatch(std::function<void()> watch) { m_loginWatch = std::move(watch); }
    [[nodiscard]] int CheckConnection();
    [[nodiscard]] int GetBoxList(int& count, std::vector<std::string>& names);
    [[nodiscard]] int GetFileList(int& count, std::vector<BoxFileEntry>& entries);
    // What the last GetBoxList or GetFileList that succeeded could not take
    // in: the lines of the listing that could not be read (all counted, the
    // first of them with their text) and whether its data connection failed
    // before the end although the printer confirmed the list. leftOut names
    // the files of a file list that GetFileList did not take (no type the
    // list shows, or a name too long); they are no gap of the listing.
    struct ListingGaps {
        int unreadable = 0;
        std::vector<FtpListProblem> problems;
        bool incomplete = false;
        std::vector<std::string> leftOut;
        bool Any() const { return unreadable > 0 || incomplete; }
    };
    const ListingGaps& LastListingGaps() const { return m_listingGaps; }
    // Why a name of ListingGaps::leftOut is no box document, as a phrase.
    static const char* LeftOutReason(const std::string& name);
    [[nodiscard]] int RenameFile(const char* newName, const char* oldName);
    int DeleteFile(const char* name);
    [[nodiscard]] int DownloadToCache(const BoxFileEntry& entry, int& cancelled);
    // The transfer of DownloadToCache into any local path. The bytes go to a
    // new file beside path that replaces it only when the transfer ended
    // well (flushed first when durable) and gets the entry's time; on
    // failure or cancel path is left as it was. The job view's fetch window
    // appears and takes a cancel even while the printer sends nothing; a
    // cancel during such a wait drops the control connection, and the next
    // command logs in again.
    //
    // With outcome given, a transfer whose byte count differs from the
    // listed size (short, longer, or stopped at the overrun bound) never
    // replaces an existing path: the bytes are kept only when nothing has
    // that name, and the result is still 1; outcome tells what was kept.
    struct SizeOutcome {
        int64_t received = 0;
        bool sizeDiffers = false;
        bool kept = false; // the bytes took path's name
    };
    [[nodiscard]] int DownloadToFile(const BoxFileEntry& entry, const std::string& path,
                                     int& cancelled, bool durable = true,
                                     SizeOutcome* outcome = nullptr);
    // A download of entry into path by the caller's own policy (the folder
    // sync), through every step of fetch: 1 when it kept the bytes as its
    // policy says, 0 when it failed (fetch's result tells why; the client's
    // error stays the client's), -1 when the session takes no interactive
    // work now (the pending message tells why).
    [[nodiscard]] int FetchFile(const BoxFileEntry& entry, const std::string& path,
                                CFileFetch& fetch);
    // With a download job running the list replaces what it has not fetched
    // yet (a list handed in while it ends gets a new job).
    [[nodiscard]] int StartDownloadJob(const std::vector<DownloadRequest>& requests);
    // Starts a backup (2), restore (3) or searchable-PDF (4) job body after
    // the common checks; finish may be empty.
    [[nodiscard]] int StartJob(int kind, CFtpWorker::JobBody body, FinishStep finish);
    int IsJobRunning() const;
    int StopJob();
    int NeedsRelogin() const { return m_relogin; }
    // Whether an error code says the printer wants a new log-in (its reply
    // 852 rows).
    [[nodiscard]] static bool IsReloginCode(uint32_t code);
    [[nodiscard]] int QueryStopJob(int force);

    // Notification records.
    [[nodiscard]] int GetRecord(int kind, int id, NotifyRecord& out, int remove);
    [[nodiscard]] int GetRecord(int id, NotifyRecord& out, int remove);
    int RemoveRecord(int id);
    static void FreeRecord(NotifyRecord& record) { CNotifyQueue::FreeRecord(record); }

    // The handler of message 2001: runs on the owner thread for every
    // notification the target received.
    void HandleNotify(int kind, int id);

    // Encodes a password for PASS through the Cifra library. False for a
    // null password or when the library refuses.
    [[nodiscard]] static bool EncodePassword(const char* password, std::string& out);

    CFtpClient& Client() { return m_client; }
    CFtpWorker& Worker() { return *m_worker; }
    CNotifyQueue& Queue() { return m_queue; }
    CLocalCache* Cache() { return m_cache.get(); }
    std::timed_mutex& ListMutex() { return m_downloads.Mutex(); }
    CDownloadQueue& Downloads() { return m_downloads; }

private:
    int CheckInteractive() const;
    // Lists the current directory (kind 1 boxes, 0 files) and keeps what
    // the listing could not take in; 0 with the failure reported.
    [[nodiscard]] int ListDirectory(int kind);
    uint32_t ReportClientError();
    // The failure of an operation whose wait may have been cancelled: a
    // cancel drops the control connection and records the cancel, anything
    // else reports the client's error.
    void ReportWaitFailure(const CInteractiveWait& wait);
    void HandleProgressOpen(const NotifyRecord& record, int mode, uint32_t titleId);
    void HandleFileStart(const NotifyRecord& record, uint32_t formatId);
    void HandleFinished(int id);
    // The searchable-PDF job's course, in its progress window.
    void HandleOcrNotify(int kind, int id);
    void HandleJobError(int id);
    void PassToCallback(int kind, int id);
    void CloseJobWindows();

    std::unique_ptr<CFtpWorker> m_worker;
    CFtpClient m_client;
    CNotifyQueue m_queue;
    std::timed_mutex m_queueMutex;
    int m_loggedIn = 0;
    PrinterEntry m_printer{};
    std::string m_systemName;
    std::string m_systemDetail;
    std::string m_box;
    mutable bool m_cancelled = false;
    std::function<void()> m_loginWatch;
    std::unique_ptr<CLocalCache> m_cache;
    CDownloadQueue m_downloads;
    int m_relogin = 0;
    IJobView* m_view = nullptr;
    INotifyTarget* m_target = nullptr;
    NotifyCallback m_callback;
    DownloadBody m_downloadBody;
    FinishStep m_finishStep;
    uint32_t m_finishSerial = 0;
    std::string m_deviceType;
    ListingGaps m_listingGaps;
};

// Resource texts of message formats with one "%s": the first "%s" takes the
// argument and "%%" becomes "%"; nothing else in the text is interpreted.
std::string FormatMessageWith(const std::string& format, const std::string& argument);
