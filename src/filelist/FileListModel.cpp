/*
 * Holds the listing of the open box: the items, a separate vector with their ids in display order,
 * and the selection. An id is the item's index in m_items, so it holds only until the next Clear
 * or Load. RefreshIds is the central path: it loads when needed, sorts the ids, restores the
 * selection and checks the cache budget, and both other refresh methods build on it. Application
 * events enter through OnEvent and job notices through OnJobNotification, which hand work to the
 * thumbnail, operation and cache members.
 */
#include "filelist/FileListModel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "app/AppEvents.h"
#include "app/CommandIds.h"
#include "backup/JobEndOutcome.h"
#include "config/AppSettings.h"
#include "filelist/FileListHost.h"
#include "filelist/PdfPages.h"
#include "ftp/BoxEntryFilter.h"
#include "session/NotifyRecord.h"
#include "util/MessageReport.h"
#include "util/ResourceLibrary.h"

namespace {

// A printer, box or file name the cache cannot write as a folder or file
// name is said plainly; the caller then fails.
void SayIfUnusableName(const CLocalCache& cache, const std::string& name) {
    // Callers come here after a path could not be made. If the name itself is usable the cause
    // lies elsewhere, and no message is set.
    if (cache.CanName(name) != 1)
        SetMessageId(CLocalCache::kUnusableNameCode, CLocalCache::kUnusableNameMessage,
                     kStyleExclamation);
}

// The status bar's word on a listing that was not whole.
constexpr uint32_t kListUnreadableText = 2205;
constexpr uint32_t kListIncompleteText = 2206;
constexpr uint32_t kListUnreadableOneText = 2207;

struct JobEndEvent {
    int jobKind;
    int event;
};
// JobEnded looks up the job kind here to find the event to send; a kind without a row sends none
// from this table.
constexpr JobEndEvent kJobEndEvents[] = {
    {kJobBackup, kEventBackupEnded},
    {kJobRestore, kEventRestoreEnded},
};

std::string_view NameOf(const BoxFileEntry& entry) {
    // The length is bounded by the array, so a name that fills it without a closing zero is still
    // read correctly.
    return std::string_view(entry.name, strnlen(entry.name, sizeof entry.name));
}

int ThreeWay(int64_t a, int64_t b) {
    // Comparing instead of subtracting avoids overflow: 3 against 5 gives 0 - 1 = -1.
    return (a > b) - (a < b);
}

unsigned char FoldAscii(unsigned char c) {
    // Bytes outside A to Z pass unchanged, so the order does not depend on the locale.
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
    // Length decides before letter case does: "scan" comes before "Scan1", although 'S' is the
    // smaller byte.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Reached only by names of equal length that differ at most in case; "Scan" then precedes
    // "scan". Without this step the two would count as equal.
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
        // Both links are cut here, because either could otherwise call into a destroyed model.
        m_thumbnails.Detach();
        m_session->SetNotifyCallback(nullptr);
    }
}

int CFileListModel::Attach(CFtpSession* session) {
    if (session == nullptr)
        return 0;
    m_session = session;
    m_session->SetNotifyCallback(
        [this](int kind, int id, int) { return OnJobNotification(kind, id); });
    m_thumbnails.Attach(*session);
    return 1;
}

void CFileListModel::Detach() {
    if (m_session != nullptr) {
        m_thumbnails.Detach();
        m_session->SetNotifyCallback(nullptr);
    }
    m_session = nullptr;
    Clear();
    m_operations.SetViewerEnvironment(nullptr, 0);
}

bool CFileListModel::Connected() const {
    return m_session != nullptr && m_session->IsLoggedIn() == 1;
}

bool CFileListModel::KeepsEntry(const BoxFileEntry& entry) {
    return KeepsBoxEntry(entry);
}

