#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filelist/PdfConverter.h"

class CFileListModel;
class CSearchableJob;
class IFileListHost;
class IFileOpsUi;
struct FileItem;

// What a person does with one file of the list: delete or rename it on the
// printer, fetch it, copy it out, drag it, show it in the viewer, open it
// with the desktop's program and convert a PDF. Each stops the thumbnail job
// while it talks to the printer and restarts it afterwards. Operations
// return 1 for success and 0 for failure, with the reason pending unless
// stated; ids are FileItem ids.
class CFileOperations {
public:
    CFileOperations(CFileListModel& files, IFileListHost& host);
    CFileOperations(const CFileOperations&) = delete;
    CFileOperations& operator=(const CFileOperations&) = delete;

    // What a person sees of the file operations; null: Rename, View, Open
    // and ConvertPdf fail.
    void SetOpsUi(IFileOpsUi* ui) { m_ui = ui; }
    bool HasOpsUi() const { return m_ui != nullptr; }
    // A null block or a length of 0 or less frees the stored block.
    void SetViewerEnvironment(const char* bytes, int length);
    const std::vector<char>& ViewerEnvironment() const { return m_environment; }
    // The converter library's call ConvertPdf uses; tests feed results.
    void SetPdfConvert(CPdfConverter::ConvertFunction convert) { m_convert = std::move(convert); }

    // Deletes the selected file on the printer after asking; changed is 1
    // when it was deleted (the selection then moves to its neighbour).
    [[nodiscard]] int Delete(int& changed);
    // With several files selected: asks once for all, then deletes them in
    // sorted order under one progress window. A cancel stops before the
    // next file; a failure names the file and stops. changed is 1 when any
    // was deleted.
    [[nodiscard]] int DeleteSeveral(const std::vector<int>& ids, int& changed);
    // Copies the selected files into folder (asked for when a dialog is
    // there), fetching what is not cached, under one progress window. A
    // file of the same name there is replaced only when the person says
    // so. folder: where the dialog starts, afterwards the chosen one;
    // aborted is 1 after a cancel (still a success).
    [[nodiscard]] int CopyToFolder(std::string& folder, int& aborted);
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
    // Fetches the selected scans (JPEG, TIFF, PDF) and starts the job that
    // makes searchable PDFs of them on the session's worker, in the job
    // progress window; the window stays live meanwhile. A language without
    // trained data is said before anything is fetched.
    [[nodiscard]] int MakeSearchable(const std::string& languages);
    // After that job's end: the save dialog for each document made, starting
    // in folder (afterwards the last chosen file's folder), then one message
    // naming the documents that failed and the pages that kept no text.
    // Nothing is kept of a cancelled job.
    [[nodiscard]] int SaveSearchable(std::string& folder);
    bool SearchableRunning() const { return m_searchable != nullptr; }

    // The application's commands on the selected file. A failure on a lost
    // connection posts the disconnect command; rename and delete broadcast
    // their change and count as done, as does the conversion, whose trouble
    // has been shown already.
    [[nodiscard]] int OnViewEvent(bool view);
    [[nodiscard]] int OnChangeEvent(bool rename);
    [[nodiscard]] int OnConvertEvent();
    [[nodiscard]] int OnMakeSearchableEvent();
    [[nodiscard]] int OnSearchableEndedEvent();
    [[nodiscard]] int OnCopyToFolderEvent();

private:
    [[nodiscard]] int ViewOrOpen(int id, bool view);
    // One file of CopyToFolder: 1 copied or skipped, 0 failed (pending).
    [[nodiscard]] int CopyOneToFolder(int id, const std::string& folder, int& aborted);
    // Says that name could not be handled, with the pending reason.
    static void ShowFailureOf(uint32_t textId, const std::string& name);
    // Fetches each scan of ids into the job; 0 with the reason shown (the
    // document named), 1 with aborted set when the person cancelled a fetch.
    [[nodiscard]] int FetchForSearchable(const std::vector<int>& ids, CSearchableJob& job,
                                         int& aborted);
    void DropSearchableCopies(CSearchableJob& job);
    [[nodiscard]] int StartViewer(const FileItem& item, const std::string& path);
    [[nodiscard]] int RunOpener(const std::string& path);
    // The cached copy of a file is not kept when caching is off.
    void DropCopyIfNotCaching(const FileItem& item);
    void DisconnectIfLost();
    int StopJob();
    int RestartJob();

    CFileListModel& m_files;
    IFileListHost& m_host;
    IFileOpsUi* m_ui = nullptr;
    std::vector<char> m_environment;
    CPdfConverter::ConvertFunction m_convert = SlimdocConvert;
    // The searchable-PDF job from its start until its end is handled; the
    // job's body holds it as well.
    std::shared_ptr<CSearchableJob> m_searchable;
};
