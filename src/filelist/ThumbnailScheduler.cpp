/*
 * Decides which files still need a picture, hands them to the session as a download job and enters
 * the job's news in the file list model. StartJob() collects the requests; the worker then comes
 * in through RunJob(), and its records return through OnNotification(). Attach() has to come
 * first, since without a session and a download body no job can start. m_state and m_stoppedByUser
 * decide whether StartJob() and RestartJob() do anything.
 */
#include "filelist/ThumbnailScheduler.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "app/CommandIds.h"
#include "filelist/FileListHost.h"
#include "filelist/FileListModel.h"
#include "filelist/PdfPages.h"
#include "filelist/ThumbnailJob.h"
#include "imaging/Dib.h"
#include "imaging/ImageThumbnail.h"
#include "session/FtpWorker.h"
#include "session/NotifyRecord.h"
#include "util/MessageReport.h"

namespace {

std::string_view NameOf(const BoxFileEntry& entry) {
    // Bounded by the array's size, so a name that fills it without a terminating zero is not read
    // past its end.
    return std::string_view(entry.name, strnlen(entry.name, sizeof entry.name));
}

bool IsImage(const BoxFileEntry& entry) {
    return entry.type == ToInt(FileType::kJpeg) || entry.type == ToInt(FileType::kTiff);
}

} // namespace

CThumbnailScheduler::CThumbnailScheduler(CFileListModel& files, IFileListHost& host)
    : m_files(files), m_host(host) {}

void CThumbnailScheduler::Attach(CFtpSession& session) {
    m_session = &session;
    SetDownloadBody([this](IJobHost& host, CDownloadQueue& queue) { return RunJob(host, queue); });
}

void CThumbnailScheduler::Detach() {
    if (m_session == nullptr)
        return;
    // The worker is stopped before the body and m_session are dropped, because RunJob() uses
    // m_session.
    if (JobRunning())
        m_session->Worker().Stop();
    m_session->SetDownloadBody(nullptr);
    m_hasDownloadBody = false;
    m_session = nullptr;
}

bool CThumbnailScheduler::JobRunning() const {
    // A job of another kind counts as not running here, so StopJob() leaves it alone.
    return m_session != nullptr && m_session->IsJobRunning() == 1 &&
           m_session->Worker().GetJobKind() == kJobDownload;
}

std::vector<DownloadRequest> CThumbnailScheduler::Requests(int fromId) const {
    const std::vector<int>& order = m_files.SortedIds();
    const std::size_t count = order.size();
    // An id without a place in the order gives a negative index and starts at the top. The loop
    // wraps round: with five files and start 3 the positions are 3, 4, 0, 1, 2.
    const std::size_t start = static_cast<std::size_t>(std::max(m_files.IndexOf(fromId), 0));
    std::vector<DownloadRequest> requests;
    for (std::size_t step = 0; step < count; ++step) {
        const FileItem& item = *m_files.ItemById(order[(start + step) % count]);
        const bool wanted = IsImage(item.entry) || (item.entry.type == ToInt(FileType::kPdf) &&
                                                    m_files.PdfAvailable() != 0);
        // Files already done or failed are passed over, so a restarted job asks only for what is
        // left.
        if (item.jobState == kJobStateNew && wanted)
            requests.emplace_back(item.entry, item.id);
    }
    return requests;
}

int CThumbnailScheduler::StartJob(int fromId) {
    if (m_state == ThumbnailState::kAllDone || m_held)
        return 1;
    const std::vector<DownloadRequest> requests = Requests(fromId);
    if (requests.empty())
        return 1;
    if (!m_hasDownloadBody || m_session == nullptr)
        return 0;
    // Set before the start is tried, so that after a refused start RestartJob() still tries again.
    m_state = ThumbnailState::kPending;
    m_stoppedByUser = false;
    {
        // The worker reads m_jobCache in RunJob(), so it is written under the lock. The job works
        // from this copy and never reads the model's own cache settings.
        std::lock_guard lock(m_jobCacheMutex);
        m_jobCache = m_files.Cache();
    }
    if (m_session->StartDownloadJob(requests) != 1)
        return 0;
    // Kept only for a job that did start; RestartJob() begins from this file again.
    m_jobStartId = fromId;
    return 1;
}