// Sort keys are 0 name, 1 time, 2 size and 3 type. An unknown key makes all entries equal, which
// leaves a stable sort without effect.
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
    // When both gaps apply, the two texts are joined by two blanks.
    if (gaps.incomplete)
        text += (text.empty() ? "" : "  ") + LoadText(kListIncompleteText);
    return text;
}

} // namespace

// Drops the old list before asking for the new one. After a failure the model is therefore empty
// and, through Clear, still marked for reloading, so the next refresh tries again. The session
// must be set; RefreshIds checks that.
int CFileListModel::Load() {
    Clear();
    m_listingGapsText.clear();
    m_leftOut.clear();
    if (m_cache.GetMode() == CLocalCache::kModeNone)
        m_cache.ClearBox();
    int listed = 0;
    std::vector<BoxFileEntry> entries;
    if (m_session->GetFileList(listed, entries) != 1) {
        // A cancel is looked for first and wins whatever the state of the connection; only then
        // does the connection tell a refusal from a lost link.
        if (m_session->LastCancelled())
            m_listRead = ListRead::kCancelled;
        else
            m_listRead =
                m_session->Client().IsConnected() == 1 ? ListRead::kRefused : ListRead::kGone;
        return 0;
    }
    m_listRead = ListRead::kRead;
    m_listingGapsText = GapsText(m_session->LastListingGaps());
    try {
        m_leftOut = m_session->LastListingGaps().leftOut;
        for (const BoxFileEntry& entry : entries) {
            // Entries that are filtered out get no id: if the second of three is refused, the
            // first becomes 0 and the third becomes 1, and the refused name goes to m_leftOut.
            if (!KeepsEntry(entry)) {
                m_leftOut.emplace_back(NameOf(entry));
                continue;
            }
            FileItem item;
            item.entry = entry;
            // A copy's path that cannot be made leaves it empty: the file
            // is still listed, it just has no cached copy.
            if (m_cache.GetCachedPath(item.localPath, std::string(NameOf(entry)), 0) != 1)
                item.localPath.clear();
            // Taken before the item is appended, which makes the id equal to its index. Every
            // lookup by id relies on this.
            item.id = static_cast<int32_t>(m_items.size());
            m_order.push_back(item.id);
            m_items.push_back(std::move(item));
        }
    } catch (const std::bad_alloc&) {
        // No partial listing is kept. m_listRead stays kRead, because the session did deliver the
        // list.
        Clear();
        return 0;
    }
    m_thumbnails.Resume();
    return 1;
}

bool CFileListModel::NameHolds(const char* name, const std::string& needle) {
    if (needle.empty())
        return true;
    // Applied to both sides, so "SCAN" finds "scan01.pdf"; other letters must match byte for byte.
    const auto fold = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const std::string_view haystack(name);
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [&fold](char a, char b) { return fold(a) == fold(b); }) != haystack.end();
}

void CFileListModel::FilterIds(const std::vector<int>& ids, const std::string& needle,
                               std::vector<int>& out) const {
    // Cleared before ids is read, so out must not be the same vector as ids.
    out.clear();
    // Without a needle the ids are copied unchecked; with one, ids that name no item are dropped.
    // The order of ids is kept in both cases.
    if (needle.empty()) {
        out = ids;
        return;
    }
    for (const int id : ids) {
        const FileItem* item = ItemById(id);
        if (item != nullptr && NameHolds(item->entry.name, needle))
            out.push_back(id);
    }
}

int64_t CFileListModel::LoadedBytes() const {
    int64_t bytes = 0;
    for (const FileItem& item : m_items)
        bytes += item.entry.size;
    return bytes;
}

// Each id is used as an index without a check, so all of them must belong to items.
void CFileListModel::SortIds(const std::vector<FileItem>& items, std::vector<int>& ids, int sortKey,
                             int sortOrder) {
    std::stable_sort(ids.begin(), ids.end(), [&](int x, int y) {
        const BoxFileEntry& a = items[static_cast<std::size_t>(x)].entry;
        const BoxFileEntry& b = items[static_cast<std::size_t>(y)].entry;
        // Descending order swaps the operands instead of reversing the result, so entries that
        // compare equal keep their previous order in both directions.
        return sortOrder == 0 ? Compare(a, b, sortKey) < 0 : Compare(b, a, sortKey) < 0;
    });
}

