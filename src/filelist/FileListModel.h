#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/ViewModes.h"
#include "cache/LocalCache.h"
#include "filelist/FileItem.h"
#include "filelist/PdfConverter.h"
#include "session/FtpSession.h"

class CDownloadQueue;
class IFileListHost;
class IFileOpsUi;
class IJobHost;
class IPdfPages;
struct NotifyRecord;

// The files of the box open on the connected printer, the order the user
// wants them in, the selection, and what is known about each file locally.
// It owns the item table; views ask it by item id. Everything runs on the
// user-interface thread. Operations return 1 for success and 0 for failure
// unless stated; ids are FileItem ids, -1 for none.
class CFileListModel {
public:
    explicit CFileListModel(IFileListHost& host);
    ~CFileListModel();
    CFileListModel(const CFileListModel&) = delete;
    CFileListModel& operator=(const CFileListModel&) = delete;

    // Remembers the session, makes this model its notification receiver
    // and installs the thumbnail job's body; 0 for no session.
    int Attach(CFtpSession* session);
    // Unregisters the receiver, clears the table and frees the viewer's
    // environment block.
    void Detach();
    void SetPdfAvailable(int flag) { m_pdfAvailable = flag != 0 ? 1 : 0; }
    void SetPdfSizeLimit(int bytes) { m_pdfSizeLimit = bytes; }
    // A null block or a length of 0 or less frees the stored block.
    void SetViewerEnvironment(const char* bytes, int length);
    // The PDF page library's calls; null: no PDF is opened.
    void SetPdfPages(IPdfPages* pages) { m_pdf = pages; }

    // Loads the list when needed (force, or not yet loaded), sorts it by
    // sortKey 0..3 (name, date, size, type) ascending (sortOrder 0) or
    // descending (1), keeps the selection by name and copies the table out
    // in sorted order. Fails quietly without a connected session or with a
    // key or order out of range; a failed listing leaves the session's
    // message pending and the table empty.
    [[nodiscard]] int Refresh(std::vector<FileItem>& items, int& count, int sortKey, int sortOrder,
                              int force);
    // The same, handing out the ids in sorted order only.
    [[nodiscard]] int RefreshIds(std::vector<int>& ids, int sortKey, int sortOrder, int force);
    // The refresh a view asks for: key and order from the settings; a
    // connection lost on the way posts the disconnect command; in thumbnail
    // mode the job starts from the top unless suspended.
    [[nodiscard]] int RefreshForView(std::vector<int>& ids, int force);
    int Clear();

    // An id at or beyond the table's size fails; a negative one selects
    // nothing.
    int Select(int id);
    int Selected() const { return m_selected; }
    // The item's position in sorted order, -1 when unknown.
    int IndexOf(int id) const;
    // Valid until the table changes; nullptr for an unknown id.
    const FileItem* ItemById(int id) const;
    int CopyItem(int id, FileItem& out) const;
    int CopyEntry(int id, BoxFileEntry& out) const;
    // Exact, case-sensitive.
    int IdByName(const char* name) const;
    // nameOnly 0 also compares size and time stamp.
    int IdByEntry(const BoxFileEntry& entry, int nameOnly) const;
    bool SelectedNameAndType(std::string& name, FileType& type) const;
    // The file's path in the temporary box folder (the folder is made).
    int TempPathFor(int id, std::string& out) const;
    int Count() const { return static_cast<int>(m_items.size()); }
    // Sum of all sizes in kilobytes, truncated.
    int64_t TotalSizeKB() const;

    // Thumbnail job control.
    [[nodiscard]] int StartJob(int fromId);
    int RestartJob();
    int StopJob();
    int StopJobByUser();
    int Suspend();
    int Resume();
    // The thumbnail job's body (Attach installs RunThumbnailJob); without
    // one StartJob starts nothing, because the session would only fail the
    // job.
    int SetDownloadBody(CFtpSession::DownloadBody body);
    // The thumbnail job, on the worker thread: works with the session's
    // client and the cache settings of the StartJob that started it.
    [[nodiscard]] int RunThumbnailJob(IJobHost& host, CDownloadQueue& queue);

    // Opens a PDF item's document for drawing (only while PDF is available)
    // within the size limit: a limit of 0 refuses every file, a positive
    // one files of more bytes per page, a negative one none.
    [[nodiscard]] int OpenPdfForDisplay(int id);
    // Page count and full size of an item's file, read from its cached
    // copy; nothing is done for an item that has its picture.
    [[nodiscard]] int ReadImageInfo(int id);
    // Frees the item's picture and closes (closePdf 1) or forgets its PDF
    // document.
    int ReleaseThumbnail(int id, int closePdf);
    // Clears the PDF-available flag and releases every PDF item; true when
    // every document closed.
    bool ReleasePdfDocuments(int closePdf);

