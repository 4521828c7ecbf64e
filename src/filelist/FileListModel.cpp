#include "filelist/FileListModel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppEvents.h"
#include "app/CommandIds.h"
#include "backup/JobEndOutcome.h"
#include "config/AppSettings.h"
#include "filelist/FileListHost.h"
#include "filelist/FileOpsRules.h"
#include "filelist/FileOpsUi.h"
#include "filelist/FileProgress.h"
#include "filelist/PdfPages.h"
#include "filelist/ThumbnailJob.h"
#include "filelist/ViewerPlacer.h"
#include "ftp/BoxEntryFilter.h"
#include "imaging/Dib.h"
#include "imaging/ImageThumbnail.h"
#include "session/JobView.h"
#include "session/NotifyRecord.h"
#include "util/BusyScope.h"
#include "util/FileSystem.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/OsVersion.h"
#include "util/Paths.h"
#include "util/ReplacingFile.h"
#include "util/ResourceLibrary.h"
#include "util/UniqueFd.h"
#include "util/ViewerCommand.h"

namespace {

// A printer, box or file name the cache cannot write as a folder or file
// name is said plainly; the caller then fails.
void SayIfUnusableName(const CLocalCache& cache, const std::string& name) {
    if (cache.CanName(name) != 1)
        SetMessageId(CLocalCache::kUnusableNameCode, CLocalCache::kUnusableNameMessage,
                     kStyleExclamation);
}

// Until the file operations exist, their commands answer with this text.
constexpr uint32_t kDeleteQuestionText = 2306;
// The status bar's word on a listing that was not whole.
constexpr uint32_t kListUnreadableText = 2205;
constexpr uint32_t kListIncompleteText = 2206;
constexpr uint32_t kListUnreadableOneText = 2207;

constexpr uint32_t kLowResourcesText = 2004;
constexpr uint32_t kViewLowResources = 114;
constexpr uint32_t kOpenLowResources = 115;
constexpr int kLowResourcePercent = 10;
constexpr uint32_t kEmptyFile = 123;
constexpr uint32_t kEmptyFileText = 2011;
constexpr uint32_t kCopyTargetFailed = 506;
constexpr uint32_t kCopyTargetText = 2301;
constexpr uint32_t kCopyingText = 2353;
// A short copy finishes before its window would only flash up.
constexpr int kCopyShowAfterMs = 1000;

constexpr uint32_t kConvertNothingSelected = 1401;
constexpr uint32_t kConvertEntryUnreadable = 1402;
constexpr uint32_t kConvertFetchFailed = 1403;
constexpr uint32_t kConvertFailedText = 2600;
constexpr uint32_t kConvertFilterText = 2309;

// What the opener's exit code means; any other code, or none, is the last
// row's.
struct OpenerFailure {
    int exitCode;
    uint32_t code;
    uint32_t text;
};
constexpr OpenerFailure kOpenerFailures[] = {
    {3, 120, 2009}, // no program for the type
    {4, 121, 2008}, // the program could not be started
};
constexpr OpenerFailure kOpenerOtherFailure = {0, 122, 2010};

struct JobEndEvent {
    int jobKind;
    int event;
};
constexpr JobEndEvent kJobEndEvents[] = {
    {kJobBackup, kEventBackupEnded},
    {kJobRestore, kEventRestoreEnded},
};

std::string_view NameOf(const BoxFileEntry& entry) {
    return std::string_view(entry.name, strnlen(entry.name, sizeof entry.name));
}

int ThreeWay(int64_t a, int64_t b) {
    return (a > b) - (a < b);
}

unsigned char FoldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Case-insensitive first (ASCII letters folded, then unsigned bytes), the
// exact bytes only to break a tie.
int CompareNames(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

CFileListModel::CFileListModel(IFileListHost& host) : m_host(host) {}

CFileListModel::~CFileListModel() {
    // The session's callback and the job's body point at this object.
    if (m_session != nullptr) {
        StopDownloadJob();
        m_session->SetNotifyCallback(nullptr);
        m_session->SetDownloadBody(nullptr);
    }
}

int CFileListModel::Attach(CFtpSession* session) {
    if (session == nullptr)
        return 0;
    m_session = session;
    m_session->SetNotifyCallback(
        [this](int kind, int id, int) { return OnJobNotification(kind, id); });
    SetDownloadBody(
        [this](IJobHost& host, CDownloadQueue& queue) { return RunThumbnailJob(host, queue); });
    return 1;
}

void CFileListModel::StopDownloadJob() {
    if (DownloadJobRunning())
        m_session->Worker().Stop();
}

void CFileListModel::Detach() {
    if (m_session != nullptr) {
        StopDownloadJob();
        m_session->SetNotifyCallback(nullptr);
        m_session->SetDownloadBody(nullptr);
        m_hasDownloadBody = false;
    }
    m_session = nullptr;
    Clear();
    SetViewerEnvironment(nullptr, 0);
}

void CFileListModel::SetViewerEnvironment(const char* bytes, int length) {
    if (bytes == nullptr || length <= 0) {
        m_environment.clear();
        m_environment.shrink_to_fit();
        return;
    }
    m_environment.assign(bytes, bytes + length);
}

bool CFileListModel::Connected() const {
    return m_session != nullptr && m_session->IsLoggedIn() == 1;
}

bool CFileListModel::KeepsEntry(const BoxFileEntry& entry) {
    return KeepsBoxEntry(entry);
}

int CFileListModel::Compare(const BoxFileEntry& a, const BoxFileEntry& b, int sortKey) {
    switch (sortKey) {
    case 0:
        return CompareNames(NameOf(a), NameOf(b));
    case 1:
        return ThreeWay(a.time, b.time);
    case 2:
        return ThreeWay(a.size, b.size);
    case 3:
        return ThreeWay(a.type, b.type);
    default:
        return 0;
    }
}

namespace {

// The status bar's text for what a listing could not take in.
std::string GapsText(const CFtpSession::ListingGaps& gaps) {
    std::string text;
    if (gaps.unreadable == 1)
        text = LoadText(kListUnreadableOneText);
    else if (gaps.unreadable > 0)
        text = FormatText(kListUnreadableText, gaps.unreadable);
    if (gaps.incomplete)
        text += (text.empty() ? "" : "  ") + LoadText(kListIncompleteText);
    return text;
}

} // namespace

int CFileListModel::Load() {
    Clear();
    m_listingGapsText.clear();
    if (m_cache.GetMode() == CLocalCache::kModeNone)
        m_cache.ClearBox();
    int listed = 0;
    std::vector<BoxFileEntry> entries;
    if (m_session->GetFileList(listed, entries) != 1)
        return 0;
    m_listingGapsText = GapsText(m_session->LastListingGaps());
    try {
        for (const BoxFileEntry& entry : entries) {
            if (!KeepsEntry(entry))
                continue;
            FileItem item;
            item.entry = entry;
            // A copy's path that cannot be made leaves it empty: the file
            // is still listed, it just has no cached copy.
            if (m_cache.GetCachedPath(item.localPath, std::string(NameOf(entry)), 0) != 1)
                item.localPath.clear();
            item.id = static_cast<int32_t>(m_items.size());
            m_order.push_back(item.id);
            m_items.push_back(std::move(item));
        }
    } catch (const std::bad_alloc&) {
        Clear();
        return 0;
    }
    m_allDone = 0;
    m_suspended = 0;
    return 1;
}

void CFileListModel::SortIds(const std::vector<FileItem>& items, std::vector<int>& ids, int sortKey,
                             int sortOrder) {
    std::stable_sort(ids.begin(), ids.end(), [&](int x, int y) {
        const BoxFileEntry& a = items[static_cast<std::size_t>(x)].entry;
        const BoxFileEntry& b = items[static_cast<std::size_t>(y)].entry;
        return sortOrder == 0 ? Compare(a, b, sortKey) < 0 : Compare(b, a, sortKey) < 0;
    });
}

int CFileListModel::RefreshIds(std::vector<int>& ids, int sortKey, int sortOrder, int force) {
    ids.clear();
    if (!Connected() || sortKey < 0 || sortKey > 3 || sortOrder < 0 || sortOrder > 1)
        return 0;
    if (force == 1)
        m_reloadNeeded = 1;
    std::string remembered;
    const bool hadSelection = m_selected >= 0;
    if (hadSelection)
        remembered = NameOf(m_items[static_cast<std::size_t>(m_selected)].entry);
    if ((m_reloadNeeded != 0 || m_loaded == 0) && Load() != 1)
        return 0;
    SortIds(m_items, m_order, sortKey, sortOrder);
    try {
        ids = m_order;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_loaded = 1;
    m_totalKB = TotalSizeKB();
    m_cacheTooSmall = 0;
    if (hadSelection)
        Select(IdByName(remembered.c_str()));
    else
        Select(m_order.empty() ? -1 : m_order.front());
    m_reloadNeeded = 0;
    CheckCacheBudget();
    return 1;
}

int CFileListModel::Refresh(std::vector<FileItem>& items, int& count, int sortKey, int sortOrder,
                            int force) {
    items.clear();
    count = 0;
    std::vector<int> ids;
    if (RefreshIds(ids, sortKey, sortOrder, force) != 1)
        return 0;
    try {
        items.reserve(ids.size());
        for (const int id : ids)
            items.push_back(m_items[static_cast<std::size_t>(id)]);
    } catch (const std::bad_alloc&) {
        items.clear();
        return 0;
    }
    count = static_cast<int>(items.size());
    return 1;
}

int CFileListModel::RefreshForView(std::vector<int>& ids, int force) {
    const CAppSettings& settings = m_host.Settings();
    if (RefreshIds(ids, settings.GetSortKey(), settings.GetSortMode(), force) != 1) {
        if (m_session != nullptr && m_session->NeedsRelogin() == 1)
            m_host.PostCommand(kCmdDisconnect);
        return 0;
    }
    if (settings.GetDisplayMode() == ToInt(DisplayMode::kThumbnails) && m_suspended == 0)
        StartJob(-1);
    return 1;
}

void CFileListModel::CheckCacheBudget() {
    std::vector<std::string> names;
    names.reserve(m_items.size());
    for (const FileItem& item : m_items)
        names.emplace_back(NameOf(item.entry));
    m_cache.PurgeBox(names);
    const int64_t need = m_totalKB / 1024;
    if (need <= m_cache.GetFreeMB())
        return;
    m_cache.ClearOtherBoxes();
    if (need > m_cache.GetFreeMB())
        m_cacheTooSmall = 1;
}

bool CFileListModel::ReleaseThumbnail(FileItem& item, bool closePdf) {
    bool closed = true;
    item.thumbnail.reset();
    if (item.pdfDocument != 0 && closePdf && m_pdf != nullptr)
        closed = m_pdf->Close(item.pdfDocument) == 1;
    item.pdfDocument = 0;
    item.hasThumbnail = 0;
    item.pageCount = -1;
    item.width = -1;
    item.height = -1;
    return closed;
}

int CFileListModel::ReleaseThumbnail(int id, int closePdf) {
    if (ItemById(id) == nullptr)
        return 0;
    return ReleaseThumbnail(m_items[static_cast<std::size_t>(id)], closePdf != 0) ? 1 : 0;
}

bool CFileListModel::ReleasePdfDocuments(int closePdf) {
    m_pdfAvailable = 0;
    bool all = true;
    for (FileItem& item : m_items) {
        if (item.entry.type == ToInt(FileType::kPdf))
            all = ReleaseThumbnail(item, closePdf != 0) && all;
    }
    return all;
}

int CFileListModel::OpenPdfForDisplay(int id) {
    if (ItemById(id) == nullptr || m_pdfAvailable == 0 || m_pdf == nullptr)
        return 0;
    FileItem& item = m_items[static_cast<std::size_t>(id)];
    if (item.entry.type != ToInt(FileType::kPdf))
        return 0;
    ReleaseThumbnail(item, true);
    const int document = m_pdf->Open(item.localPath.c_str());
    if (document <= 0)
        return 0;
    int pages = -1;
    int width = -1;
    int height = -1;
    if (m_pdf->FileInfo(document, pages) != 1)
        pages = -1;
    if (m_pdf->PageInfo(document, width, height) != 1)
        width = height = -1;
    // The limit is in bytes per page, so a long document of small pages
    // still draws.
    const int64_t perPage = item.entry.size / std::max(pages, 1);
    if (m_pdfSizeLimit == 0 || (m_pdfSizeLimit > 0 && perPage > m_pdfSizeLimit)) {
        m_pdf->Close(document);
        return 0;
    }
    item.pdfDocument = document;
    item.pageCount = pages;
    item.width = width;
    item.height = height;
    item.hasThumbnail = 1;
    return 1;
}

int CFileListModel::ReadImageInfo(int id) {
    if (ItemById(id) == nullptr)
        return 0;
    FileItem& item = m_items[static_cast<std::size_t>(id)];
    if (item.hasThumbnail == 1)
        return 1;
    int pages = item.pageCount;
    int width = item.width;
    int height = item.height;
    const char* path = item.localPath.c_str();
    if (item.entry.type == ToInt(FileType::kJpeg)) {
        if (ReadJpegImageInfo(path, pages, width, height) != 1)
            return 0;
    } else if (item.entry.type == ToInt(FileType::kTiff)) {
        if (ReadTiffImageInfo(path, pages, width, height) != 1)
            return 0;
    } else if (item.entry.type == ToInt(FileType::kPdf) && m_pdfAvailable != 0 &&
               m_pdf != nullptr) {
        const int document = m_pdf->Open(path);
        if (document <= 0)
            return 0;
        m_pdf->FileInfo(document, pages);
        m_pdf->PageInfo(document, width, height);
        m_pdf->Close(document);
    } else {
        return 0;
    }
    item.pageCount = pages;
    item.width = width;
    item.height = height;
    return 1;
}

int CFileListModel::Clear() {
    for (FileItem& item : m_items)
        ReleaseThumbnail(item, true);
    m_items.clear();
    m_items.shrink_to_fit();
    m_order.clear();
    m_order.shrink_to_fit();
    m_selected = -1;
    m_jobStartId = -1;
    m_reloadNeeded = 1;
    m_loaded = 0;
    m_totalKB = 0;
    m_cacheTooSmall = 0;
    return 1;
}

int CFileListModel::Select(int id) {
    if (id >= Count()) {
        m_selected = -1;
        return 0;
    }
    m_selected = id < 0 ? -1 : id;
    return 1;
}

int CFileListModel::IndexOf(int id) const {
    const auto found = std::find(m_order.begin(), m_order.end(), id);
    return found == m_order.end() ? -1 : static_cast<int>(found - m_order.begin());
}

const FileItem* CFileListModel::ItemById(int id) const {
    if (id < 0 || id >= Count())
        return nullptr;
    return &m_items[static_cast<std::size_t>(id)];
}

int CFileListModel::CopyItem(int id, FileItem& out) const {
    const FileItem* item = ItemById(id);
    if (item == nullptr)
        return 0;
    out = *item;
    return 1;
}

int CFileListModel::CopyEntry(int id, BoxFileEntry& out) const {
    const FileItem* item = ItemById(id);
    if (item == nullptr)
        return 0;
    out = item->entry;
    return 1;
}

int CFileListModel::IdByName(const char* name) const {
    if (name == nullptr)
        return -1;
    const std::string_view wanted(name);
    for (const FileItem& item : m_items) {
        if (NameOf(item.entry) == wanted)
            return item.id;
    }
    return -1;
}

int CFileListModel::IdByEntry(const BoxFileEntry& entry, int nameOnly) const {
    const std::string_view wanted = NameOf(entry);
    for (const FileItem& item : m_items) {
        if (NameOf(item.entry) != wanted)
            continue;
        if (nameOnly != 0 || (item.entry.size == entry.size && item.entry.time == entry.time))
            return item.id;
    }
    return -1;
}

bool CFileListModel::SelectedNameAndType(std::string& name, FileType& type) const {
    const FileItem* item = ItemById(m_selected);
    if (item == nullptr) {
        name.clear();
        type = FileType::kOther;
        return false;
    }
    name = NameOf(item->entry);
    type = FileTypeFrom(item->entry.type);
    return true;
}

int CFileListModel::TempPathFor(int id, std::string& out) const {
    out.clear();
    const FileItem* item = ItemById(id);
    if (item == nullptr)
        return 0;
    const std::string name(NameOf(item->entry));
    if (m_cache.GetTempPath(out, name.c_str(), item->entry.type) != 1) {
        SayIfUnusableName(m_cache, name);
        return 0;
    }
    return 1;
}

int64_t CFileListModel::TotalSizeKB() const {
    int64_t bytes = 0;
    for (const FileItem& item : m_items)
        bytes += item.entry.size;
    return bytes / 1024;
}

bool CFileListModel::DownloadJobRunning() {
    return m_session != nullptr && m_session->IsJobRunning() == 1 &&
           m_session->Worker().GetJobKind() == kJobDownload;
}

int CFileListModel::StartJob(int fromId) {
    if (m_allDone != 0)
        return 1;
    const int count = Count();
    const int start = std::max(IndexOf(fromId), 0);
    std::vector<BoxFileEntry> requests;
    for (int step = 0; step < count; ++step) {
        const FileItem& item = m_items[static_cast<std::size_t>(
            m_order[static_cast<std::size_t>((start + step) % count)])];
        const bool wanted = item.entry.type == ToInt(FileType::kJpeg) ||
                            item.entry.type == ToInt(FileType::kTiff) ||
                            (item.entry.type == ToInt(FileType::kPdf) && m_pdfAvailable != 0);
        if (item.jobState == kJobStateNew && wanted)
            requests.push_back(item.entry);
    }
    if (requests.empty())
        return 1;
    if (!m_hasDownloadBody || m_session == nullptr)
        return 0;
    m_allDone = 0;
    m_suspended = 0;
    m_stoppedByUser = 0;
    {
        std::lock_guard lock(m_jobCacheMutex);
        m_jobCache = m_cache;
    }
    if (m_session->StartDownloadJob(requests) != 1)
        return 0;
    m_jobStartId = fromId;
    return 1;
}

int CFileListModel::RestartJob() {
    if (m_stoppedByUser != 0 || m_allDone != 0 || m_suspended != 0)
        return 1;
    return StartJob(m_jobStartId);
}

int CFileListModel::StopJob() {
    // Only the thumbnail job: a backup or restore is stopped by its own
    // window, never by a refresh of the list.
    if (!DownloadJobRunning())
        return 1;
    return m_session->StopJob();
}

int CFileListModel::StopJobByUser() {
    if (!DownloadJobRunning())
        return 1;
    m_stoppedByUser = 1;
    return StopJob();
}

int CFileListModel::Suspend() {
    StopJob();
    m_suspended = 1;
    return 1;
}

int CFileListModel::Resume() {
    m_loaded = 0;
    m_totalKB = 0;
    m_cacheTooSmall = 0;
    m_allDone = 0;
    m_suspended = 0;
    return 1;
}

int CFileListModel::RunThumbnailJob(IJobHost& host, CDownloadQueue& queue) {
    CLocalCache cache;
    {
        std::lock_guard lock(m_jobCacheMutex);
        cache = m_jobCache;
    }
    CThumbnailJob job(host, queue, m_session->Client(), cache);
    return job.Run();
}

int CFileListModel::SetDownloadBody(CFtpSession::DownloadBody body) {
    if (m_session == nullptr)
        return 0;
    m_hasDownloadBody = static_cast<bool>(body);
    return m_session->SetDownloadBody(std::move(body));
}

int CFileListModel::OnEvent(int code, int a, int b, bool& toViews) {
    (void)b;
    toViews = true;
    CAppSettings& settings = m_host.Settings();
    switch (code) {
    case kEventPdfSize:
        toViews = false;
        SetPdfSizeLimit(settings.GetPdfSize());
        return 1;
    case kEventStartup: {
        if (Attach(&m_host.Session()) != 1) {
            toViews = false;
            return 0;
        }
        SetPdfAvailable(settings.GetPdfLibraryStarted());
        // A saved limit counts from the start, not only once it changes.
        SetPdfSizeLimit(settings.GetPdfSize());
        std::vector<char> block;
        if (m_host.BuildViewerEnvironment(block) == 1)
            SetViewerEnvironment(block.data(), static_cast<int>(block.size()));
        return 1;
    }
    case kEventView:
    case kEventOpen: {
        // The command shows the pending message when the event fails.
        toViews = false;
        // Without the dialogs and the program launcher nothing can be shown.
        if (m_ui == nullptr)
            return 0;
        const int ok = code == kEventView ? View(-1) : Open(-1);
        if (ok != 1 && m_session != nullptr && m_session->NeedsRelogin() == 1)
            m_host.PostCommand(kCmdDisconnect);
        return ok;
    }
    case kEventRename:
    case kEventDelete: {
        toViews = false;
        // Delete asks through the message presenter; rename needs its dialog.
        if (code == kEventRename && m_ui == nullptr)
            return 0;
        int changed = 0;
        const int ok = code == kEventRename ? Rename(changed) : Delete(changed);
        if (ok != 1 && m_session != nullptr && m_session->NeedsRelogin() == 1)
            m_host.PostCommand(kCmdDisconnect);
        if (changed == 1)
            m_host.SendEvent(code == kEventRename ? kEventRenamed : kEventDeleted, 0, 0);
        return 1;
    }
    case kEventConvert:
        toViews = false;
        return OnConvertEvent();
    case kEventRefresh:
        m_host.SendEvent(kEventClearItems, 0, 0);
        Suspend();
        Resume();
        Select(-1);
        return 1;
    case kEventDisplayMode:
        if (a != ToInt(DisplayMode::kThumbnails))
            StopJobByUser();
        return 1;
    case kEventQueryStop:
        toViews = false;
        return m_host.Session().QueryStopJob(a);
    case kEventPdfGoing:
        ReleasePdfDocuments(1);
        return 1;
    case kEventConnected:
        if (m_cache.CopyFrom(m_host.Cache()) != 1) {
            toViews = false;
            return 0;
        }
        return 1;
    case kEventDisconnected:
        Resume();
        Clear();
        if (m_cache.GetMode() == CLocalCache::kModeNone)
            m_cache.ClearBox();
        m_cache.Trim();
        m_cache.Reset();
        return 1;
    case kEventSuspendThumbnails:
        Suspend();
        return 1;
    default:
        return 1;
    }
}

int CFileListModel::OnJobNotification(int kind, int id) {
    if (m_session == nullptr)
        return 0;
    if (kind == kNotifyFinished)
        return JobEnded(id);
    if (kind != kNotifyDownloadFile && kind != kNotifyDownloadSkip && kind != kNotifyError)
        return 0;
    NotifyRecord record;
    if (m_session->GetRecord(kind, id, record, 1) != 1)
        return 0;
    // After a disconnect the job's late news has no table to go to.
    if (Connected()) {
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
    CFtpSession::FreeRecord(record);
    return 1;
}

void CFileListModel::FileDone(NotifyRecord& record) {
    const int id = IdByName(record.firstName);
    if (id < 0)
        return; // the picture goes with the record
    FileItem& item = m_items[static_cast<std::size_t>(id)];
    bool picture = false;
    if ((record.present & kHasNumbersB) != 0 && record.payload) {
        CDib dib = CDib::Adopt(std::move(*record.payload));
        if (dib) {
            ReleaseThumbnail(item, true);
            item.thumbnail = std::make_shared<const std::vector<uint8_t>>(dib.Release());
            item.pageCount = record.numbersB[0];
            item.width = record.numbersB[1];
            item.height = record.numbersB[2];
            item.hasThumbnail = 1;
            picture = true;
        }
    }
    const bool image =
        item.entry.type == ToInt(FileType::kJpeg) || item.entry.type == ToInt(FileType::kTiff);
    // A PDF that cannot be opened stays new, so the next job tries again.
    if (!picture && item.entry.type == ToInt(FileType::kPdf) && OpenPdfForDisplay(id) != 1)
        return;
    if (image && (m_cacheTooSmall != 0 || m_cache.GetMode() == CLocalCache::kModeNone))
        m_cache.DeleteCached(std::string(NameOf(item.entry)));
    item.jobState = kJobStateDone;
    m_host.SendEvent(kEventItemChanged, id, 0);
}

void CFileListModel::FileFailed(const NotifyRecord& record) {
    if ((record.present & kHasText) != 0)
        SetMessage(static_cast<uint32_t>(record.code), record.text.c_str(),
                   static_cast<uint32_t>(record.style));
    const int id = IdByName(record.firstName);
    if (id < 0)
        return;
    m_items[static_cast<std::size_t>(id)].jobState = kJobStateFailed;
    m_host.SendEvent(kEventItemChanged, id, 0);
}

void CFileListModel::JobFailed(const NotifyRecord& record) {
    const uint32_t code = static_cast<uint32_t>(record.code);
    if ((record.present & kHasText) != 0 && code != 0) {
        SetMessage(code, record.text.c_str(), static_cast<uint32_t>(record.style));
        ShowMessage();
    }
    // The printer wants a new log-in: the session is of no use until then.
    if (CFtpSession::IsReloginCode(code))
        m_host.PostCommand(kCmdDisconnect);
    m_cache.Trim();
}

int CFileListModel::JobEnded(int id) {
    NotifyRecord record;
    if (m_session->GetRecord(kNotifyFinished, id, record, 1) != 1)
        return 0;
    int event = 0;
    JobEndOutcome outcome;
    if (record.jobKind == kJobDownload) {
        if (record.code == 0)
            m_allDone = 1;
        m_cache.Trim();
    } else if (ReadJobEndOutcome(record, outcome)) {
        for (const JobEndEvent& entry : kJobEndEvents) {
            if (entry.jobKind == outcome.jobKind)
                event = entry.event;
        }
    }
    // Only the ended job's records: a job started since keeps its own.
    m_session->Queue().ClearJob(record.jobSerial);
    CFtpSession::FreeRecord(record);
    if (event != 0)
        m_host.SendEvent(event, outcome.succeeded, outcome.warnings);
    return 1;
}

int CFileListModel::Delete(int& changed) {
    changed = 0;
    const int id = m_selected;
    const FileItem* item = ItemById(id);
    if (item == nullptr || m_session == nullptr)
        return 0;
    StopJob();
    const std::string name(NameOf(item->entry));
    // The name may hold "%", so it is not a printf argument.
    const std::string question = FormatMessageWith(LoadText(kDeleteQuestionText), name);
    if (GetMessagePresenter().Present(MessageCaption(), question, kStyleOkCancel) != kButtonOk) {
        RestartJob();
        return 1;
    }
    if (m_session->DeleteFile(name.c_str()) != 1) {
        RestartJob();
        ShowMessage();
        return 0;
    }
    ReleaseThumbnail(m_items[static_cast<std::size_t>(id)], true);
    m_cache.DeleteCached(name);
    const int n = static_cast<int>(m_order.size());
    const int p = IndexOf(id);
    int next = -1;
    if (n > 1 && p >= 0)
        next = m_order[static_cast<std::size_t>(p + 1 < n ? p + 1 : p - 1)];
    m_selected = next;
    m_reloadNeeded = 1;
    changed = 1;
    return 1;
}

int CFileListModel::Rename(int& changed) {
    changed = 0;
    const int id = m_selected;
    const FileItem* item = ItemById(id);
    if (item == nullptr || m_session == nullptr || m_ui == nullptr)
        return 0;
    StopJob();
    const std::string oldName(NameOf(item->entry));
    std::string newName;
    if (m_ui->AskNewName(oldName, newName) != 1 || newName == oldName) {
        RestartJob();
        return 1;
    }
    if (newName.size() >= sizeof(item->entry.name)) {
        RestartJob();
        return 0;
    }
    int renamed = 0;
    {
        const CBusyScope<IJobView> wait(m_session->GetJobView());
        renamed = m_session->RenameFile(newName.c_str(), oldName.c_str());
    }
    if (renamed != 1) {
        RestartJob();
        ShowMessage();
        return 0;
    }
    FileItem& target = m_items[static_cast<std::size_t>(id)];
    std::memset(target.entry.name, 0, sizeof(target.entry.name));
    std::memcpy(target.entry.name, newName.data(), newName.size());
    // PDFs keep no renamable cached copy of their own name.
    if (target.entry.type != ToInt(FileType::kPdf))
        m_cache.RenameCached(oldName, newName);
    m_reloadNeeded = 1;
    changed = 1;
    return 1;
}

int CFileListModel::Fetch(int id, int& aborted) {
    aborted = 0;
    if (ItemById(id) == nullptr || m_session == nullptr)
        return 0;
    FileItem& item = m_items[static_cast<std::size_t>(id)];
    const std::string name(NameOf(item.entry));
    // A rename leaves the stored path behind the name.
    if (m_cache.GetCachedPath(item.localPath, name, 0) != 1) {
        SayIfUnusableName(m_cache, name);
        return 0;
    }
    int cancelled = 0;
    if (m_session->DownloadToCache(item.entry, cancelled) != 1)
        return 0;
    if (cancelled != 0) {
        aborted = 1;
        return 1;
    }
    ReadImageInfo(id);
    return 1;
}

int CFileListModel::CopyTo(int id, const std::string& path, int& aborted) {
    aborted = 0;
    const FileItem* item = ItemById(id);
    if (item == nullptr || path.empty())
        return 0;
    CUniqueFd source(::open(item->localPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.IsValid())
        return 0;
    // The bytes go beside the target, which keeps what it holds until the
    // copy is complete.
    CReplacingFile target;
    if (!target.Open(path)) {
        SetMessageId(kCopyTargetFailed, kCopyTargetText, kStyleInformation);
        return 0;
    }
    struct stat info {};
    const int64_t total = ::fstat(source.Get(), &info) == 0 ? info.st_size : 0;
    // The progress window disables the main window while it exists.
    CFileProgress progress(
        m_session != nullptr ? m_session->GetJobView() : nullptr,
        FormatMessageWith(LoadText(kCopyingText), std::string(NameOf(item->entry))),
        kCopyShowAfterMs, true);
    std::vector<char> buffer(256 * 1024);
    int64_t copied = 0;
    for (;;) {
        // A cancelled copy leaves no part behind: the target discards it.
        if (progress.Cancelled()) {
            aborted = 1;
            return 0;
        }
        const ssize_t n = ::read(source.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        if (!target.Write(buffer.data(), static_cast<std::size_t>(n)))
            return 0;
        copied += n;
        progress.SetPercent(total > 0 ? static_cast<int>(copied * 100 / total) : 0);
    }
    if (!target.Commit(true))
        return 0;
    int64_t created = 0;
    return GetCreationTime(item->localPath, created) && SetCreationTime(path, created) ? 1 : 0;
}

int CFileListModel::ExportForDrag(int id, int& aborted) {
    aborted = 0;
    std::string temp;
    if (id < 0 || m_session == nullptr || TempPathFor(id, temp) != 1)
        return 0;
    StopJob();
    if (Fetch(id, aborted) != 1) {
        RestartJob();
        return 0;
    }
    const std::string name(NameOf(m_items[static_cast<std::size_t>(id)].entry));
    if (aborted != 0) {
        if (CachingOff())
            m_cache.DeleteCached(name);
        return 1;
    }
    int copyAborted = 0;
    const int copied = CopyTo(id, temp, copyAborted);
    if (CachingOff())
        m_cache.DeleteCached(name);
    if (copied != 1 && copyAborted != 0)
        aborted = 1;
    return copied == 1 || copyAborted != 0 ? 1 : 0;
}

int CFileListModel::View(int id) {
    return ViewOrOpen(id, true);
}

int CFileListModel::Open(int id) {
    return ViewOrOpen(id, false);
}

int CFileListModel::ViewOrOpen(int id, bool view) {
    if (id < 0)
        id = m_selected;
    const FileItem* found = ItemById(id);
    if (found == nullptr || m_session == nullptr || m_ui == nullptr)
        return 0;
    if (GetFreeResourcePercent() <= kLowResourcePercent) {
        SetMessageId(view ? kViewLowResources : kOpenLowResources, kLowResourcesText, kStyleStop);
        return 0;
    }
    if (found->entry.size <= 0) {
        SetMessageId(kEmptyFile, kEmptyFileText, kStyleInformation);
        return 0;
    }
    if (found->entry.type == ToInt(FileType::kPdf))
        view = false;
    StopJob();
    int aborted = 0;
    if (Fetch(id, aborted) != 1) {
        if (m_session->NeedsRelogin() != 1)
            RestartJob();
        return 0;
    }
    if (aborted != 0)
        return 1;
    const FileItem& item = m_items[static_cast<std::size_t>(id)];
    std::string temp;
    if (m_cache.GetTempPath(temp, nullptr, view ? -1 : item.entry.type) != 1)
        return 0;
    const int copied = CopyTo(id, temp, aborted);
    if (view || copied == 1) {
        if (CachingOff())
            m_cache.DeleteCached(std::string(NameOf(item.entry)));
    } else if (CachingOff()) {
        ::unlink(temp.c_str());
    }
    if (copied != 1) {
        RestartJob();
        return aborted != 0 ? 1 : 0;
    }
    if (view) {
        StartViewer(item, temp);
        RestartJob();
        return 1;
    }
    // A failed start restarts the job too: nothing else would.
    const int opened = RunOpener(temp);
    RestartJob();
    return opened;
}

int CFileListModel::StartViewer(const FileItem& item, const std::string& path) {
    std::string program;
    if (!GetViewerPath(program))
        return 0;
    const ScreenArea place = CViewerPlacer::Shared().Place(m_ui->Screen(), m_ui->CaptionHeight(),
                                                           item.width, item.height);
    // The stored block's entries, then the window's place.
    std::vector<std::string> environment;
    for (std::size_t at = 0; at < m_environment.size() && m_environment[at] != '\0';) {
        const char* entry = m_environment.data() + at;
        const std::size_t length = ::strnlen(entry, m_environment.size() - at);
        environment.emplace_back(entry, length);
        at += length + 1;
    }
    environment.push_back(std::string(kViewerGeometryVariable) + "=" + std::to_string(place.x) +
                          "," + std::to_string(place.y) + "," + std::to_string(place.width) + "," +
                          std::to_string(place.height));
    return m_ui->StartDetached(
        {program, kViewerToolkitLiteral, std::string(NameOf(item.entry)), path}, environment);
}

int CFileListModel::RunOpener(const std::string& path) {
    const int exitCode = m_ui->RunOpener(path);
    if (exitCode == 0 || exitCode == IFileOpsUi::kOpenerRunning)
        return 1;
    OpenerFailure failure = kOpenerOtherFailure;
    for (const OpenerFailure& row : kOpenerFailures) {
        if (row.exitCode == exitCode)
            failure = row;
    }
    SetMessageId(failure.code, failure.text, kStyleInformation);
    return 0;
}

int CFileListModel::OnConvertEvent() {
    if (m_ui == nullptr)
        return 0;
    CAppSettings& settings = m_host.Settings();
    std::string folder = settings.GetLastSaveDir();
    const int ok = ConvertPdf(folder);
    settings.SetLastSaveDir(folder.c_str());
    if (ok != 1 && m_session != nullptr && m_session->NeedsRelogin() == 1)
        m_host.PostCommand(kCmdDisconnect);
    // Whatever went wrong has been shown already.
    return 1;
}

int CFileListModel::ConvertPdf(std::string& folder) {
    const int id = m_selected;
    if (id < 0) {
        SetMessageId(kConvertNothingSelected, kConvertFailedText, kStyleInformation);
        return 0;
    }
    BoxFileEntry entry;
    if (CopyEntry(id, entry) != 1) {
        ReportMessageId(kConvertEntryUnreadable, kConvertFailedText, kStyleInformation);
        return 0;
    }
    if (m_session == nullptr || m_ui == nullptr)
        return 0;
    StopJob();
    SaveDialogRequest request;
    request.folder = folder.empty() ? GetHomeFolder() : folder;
    request.proposedName = NameOf(entry);
    request.filter = FilterForQt(LoadText(kConvertFilterText));
    std::string path;
    if (m_ui->AskSavePath(request, path) != 1 || path.empty()) {
        // Nothing else would start the job again.
        RestartJob();
        return 1;
    }
    std::string chosenFolder;
    if (GetFolderPart(path, chosenFolder))
        folder = chosenFolder;
    int aborted = 0;
    if (Fetch(id, aborted) != 1) {
        RestartJob();
        ReportMessageId(kConvertFetchFailed, kConvertFailedText, kStyleInformation);
        return 0;
    }
    if (aborted != 0) {
        RestartJob();
        return 1;
    }
    const FileItem& item = m_items[static_cast<std::size_t>(id)];
    const std::string name(NameOf(item.entry));
    CPdfConverter converter(item.localPath, path, name, m_session->GetJobView(), m_convert);
    const int converted = converter.Convert();
    if (CachingOff())
        m_cache.DeleteCached(name);
    if (converted != 1 && !converter.Cancelled()) {
        CopyMessage(converter.Error());
        ShowMessage();
        RestartJob();
        return 0;
    }
    RestartJob();
    return 1;
}