// Returns the ids in display order. Without a connection, or with a sort key or order out of
// range, it fails before the list or the selection is touched.
int CFileListModel::RefreshIds(std::vector<int>& ids, int sortKey, int sortOrder, int force) {
    ids.clear();
    if (!Connected() || sortKey < 0 || sortKey > 3 || sortOrder < 0 || sortOrder > 1)
        return 0;
    if (force == 1)
        m_reloadNeeded = 1;
    // The name is remembered because a reload hands out new ids.
    std::string remembered;
    const bool hadSelection = m_selected >= 0;
    if (hadSelection)
        remembered = NameOf(m_items[static_cast<std::size_t>(m_selected)].entry);
    if ((m_reloadNeeded != 0 || m_loaded == 0) && Load() != 1)
        return 0;
    // Sorts the existing order in place. Without a reload in between, sorting by name and then by
    // type leaves the names in order within each type.
    SortIds(m_items, m_order, sortKey, sortOrder);
    try {
        ids = m_order;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_loaded = 1;
    m_totalKB = TotalSizeKB();
    m_cacheTooSmall = 0;
    // If the remembered file is gone, IdByName gives -1 and nothing is selected; the first file is
    // chosen only when there was no selection before. A multiple selection shrinks to its current
    // file.
    if (hadSelection)
        Select(IdByName(remembered.c_str()));
    else
        Select(m_order.empty() ? -1 : m_order.front());
    // Must follow Load, whose Clear sets the flag to 1; reset any earlier, each refresh would load
    // again.
    m_reloadNeeded = 0;
    CheckCacheBudget();
    return 1;
}

// Hands out full copies in display order. The bitmaps are shared with the model rather than
// duplicated, and a failure leaves items empty and count 0.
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
        // A session that needs a new login cannot serve the next refresh either, so the disconnect
        // command is queued for the application.
        if (m_session != nullptr && m_session->NeedsRelogin() == 1)
            m_host.PostCommand(kCmdDisconnect);
        return 0;
    }
    if (settings.GetDisplayMode() == ToInt(DisplayMode::kThumbnails) &&
        m_thumbnails.IsSuspended() == 0)
        // No job starts when no file needs a thumbnail.
        (void)m_thumbnails.StartJob(-1);
    return 1;
}

// Needs m_totalKB of the current listing and m_cacheTooSmall already reset, since it only ever
// sets that flag.
void CFileListModel::CheckCacheBudget() {
    std::vector<std::string> names;
    names.reserve(m_items.size());
    for (const FileItem& item : m_items)
        names.emplace_back(NameOf(item.entry));
    m_cache.PurgeBox(names);
    // Whole megabytes, rounded down: 2047 KB counts as 1.
    const int64_t need = m_totalKB / 1024;
    if (need <= m_cache.GetFreeMB())
        return;
    // Other boxes are touched only when this listing does not fit. The free space is then asked
    // for again, and the flag is set only if it still falls short.
    m_cache.ClearOtherBoxes();
    if (need > m_cache.GetFreeMB())
        m_cacheTooSmall = 1;
}

// Puts the item back to having no thumbnail, with -1 for unknown numbers; jobState is left alone.
// The result is false only when closing the PDF was tried and failed.
bool CFileListModel::ReleaseThumbnail(FileItem& item, bool closePdf) {
    bool closed = true;
    item.thumbnail.reset();
    if (item.pdfDocument != 0 && closePdf && m_pdf != nullptr)
        closed = m_pdf->Close(item.pdfDocument) == 1;
    // The handle is forgotten even when it was not closed, so nothing can use or close it through
    // this item later.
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
        // The call stands to the left of &&, so the remaining PDFs are still released after one
        // has failed.
        if (item.entry.type == ToInt(FileType::kPdf))
            all = ReleaseThumbnail(item, closePdf != 0) && all;
    }
    return all;
}

