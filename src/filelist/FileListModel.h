#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/ViewModes.h"
#include "cache/LocalCache.h"
#include "filelist/FileItem.h"
#include "filelist/FileOperations.h"
#include "filelist/ThumbnailScheduler.h"
#include "session/FtpSession.h"

class IFileListHost;
class IPdfPages;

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
    // The attached session; null when none.
    CFtpSession* Session() const { return m_session; }
    CThumbnailScheduler& Thumbnails() { return m_thumbnails; }
    const CThumbnailScheduler& Thumbnails() const { return m_thumbnails; }
    CFileOperations& Operations() { return m_operations; }
    void SetPdfAvailable(int flag) { m_pdfAvailable = flag != 0 ? 1 : 0; }
    void SetPdfSizeLimit(int bytes) { m_pdfSizeLimit = bytes; }
    // The PDF page library's calls; null: no PDF is opened.
    void SetPdfPages(IPdfPages* pages) { m_pdf = pages; }
    IPdfPages* PdfPages() const { return m_pdf; }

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
    // Several files at once (ids of the table; current is the one the file
    // commands of a single file act on, else the first). An unknown id
    // selects nothing and fails.
    int SelectMany(const std::vector<int>& ids, int current);
    int Selected() const { return m_selected; }
    // How many files are selected.
    int SelectedCount() const { return static_cast<int>(m_selectedIds.size()); }
    // The selected ids in sorted order.
    std::vector<int> SelectedInOrder() const;
    // The item's position in sorted order, -1 when unknown.
    int IndexOf(int id) const;
    // Valid until the table changes; nullptr for an unknown id.
    const FileItem* ItemById(int id) const;
    // The ids in sorted order.
    const std::vector<int>& SortedIds() const { return m_order; }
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

    // Forgets the loaded list's state, so the next refresh loads again, and
    // lets the thumbnail work go on.
    int Resume();

    // Frees the item's picture and closes (closePdf 1) or forgets its PDF
    // document.
    int ReleaseThumbnail(int id, int closePdf);
    // Clears the PDF-available flag and releases every PDF item; true when
    // every document closed.
    bool ReleasePdfDocuments(int closePdf);

    // The changes the scheduler and the operations make to an item; each
    // fails for an unknown id. A new picture replaces the item's old one.
    [[nodiscard]] int AttachThumbnail(int id, std::vector<uint8_t> bitmap, int pageCount, int width,
                                      int height);
    // An open document of the PDF page library becomes the item's picture.
    [[nodiscard]] int AttachPdfDocument(int id, int document, int pageCount, int width, int height);
    // The page count and full size of the item's file.
    int SetImageInfo(int id, int pageCount, int width, int height);
    // Sets the thumbnail job state and tells the views the item changed.
    int SetJobState(int id, int state);
    // The cached copy's path for the item's current name; says why when the
    // cache cannot name it.
    [[nodiscard]] int UpdateLocalPath(int id);
    // The file was renamed on the printer: the item and its cached copy
    // take the new name (shorter than the name field), and the list is
    // loaded again on the next refresh.
    void ItemRenamed(int id, const std::string& newName);
    // The file was deleted on the printer: its picture and cached copy go,
    // the selection moves to its neighbour in sorted order and the list is
    // loaded again on the next refresh.
    void ItemDeleted(int id);

    // An application event. toViews tells whether the document passes it
    // on to the views (whose result then counts instead).
    int OnEvent(int code, int a, int b, bool& toViews);
    // The session's notification receiver: 1 when the record was taken.
    [[nodiscard]] int OnJobNotification(int kind, int id);

    CLocalCache& Cache() { return m_cache; }
    const CLocalCache& Cache() const { return m_cache; }
    int PdfAvailable() const { return m_pdfAvailable; }
    int PdfSizeLimit() const { return m_pdfSizeLimit; }
    int IsCacheTooSmall() const { return m_cacheTooSmall; }
    int IsLoaded() const { return m_loaded; }
    int NeedsReload() const { return m_reloadNeeded; }
    int64_t LoadedSizeKB() const { return m_totalKB; }
    // What the listing of the last load could not take in, as the status
    // bar says it: how many of its lines could not be read, and that it may
    // be incomplete; "" when it was whole.
    const std::string& ListingGapsText() const { return m_listingGapsText; }
    // How the last reading of the list ended: read, cancelled by the person,
    // refused by the printer, or failed with the printer gone (no
    // connection left).
    enum class ListRead { kRead, kCancelled, kRefused, kGone };
    ListRead LastListRead() const { return m_listRead; }
    // The files of the box the list does not show (a type it does not show,
    // a name too long or one the file-name check refuses).
    const std::vector<std::string>& LeftOutNames() const { return m_leftOut; }
    // The bytes of every file the list holds.
    int64_t LoadedBytes() const;

    // The listing entries that stay in the list: JPEG, TIFF and PDF files
    // whose names without extension pass the file-name check.
    [[nodiscard]] static bool KeepsEntry(const BoxFileEntry& entry);
    // Whether name holds needle, letters A to Z matched without case; every
    // name holds the empty needle.
    [[nodiscard]] static bool NameHolds(const char* name, const std::string& needle);
    // The ids among ids (in their order) whose names hold needle.
    void FilterIds(const std::vector<int>& ids, const std::string& needle,
                   std::vector<int>& out) const;
    // Three-way comparison of two entries by sort key (ascending).
    [[nodiscard]] static int Compare(const BoxFileEntry& a, const BoxFileEntry& b, int sortKey);
    // Stable sort of ids (indexes into items) by sortKey, ascending
    // (sortOrder 0) or descending (1): equal items keep their order.
    static void SortIds(const std::vector<FileItem>& items, std::vector<int>& ids, int sortKey,
                        int sortOrder);

private:
    int Load();
    bool ReleaseThumbnail(FileItem& item, bool closePdf);
    FileItem* Item(int id);
    void CheckCacheBudget();
    bool Connected() const;
    [[nodiscard]] int JobEnded(int id);

    IFileListHost& m_host;
    CFtpSession* m_session = nullptr;
    CLocalCache m_cache;
    // In id order (m_items[i].id == i); m_order holds the sorted positions.
    std::vector<FileItem> m_items;
    std::vector<int> m_order;
    int m_selected = -1;
    std::vector<int> m_selectedIds; // holds m_selected when one is selected
    int64_t m_totalKB = 0;
    int m_loaded = 0;
    int m_reloadNeeded = 1;
    int m_pdfAvailable = 0;
    int m_pdfSizeLimit = -1;
    int m_cacheTooSmall = 0;
    std::string m_listingGapsText;
    ListRead m_listRead = ListRead::kRead;
    std::vector<std::string> m_leftOut;
    IPdfPages* m_pdf = nullptr;
    CThumbnailScheduler m_thumbnails{*this, m_host};
    CFileOperations m_operations{*this, m_host};
};