int CThumbnailScheduler::RestartJob() {
    if (m_stoppedByUser || m_state != ThumbnailState::kPending)
        return 1;
    return StartJob(m_jobStartId);
}

int CThumbnailScheduler::StopJob() {
    if (!JobRunning())
        return 1;
    return m_session->StopJob();
}

int CThumbnailScheduler::StopJobByUser() {
    if (!JobRunning())
        return 1;
    // Keeps RestartJob() from bringing the job back; the next StartJob() that gets as far as
    // starting clears it.
    m_stoppedByUser = true;
    return StopJob();
}

int CThumbnailScheduler::Suspend() {
    StopJob();
    // RestartJob() acts on the pending state only, so a suspended list waits for a StartJob()
    // call.
    if (m_state != ThumbnailState::kAllDone)
        m_state = ThumbnailState::kSuspended;
    return 1;
}

int CThumbnailScheduler::SetDownloadBody(CFtpSession::DownloadBody body) {
    if (m_session == nullptr)
        return 0;
    // Noted before the body is moved from; an empty body makes StartJob() return 0 when there are
    // files to ask for.
    m_hasDownloadBody = static_cast<bool>(body);
    return m_session->SetDownloadBody(std::move(body));
}

int CThumbnailScheduler::RunJob(IJobHost& host, CDownloadQueue& queue) {
    CLocalCache cache;
    {
        // Held for the copy only, so StartJob() never waits for a whole job.
        std::lock_guard lock(m_jobCacheMutex);
        cache = m_jobCache;
    }
    CThumbnailJob job(host, queue, m_session->Client(), cache);
    return job.Run();
}

void CThumbnailScheduler::JobEnded(int code) {
    // Any other code leaves the state as it was, so a pending job can be restarted.
    if (code == 0)
        m_state = ThumbnailState::kAllDone;
    m_files.Cache().Trim();
}

// Returns 1 only when the model has taken the open document; on 0 FileDone() leaves the file new.
int CThumbnailScheduler::OpenPdfForDisplay(int id) {
    const FileItem* item = m_files.ItemById(id);
    IPdfPages* pdf = m_files.PdfPages();
    if (item == nullptr || m_files.PdfAvailable() == 0 || pdf == nullptr ||
        item->entry.type != ToInt(FileType::kPdf))
        return 0;
    // The earlier picture goes before the new document is opened, and stays gone if the opening
    // fails.
    m_files.ReleaseThumbnail(id, 1);
    const int document = pdf->Open(item->localPath.c_str());
    if (document <= 0)
        return 0;
    int pages = -1;
    int width = -1;
    int height = -1;
    // A count or size that cannot be read becomes -1 and does not stop the display.
    if (pdf->FileInfo(document, pages) != 1)
        pages = -1;
    if (pdf->PageInfo(document, width, height) != 1)
        width = height = -1;
    // The limit is in bytes per page, so a long document of small pages
    // still draws.
    const int64_t perPage = item->entry.size / std::max(pages, 1);
    // 0 refuses every PDF and a negative limit allows any size. With a limit of 1,000,000, a file
    // of 6,000,000 bytes is drawn with 10 pages (600,000 each) but not with 3 (2,000,000 each).
    const int limit = m_files.PdfSizeLimit();
    if (limit == 0 || (limit > 0 && perPage > limit)) {
        pdf->Close(document);
        return 0;
    }
    return m_files.AttachPdfDocument(id, document, pages, width, height);
}

int CThumbnailScheduler::ReadImageInfo(int id) {
    const FileItem* item = m_files.ItemById(id);
    if (item == nullptr)
        return 0;
    if (item->hasThumbnail == 1)
        return 1;
    // Starts from the values on record, so one that a reader does not fill in keeps its former
    // value.
    int pages = item->pageCount;
    int width = item->width;
    int height = item->height;
    const char* path = item->localPath.c_str();
    IPdfPages* pdf = m_files.PdfPages();
    if (item->entry.type == ToInt(FileType::kJpeg)) {
        if (ReadJpegImageInfo(path, pages, width, height) != 1)
            return 0;
    } else if (item->entry.type == ToInt(FileType::kTiff)) {
        if (ReadTiffImageInfo(path, pages, width, height) != 1)
            return 0;
    } else if (item->entry.type == ToInt(FileType::kPdf) && m_files.PdfAvailable() != 0 &&
               pdf != nullptr) {
        const int document = pdf->Open(path);
        if (document <= 0)
            return 0;
        pdf->FileInfo(document, pages);
        pdf->PageInfo(document, width, height);
        // Opened only to be measured, so it is closed here, unlike in OpenPdfForDisplay().
        pdf->Close(document);
    } else {
        return 0;
    }
    return m_files.SetImageInfo(id, pages, width, height);
}