// Items are released before the vector is emptied, because destroying a FileItem does not close
// its PDF handle. m_listRead, m_leftOut and the gaps text are not touched here.
int CFileListModel::Clear() {
    for (FileItem& item : m_items)
        ReleaseThumbnail(item, true);
    m_items.clear();
    m_items.shrink_to_fit();
    m_order.clear();
    m_order.shrink_to_fit();
    m_selected = -1;
    m_selectedIds.clear();
    m_thumbnails.ForgetStart();
    m_reloadNeeded = 1;
    m_loaded = 0;
    m_totalKB = 0;
    m_cacheTooSmall = 0;
    return 1;
}

// A negative id clears the selection and succeeds; an id past the end also clears it but fails.
// With 3 files, -5 returns 1 and 3 returns 0, and both leave -1 selected.
int CFileListModel::Select(int id) {
    m_selectedIds.clear();
    if (id >= Count()) {
        m_selected = -1;
        return 0;
    }
    m_selected = id < 0 ? -1 : id;
    if (m_selected >= 0)
        m_selectedIds.push_back(m_selected);
    return 1;
}

// One bad id rejects the whole set and clears the selection.
int CFileListModel::SelectMany(const std::vector<int>& ids, int current) {
    for (const int id : ids) {
        if (id < 0 || id >= Count()) {
            Select(-1);
            return 0;
        }
    }
    m_selectedIds = ids;
    const bool inSelection = std::find(ids.begin(), ids.end(), current) != ids.end();
    // A current id outside the set gives way to the first one: ids 4 and 2 with current 7 make 4
    // the current file.
    m_selected = inSelection ? current : (ids.empty() ? -1 : ids.front());
    return 1;
}

std::vector<int> CFileListModel::SelectedInOrder() const {
    std::vector<int> ids = m_selectedIds;
    // Sorted by display position, not by the order of selecting. An id missing from m_order has
    // position -1 and comes first.
    std::stable_sort(ids.begin(), ids.end(),
                     [this](int a, int b) { return IndexOf(a) < IndexOf(b); });
    return ids;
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

// The match is exact, including case, unlike the search in NameHolds.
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
        // Unless only the name counts, size and time must agree too, so a file replaced under the
        // same name is not taken for the old one.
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

// The bytes are summed before dividing: two files of 600 bytes give 1 KB, where dividing each one
// first would give 0.
int64_t CFileListModel::TotalSizeKB() const {
    int64_t bytes = 0;
    for (const FileItem& item : m_items)
        bytes += item.entry.size;
    return bytes / 1024;
}

// Keeps the items but sets m_loaded to 0, which makes the next RefreshIds load again.
int CFileListModel::Resume() {
    m_loaded = 0;
    m_totalKB = 0;
    m_cacheTooSmall = 0;
    m_thumbnails.Resume();
    return 1;
}

int CFileListModel::OnEvent(int code, int a, int b, bool& toViews) {
    (void)b;
    // Tells the caller whether the event is meant for the views as well; cases that settle it here
    // set this to false.
    toViews = true;
    CAppSettings& settings = m_host.Settings();
    switch (code) {
    case kEventPdfSize:
        toViews = false;
        SetPdfSizeLimit(settings.GetPdfSize());
        return 1;
    case kEventOptions:
        // The cache settings changed while a box is open.
        if (Connected() && m_cache.CopyFrom(m_host.Cache()) != 1)
            return 0;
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
        // The start succeeds without this block; the viewer environment is then simply not set.
        if (m_host.BuildViewerEnvironment(block) == 1)
            m_operations.SetViewerEnvironment(block.data(), static_cast<int>(block.size()));
        return 1;
    }
    case kEventView:
    case kEventOpen:
        // The command shows the pending message when the event fails.
        toViews = false;
        return m_operations.OnViewEvent(code == kEventView);
    case kEventRename:
    case kEventDelete:
        toViews = false;
        return m_operations.OnChangeEvent(code == kEventRename);
    case kEventConvert:
        toViews = false;
        return m_operations.OnConvertEvent();
    case kEventMakeSearchable:
        toViews = false;
        return m_operations.OnMakeSearchableEvent();
    case kEventSearchableEnded:
        toViews = false;
        return m_operations.OnSearchableEndedEvent();
    case kEventCopyToFolder:
        toViews = false;
        return m_operations.OnCopyToFolderEvent();
    case kEventRefresh:
        // The views are told to drop their items before the list is invalidated. No listing is
        // read here; the next RefreshIds does that and, as the selection is cleared below, picks
        // the first file.
        m_host.SendEvent(kEventClearItems, 0, 0);
        m_thumbnails.Suspend();
        Resume();
        Select(-1);
        return 1;
    case kEventDisplayMode:
        if (a != ToInt(DisplayMode::kThumbnails))
            m_thumbnails.StopJobByUser();
        return 1;
    case kEventQueryStop:
        toViews = false;
        // Asks the host's session, because m_session is null while the model is detached.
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
        // Clear leaves the read state and the left-out names alone, so both are reset by hand.
        m_listRead = ListRead::kRead;
        m_leftOut.clear();
        if (m_cache.GetMode() == CLocalCache::kModeNone)
            m_cache.ClearBox();
        m_cache.Trim();
        m_cache.Reset();
        return 1;
    case kEventSuspendThumbnails:
        m_thumbnails.Suspend();
        return 1;
    default:
        return 1;
    }
}