    // What a person sees of the file operations; null: Rename fails.
    void SetOpsUi(IFileOpsUi* ui) { m_ui = ui; }
    // Deletes the selected file on the printer after asking; changed is 1
    // when it was deleted (the selection then moves to its neighbour).
    int Delete(int& changed);
    // Renames the selected file on the printer to the name the rename
    // dialog gives; changed is 1 when the name changed.
    [[nodiscard]] int Rename(int& changed);
    // Downloads the item into the cache unless its copy is current, then
    // reads its image information; aborted is 1 when the person cancelled
    // (still a success).
    [[nodiscard]] int Fetch(int id, int& aborted);
    // Copies the item's cached copy to path, in the single-file progress
    // window once it takes a while; a cancel there sets aborted (and fails).
    // What was at path stays until the copy is complete; a failed or
    // cancelled copy leaves it as it was.
    [[nodiscard]] int CopyTo(int id, const std::string& path, int& aborted);
    // Fetches the item and copies it to its path in the temporary box
    // folder (TempPathFor), for a drop target. aborted is 1 when the person
    // cancelled (still a success, quietly). The job stays stopped after a
    // success: the drag that asked restarts it when it ends.
    [[nodiscard]] int ExportForDrag(int id, int& aborted);
    // Shows the item (-1: the selected one) in the viewer program; a PDF
    // goes to the desktop's opener instead.
    [[nodiscard]] int View(int id);
    // Opens the item with the program the desktop associates with its type.
    [[nodiscard]] int Open(int id);
    // Converts the selected PDF into a file the person chooses in the save
    // dialog. folder: where the dialog starts ("" for home); afterwards the
    // chosen file's folder.
    [[nodiscard]] int ConvertPdf(std::string& folder);
    // The converter library's call ConvertPdf uses; tests feed results.
    void SetPdfConvert(CPdfConverter::ConvertFunction convert) { m_convert = std::move(convert); }

    // An application event. toViews tells whether the document passes it
    // on to the views (whose result then counts instead).
    int OnEvent(int code, int a, int b, bool& toViews);
    // The session's notification receiver: 1 when the record was taken.
    [[nodiscard]] int OnJobNotification(int kind, int id);

    CLocalCache& Cache() { return m_cache; }
    const std::vector<char>& ViewerEnvironment() const { return m_environment; }
    int PdfAvailable() const { return m_pdfAvailable; }
    int PdfSizeLimit() const { return m_pdfSizeLimit; }
    int IsCacheTooSmall() const { return m_cacheTooSmall; }
    int IsAllDone() const { return m_allDone; }
    int IsSuspended() const { return m_suspended; }
    int IsStoppedByUser() const { return m_stoppedByUser; }
    int IsLoaded() const { return m_loaded; }
    int NeedsReload() const { return m_reloadNeeded; }
    int JobStartId() const { return m_jobStartId; }
    int64_t LoadedSizeKB() const { return m_totalKB; }
    // What the listing of the last load could not take in, as the status
    // bar says it: how many of its lines could not be read, and that it may
    // be incomplete; "" when it was whole.
    const std::string& ListingGapsText() const { return m_listingGapsText; }

    // The listing entries that stay in the list: JPEG, TIFF and PDF files
    // whose names without extension pass the file-name check.
    [[nodiscard]] static bool KeepsEntry(const BoxFileEntry& entry);
    // Three-way comparison of two entries by sort key (ascending).
    [[nodiscard]] static int Compare(const BoxFileEntry& a, const BoxFileEntry& b, int sortKey);
    // Stable sort of ids (indexes into items) by sortKey, ascending
    // (sortOrder 0) or descending (1): equal items keep their order.
    static void SortIds(const std::vector<FileItem>& items, std::vector<int>& ids, int sortKey,
                        int sortOrder);

private:
    int Load();
    bool ReleaseThumbnail(FileItem& item, bool closePdf);
    void FileDone(NotifyRecord& record);
    void FileFailed(const NotifyRecord& record);
    void JobFailed(const NotifyRecord& record);
    void StopDownloadJob();
    void CheckCacheBudget();
    bool Connected() const;
    [[nodiscard]] int JobEnded(int id);
    [[nodiscard]] bool DownloadJobRunning();
    [[nodiscard]] int ViewOrOpen(int id, bool view);
    [[nodiscard]] int StartViewer(const FileItem& item, const std::string& path);
    [[nodiscard]] int RunOpener(const std::string& path);
    [[nodiscard]] int OnConvertEvent();
    bool CachingOff() const { return m_cache.GetMode() == CLocalCache::kModeNone; }

    IFileListHost& m_host;
    CFtpSession* m_session = nullptr;
    CLocalCache m_cache;
    // In id order (m_items[i].id == i); m_order holds the sorted positions.
    std::vector<FileItem> m_items;
    std::vector<int> m_order;
    int m_selected = -1;
    int m_jobStartId = -1;
    int64_t m_totalKB = 0;
    int m_loaded = 0;
    int m_reloadNeeded = 1;
    int m_stoppedByUser = 1;
    std::vector<char> m_environment;
    int m_allDone = 0;
    int m_suspended = 0;
    int m_pdfAvailable = 0;
    int m_pdfSizeLimit = -1;
    int m_cacheTooSmall = 0;
    std::string m_listingGapsText;
    bool m_hasDownloadBody = false;
    IPdfPages* m_pdf = nullptr;
    IFileOpsUi* m_ui = nullptr;
    CPdfConverter::ConvertFunction m_convert = SlimdocConvert;
    // The cache settings the next job starts with: the job keeps its own
    // copy, since this model's changes on every connect.
    std::mutex m_jobCacheMutex;
    CLocalCache m_jobCache;
};