int CThumbnailScheduler::OnNotification(int kind, int id) {
    if (m_session == nullptr)
        return 0;
    if (kind != kNotifyDownloadFile && kind != kNotifyDownloadSkip && kind != kNotifyError)
        return 0;
    NotifyRecord record;
    if (m_session->GetRecord(kind, id, record, 1) != 1)
        return 0;
    // After a disconnect the job's late news has no table to go to.
    if (m_session->IsLoggedIn() == 1) {
        switch (kind) {
        case kNotifyDownloadFile:
            FileDone(record);
            break;
        case kNotifyDownloadSkip:
            FileFailed(record);
            break;
        default:
            JobFailed(record);
            break;
        }
    }
    // Reached after a disconnect too, so a record that was taken is freed either way.
    CFtpSession::FreeRecord(record);
    return 1;
}

int CThumbnailScheduler::ItemOf(const NotifyRecord& record) const {
    if ((record.present & kHasNumbersA) != 0) {
        const FileItem* item = m_files.ItemById(record.numbersA[kItemIdNumber]);
        // The id counts only if the name still matches; otherwise the file is looked up by name.
        if (item != nullptr && NameOf(item->entry) == record.firstName)
            return item->id;
    }
    return m_files.IdByName(record.firstName);
}

void CThumbnailScheduler::FileDone(NotifyRecord& record) {
    const int id = ItemOf(record);
    if (id < 0)
        return; // the picture goes with the record
    bool picture = false;
    if ((record.present & kHasNumbersB) != 0 && record.payload) {
        // The bytes move out of the record, which no longer holds the picture after this.
        CDib dib = CDib::Adopt(std::move(*record.payload));
        if (dib) {
            const int* numbers = record.numbersB;
            picture =
                m_files.AttachThumbnail(id, dib.Release(), numbers[0], numbers[1], numbers[2]) == 1;
        }
    }
    const BoxFileEntry& entry = m_files.ItemById(id)->entry;
    // A PDF that cannot be opened stays new, so the next job tries again.
    if (!picture && entry.type == ToInt(FileType::kPdf) && OpenPdfForDisplay(id) != 1)
        return;
    CLocalCache& cache = m_files.Cache();
    // Only image copies are deleted here; a PDF's copy stays, as its document may be open for
    // display.
    if (IsImage(entry) &&
        (m_files.IsCacheTooSmall() != 0 || cache.GetMode() == CLocalCache::kModeNone))
        cache.DeleteCached(std::string(NameOf(entry)));
    // An image without a usable picture ends up here too, so it is not fetched again and again.
    m_files.SetJobState(id, kJobStateDone);
}

void CThumbnailScheduler::FileFailed(const NotifyRecord& record) {
    // The message is only set, not shown as in JobFailed(), because the job goes on with the next
    // file.
    if ((record.present & kHasText) != 0)
        SetMessage(static_cast<uint32_t>(record.code), record.text.c_str(),
                   static_cast<uint32_t>(record.style));
    const int id = ItemOf(record);
    if (id >= 0)
        m_files.SetJobState(id, kJobStateFailed);
}

// Leaves m_state alone, so a job that was pending can still be restarted.
void CThumbnailScheduler::JobFailed(const NotifyRecord& record) {
    const uint32_t code = static_cast<uint32_t>(record.code);
    if ((record.present & kHasText) != 0 && code != 0) {
        SetMessage(code, record.text.c_str(), static_cast<uint32_t>(record.style));
        ShowMessage();
    }
    // The printer wants a new log-in: the session is of no use until then.
    if (CFtpSession::IsReloginCode(code))
        m_host.PostCommand(kCmdDisconnect);
    m_files.Cache().Trim();
}