int CFileListModel::OnJobNotification(int kind, int id) {
    if (m_session == nullptr)
        return 0;
    // Only the end of a job is handled here; other notices concern the thumbnails.
    if (kind == kNotifyFinished)
        return JobEnded(id);
    return m_thumbnails.OnNotification(kind, id);
}

// Fetches the record of the ended job, works out which event it stands for, clears the job's queue
// entries and sends the event last.
int CFileListModel::JobEnded(int id) {
    NotifyRecord record;
    if (m_session->GetRecord(kNotifyFinished, id, record, 1) != 1)
        return 0;
    int event = 0;
    JobEndOutcome outcome;
    // Download jobs feed the thumbnails and raise no event, so event stays 0.
    if (record.jobKind == kJobDownload) {
        m_thumbnails.JobEnded(record.code);
    } else if (record.jobKind == kJobOcr) {
        event = kEventSearchableEnded;
        // Code 0 is the only success; the warnings keep their default.
        outcome.succeeded = record.code == 0 ? 1 : 0;
    } else if (ReadJobEndOutcome(record, outcome)) {
        for (const JobEndEvent& entry : kJobEndEvents) {
            if (entry.jobKind == outcome.jobKind)
                event = entry.event;
        }
    }
    // Only the ended job's records: a job started since keeps its own.
    m_session->Queue().ClearJob(record.jobSerial);
    CFtpSession::FreeRecord(record);
    // Sent after the clean-up, so a handler that starts a new job finds the old job's records
    // already cleared.
    if (event != 0)
        m_host.SendEvent(event, outcome.succeeded, outcome.warnings);
    return 1;
}

// The pointer holds until the next Clear or Load, the places where m_items changes its size.
FileItem* CFileListModel::Item(int id) {
    if (id < 0 || id >= Count())
        return nullptr;
    return &m_items[static_cast<std::size_t>(id)];
}

int CFileListModel::AttachThumbnail(int id, std::vector<uint8_t> bitmap, int pageCount, int width,
                                    int height) {
    FileItem* item = Item(id);
    if (item == nullptr)
        return 0;
    // Must come before the assignments, since it resets the page count and the dimensions to -1.
    ReleaseThumbnail(*item, true);
    // The old bitmap is replaced, never modified, so copies of the item made earlier keep a valid
    // picture.
    item->thumbnail = std::make_shared<const std::vector<uint8_t>>(std::move(bitmap));
    item->pageCount = pageCount;
    item->width = width;
    item->height = height;
    item->hasThumbnail = 1;
    return 1;
}

int CFileListModel::AttachPdfDocument(int id, int document, int pageCount, int width, int height) {
    FileItem* item = Item(id);
    if (item == nullptr)
        return 0;
    ReleaseThumbnail(*item, true);
    // From here on the item holds the handle, and ReleaseThumbnail is what closes it.
    item->pdfDocument = document;
    item->pageCount = pageCount;
    item->width = width;
    item->height = height;
    item->hasThumbnail = 1;
    return 1;
}

// Stores the numbers only; hasThumbnail and the bitmap stay as they are.
int CFileListModel::SetImageInfo(int id, int pageCount, int width, int height) {
    FileItem* item = Item(id);
    if (item == nullptr)
        return 0;
    item->pageCount = pageCount;
    item->width = width;
    item->height = height;
    return 1;
}

int CFileListModel::SetJobState(int id, int state) {
    FileItem* item = Item(id);
    if (item == nullptr)
        return 0;
    item->jobState = state;
    // Sent after the state is stored, so a listener that reads the item sees the new value.
    m_host.SendEvent(kEventItemChanged, id, 0);
    return 1;
}

// Derives the path again from the present name; ItemRenamed changes the name but not localPath.
int CFileListModel::UpdateLocalPath(int id) {
    FileItem* item = Item(id);
    if (item == nullptr)
        return 0;
    const std::string name(NameOf(item->entry));
    if (m_cache.GetCachedPath(item->localPath, name, 0) != 1) {
        SayIfUnusableName(m_cache, name);
        return 0;
    }
    return 1;
}

void CFileListModel::ItemRenamed(int id, const std::string& newName) {
    FileItem* item = Item(id);
    // The name must leave room for the closing zero, so one as long as the array is refused
    // without a message.
    if (item == nullptr || newName.size() >= sizeof(item->entry.name))
        return;
    // Copied, because NameOf is only a view into the array that is overwritten next, and the cache
    // still needs the old name.
    const std::string oldName(NameOf(item->entry));
    // Zero-filling first supplies the terminator and removes the tail of a longer old name.
    std::memset(item->entry.name, 0, sizeof(item->entry.name));
    std::memcpy(item->entry.name, newName.data(), newName.size());
    // PDFs keep no renamable cached copy of their own name.
    if (item->entry.type != ToInt(FileType::kPdf))
        m_cache.RenameCached(oldName, newName);
    m_reloadNeeded = 1;
}

// The item stays in m_items, because erasing it would shift the ids of the files behind it; the
// reload flag gets rid of it at the next refresh.
void CFileListModel::ItemDeleted(int id) {
    FileItem* item = Item(id);
    if (item == nullptr)
        return;
    ReleaseThumbnail(*item, true);
    m_cache.DeleteCached(std::string(NameOf(item->entry)));
    const int n = static_cast<int>(m_order.size());
    const int p = IndexOf(id);
    int next = -1;
    // The following file is selected, or the previous one at the end: in the order 5, 2, 8
    // deleting 2 picks 8, and deleting 8 picks 2. The choice is made before the erase, while the
    // positions still hold.
    if (n > 1 && p >= 0)
        next = m_order[static_cast<std::size_t>(p + 1 < n ? p + 1 : p - 1)];
    // Gone from the order too, so that the next deletion of several never
    // hands the selection to a file already deleted.
    if (p >= 0)
        m_order.erase(m_order.begin() + p);
    Select(next);
    m_reloadNeeded = 1;
}
