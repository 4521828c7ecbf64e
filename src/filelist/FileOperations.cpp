/*
 * Carries out the person's commands on the files of the list: delete, rename, copy to a folder,
 * drag out, view, open, convert a PDF and make searchable documents. The On...Event methods are
 * the entry points for commands; they call the worker methods, post the disconnect command or send
 * change events through the host, and keep the last save folder in the settings. Work that needs a
 * file's bytes first runs Fetch, which brings the file into the local cache, and then reads the
 * item's localPath. The thumbnail job is stopped before the session is used, and paths that leave
 * the list unchanged generally restart it. Results are 1 or 0, and a cancel by the person mostly
 * counts as 1, with a separate flag to tell it apart.
 */
#include "filelist/FileOperations.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppEvents.h"
#include "app/CommandIds.h"
#include "config/AppSettings.h"
#include "filelist/BatchJobView.h"
#include "filelist/FileListHost.h"
#include "filelist/FileListModel.h"
#include "filelist/FileOpsRules.h"
#include "filelist/FileOpsUi.h"
#include "filelist/FileProgress.h"
#include "filelist/SearchableJob.h"
#include "filelist/ViewerPlacer.h"
#include "ocr/SearchablePdf.h"
#include "ocr/TrainedData.h"
#include "session/FtpWorker.h"
#include "session/JobView.h"
#include "session/NotifyRecord.h"
#include "util/BusyScope.h"
#include "util/FileSystem.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"
#include "util/OsVersion.h"
#include "util/Paths.h"
#include "util/ReplacingFile.h"
#include "util/ResourceLibrary.h"
#include "util/UniqueFd.h"
#include "util/ViewerCommand.h"

namespace {

constexpr uint32_t kDeleteQuestionText = 2306;
constexpr uint32_t kDeleteSeveralText = 2231;   // how many files to delete
constexpr uint32_t kNotDeletedText = 2232;      // which file could not be deleted
constexpr uint32_t kReplaceQuestionText = 2233; // a file of that name is there
constexpr uint32_t kNotCopiedText = 2235;       // which file could not be copied
constexpr uint32_t kLowResourcesText = 2004;
constexpr uint32_t kViewLowResources = 114;
constexpr uint32_t kOpenLowResources = 115;
// Viewing and opening are refused at this percentage of free resources or below: 10 refuses, 11
// goes on.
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

constexpr uint32_t kSearchableNothingSelected = 1413;
constexpr uint32_t kSearchableNotMade = 2264;     // %s: the document
constexpr uint32_t kSearchableNotSaved = 2265;    // %s: the document
constexpr uint32_t kSearchablePageNoText = 2266;  // %s: document, %s: page
constexpr uint32_t kSearchablePagesNoText = 2267; // %s: document, %s: pages
constexpr uint32_t kSearchableHadText = 2268;     // %s: the document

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
// The exit code here is a filler: RunOpener takes this row as its starting value and never
// compares its exitCode.
constexpr OpenerFailure kOpenerOtherFailure = {0, 122, 2010};

// A text with two "%s", each filled once: a "%" in the first value stays.
std::string FormatTwo(const std::string& format, const std::string& first,
                      const std::string& second) {
    // The format is cut just behind its first "%s", so the first value is never scanned for the
    // second one. With "Replace %s in %s?" at is 8; the parts are "Replace %s" and " in %s?", and
    // a file named "a%s.pdf" comes through whole. A format without "%s" drops the second value.
    const std::size_t at = format.find("%s");
    if (at == std::string::npos)
        return FormatMessageWith(format, first);
    return FormatMessageWith(format.substr(0, at + 2), first) +
           FormatMessageWith(format.substr(at + 2), second);
}

// The length is bounded by the field, so a name that fills it without a terminating null is still
// read within its bounds. The result is a copy that outlives the table entry.
std::string NameOf(const BoxFileEntry& entry) {
    return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

} // namespace

CFileOperations::CFileOperations(CFileListModel& files, IFileListHost& host)
    : m_files(files), m_host(host) {}

// Keeps a copy of the block that StartViewer later splits into its entries. Null or a length of 0
// or less means no block.
void CFileOperations::SetViewerEnvironment(const char* bytes, int length) {
    if (bytes == nullptr || length <= 0) {
        m_environment.clear();
        // clear() alone keeps the capacity, so this asks for the memory to be given back as well.
        m_environment.shrink_to_fit();
        return;
    }
    m_environment.assign(bytes, bytes + length);
}

int CFileOperations::StopJob() {
    return m_files.Thumbnails().StopJob();
}

int CFileOperations::RestartJob() {
    return m_files.Thumbnails().RestartJob();
}

// Without caching, the copy Fetch made serves one command only. Call it after the last read of
// localPath, since the file is deleted by the entry's name.
void CFileOperations::DropCopyIfNotCaching(const FileItem& item) {
    if (m_files.Cache().GetMode() == CLocalCache::kModeNone)
        m_files.Cache().DeleteCached(NameOf(item.entry));
}

// Called by the event methods after a failure. The command is posted only when the session itself
// says it needs a new login, so an ordinary refusal keeps the connection.
void CFileOperations::DisconnectIfLost() {
    CFtpSession* session = m_files.Session();
    if (session != nullptr && session->NeedsRelogin() == 1)
        m_host.PostCommand(kCmdDisconnect);
}

// Puts the file's name before the pending reason, if there is one, and takes over that reason's
// style. The caller must see to it that a pending message belongs to this file.
void CFileOperations::ShowFailureOf(uint32_t textId, const std::string& name) {
    std::string text = FormatMessageWith(LoadText(textId), name);
    const CErrorInfo& pending = PendingMessage();
    if (pending.IsSet())
        text += "\n" + FormatMessageText(pending);
    const uint32_t style = pending.IsSet() ? pending.Style() : kStyleExclamation;
    (void)GetMessagePresenter().Present(MessageCaption(), text, style);
}

// Deletes in the given order and stops at the first failure or cancel. If the third of five files
// fails, the first two are gone, changed is 1, the result is 0 and the last two are not tried. A
// declined question or a cancel gives 1.
int CFileOperations::DeleteSeveral(const std::vector<int>& ids, int& changed) {
    changed = 0;
    CFtpSession* session = m_files.Session();
    if (ids.empty() || session == nullptr)
        return 0;
    StopJob();
    const std::string question =
        FormatMessageWith(LoadText(kDeleteSeveralText), std::to_string(ids.size()));
    if (GetMessagePresenter().Present(MessageCaption(), question, kStyleOkCancel) != kButtonOk) {
        RestartJob();
        return 1;
    }
    // The inner block ends the batch view's life before the thumbnail job may be started again.
    int result = 1;
    {
        CBatchJobView batch(session, static_cast<int>(ids.size()));
        for (std::size_t at = 0; at < ids.size(); ++at) {
            batch.BeginItem(static_cast<int>(at));
            const FileItem* item = m_files.ItemById(ids[at]);
            if (batch.Cancelled() || item == nullptr)
                break;
            // Copied before the deletion, because the name is needed for the message and the item
            // pointer holds only until the table changes.
            const std::string name = NameOf(item->entry);
            if (session->DeleteFile(name.c_str()) != 1) {
                // A cancel is the person's own choice: the loop ends without a message and the
                // result stays 1.
                if (!session->LastCancelled()) {
                    ShowFailureOf(kNotDeletedText, name);
                    result = 0;
                }
                break;
            }
            // The model leaves the reload to the next refresh, so the ids still to come keep their
            // meaning during the loop.
            m_files.ItemDeleted(ids[at]);
            changed = 1;
        }
    }
    // A list that changed is loaded again, which starts the job as needed.
    if (changed == 0)
        RestartJob();
    return result;
}

// Several selected files take the batch path; one file is asked for by name. changed becomes 1
// only when the printer has deleted something, whatever the result says.
int CFileOperations::Delete(int& changed) {
    changed = 0;
    if (m_files.SelectedCount() > 1)
        return DeleteSeveral(m_files.SelectedInOrder(), changed);
    const int id = m_files.Selected();
    const FileItem* item = m_files.ItemById(id);
    CFtpSession* session = m_files.Session();
    if (item == nullptr || session == nullptr)
        return 0;
    StopJob();
    const std::string name = NameOf(item->entry);
    // The name may hold "%", so it is not a printf argument.
    const std::string question = FormatMessageWith(LoadText(kDeleteQuestionText), name);
    if (GetMessagePresenter().Present(MessageCaption(), question, kStyleOkCancel) != kButtonOk) {
        RestartJob();
        return 1;
    }
    if (session->DeleteFile(name.c_str()) != 1) {
        RestartJob();
        if (session->LastCancelled())
            return 1;
        ShowMessage();
        return 0;
    }
    m_files.ItemDeleted(id);
    changed = 1;
    return 1;
}

// Gives 1 with changed 0 when the dialog is dismissed, the name stays the same or the request is
// cancelled. The item takes the new name only after the printer has accepted it.
int CFileOperations::Rename(int& changed) {
    changed = 0;
    const int id = m_files.Selected();
    const FileItem* item = m_files.ItemById(id);
    CFtpSession* session = m_files.Session();
    if (item == nullptr || session == nullptr || m_ui == nullptr)
        return 0;
    StopJob();
    const std::string oldName = NameOf(item->entry);
    std::string newName;
    if (m_ui->AskNewName(oldName, newName) != 1 || newName == oldName) {
        RestartJob();
        return 1;
    }
    // The name field needs room for the terminating null, so the longest name is one byte shorter
    // than the field. ItemRenamed relies on this limit.
    if (newName.size() >= sizeof(item->entry.name)) {
        RestartJob();
        return 0;
    }
    int renamed = 0;
    {
        // The busy state covers just the request; the block ends it before a failure message is
        // shown.
        const CBusyScope<IJobView> wait(session->GetJobView());
        // The new name comes first, the old one second. Both are plain strings, so the compiler
        // would not notice a swap.
        renamed = session->RenameFile(newName.c_str(), oldName.c_str());
    }
    if (renamed != 1) {
        RestartJob();
        if (session->LastCancelled())
            return 1;
        ShowMessage();
        return 0;
    }
    m_files.ItemRenamed(id, newName);
    changed = 1;
    return 1;
}

// Brings the file into the cache for the callers that read localPath. There are three outcomes: 0
// is a failure, 1 with aborted 0 means the file is there, and 1 with aborted 1 means the person
// cancelled. Callers must check aborted before they use the file.
int CFileOperations::Fetch(int id, int& aborted) {
    aborted = 0;
    CFtpSession* session = m_files.Session();
    if (m_files.ItemById(id) == nullptr || session == nullptr)
        return 0;
    // A rename leaves the stored path behind the name.
    if (m_files.UpdateLocalPath(id) != 1)
        return 0;
    int cancelled = 0;
    if (session->DownloadToCache(m_files.ItemById(id)->entry, cancelled) != 1)
        return 0;
    if (cancelled != 0) {
        aborted = 1;
        return 1;
    }
    // A file without readable image facts shows none.
    (void)m_files.Thumbnails().ReadImageInfo(id);
    return 1;
}

// Copies the item's cached file to path, so Fetch must have succeeded before. Unlike Fetch, a
// cancel returns 0 with aborted 1, which is why callers test both values.
int CFileOperations::CopyTo(int id, const std::string& path, int& aborted) {
    aborted = 0;
    const FileItem* item = m_files.ItemById(id);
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
    // When the size cannot be read the total is 0 and the progress stays at 0 percent; the copy
    // itself goes on to the end of the file.
    const int64_t total = ::fstat(source.Get(), &info) == 0 ? info.st_size : 0;
    // The progress window disables the main window while it exists.
    CFtpSession* session = m_files.Session();
    CFileProgress progress(session != nullptr ? session->GetJobView() : nullptr,
                           FormatMessageWith(LoadText(kCopyingText), NameOf(item->entry)),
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
        // A read interrupted by a signal is tried again, after another look at the cancel flag.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        if (!target.Write(buffer.data(), static_cast<std::size_t>(n)))
            return 0;
        copied += n;
        // Multiplied before dividing, since the integer quotient alone would be 0 until the end:
        // 262144 of 1048576 bytes gives 25.
        progress.SetPercent(total > 0 ? static_cast<int>(copied * 100 / total) : 0);
    }
    // The creation time is set after the commit, because until then path still names the earlier
    // file or nothing.
    if (!target.Commit(true))
        return 0;
    int64_t created = 0;
    return GetCreationTime(item->localPath, created) && SetCreationTime(path, created) ? 1 : 0;
}

// One step of CopyToFolder. It gives 1 when the file was copied, when the person kept the existing
// one, or when the work was cancelled with aborted set; only 0 is a failure to report.
int CFileOperations::CopyOneToFolder(int id, const std::string& folder, int& aborted) {
    const FileItem* item = m_files.ItemById(id);
    if (item == nullptr)
        return 0;
    const std::string name = NameOf(item->entry);
    const std::string target = folder + "/" + name;
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link counts as a file to ask about even when
    // it points to a folder or to nothing.
    if (::lstat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            // A folder of that name is not a file to replace.
            SetMessageId(kCopyTargetFailed, kCopyTargetText, kStyleInformation);
            return 0;
        }
        const std::string question = FormatTwo(LoadText(kReplaceQuestionText), name, folder);
        // Asked before the fetch, so a file the person does not want replaced is not transferred.
        // Any answer but yes skips this file alone and the batch goes on.
        if (GetMessagePresenter().Present(MessageCaption(), question, kStyleYesNoSecondDefault) !=
            kButtonYes)
            return 1;
    }
    if (Fetch(id, aborted) != 1)
        return 0;
    if (aborted != 0)
        return 1;
    const int copied = CopyTo(id, target, aborted);
    // Dropped after a failed or cancelled copy too, as nothing later in this command reads it.
    DropCopyIfNotCaching(*m_files.ItemById(id));
    return copied == 1 || aborted != 0 ? 1 : 0;
}

// folder is the proposal on entry and the chosen folder on return; a dismissed dialog leaves it as
// it was and gives 1. Without a user interface the passed folder is used directly and must not be
// empty.
int CFileOperations::CopyToFolder(std::string& folder, int& aborted) {
    aborted = 0;
    CFtpSession* session = m_files.Session();
    const std::vector<int> ids = m_files.SelectedInOrder();
    if (ids.empty() || session == nullptr)
        return 0;
    StopJob();
    if (m_ui != nullptr) {
        std::string chosen;
        if (m_ui->AskFolder(folder.empty() ? GetHomeFolder() : folder, chosen) != 1 ||
            chosen.empty()) {
            RestartJob();
            return 1;
        }
        folder = chosen;
    }
    if (folder.empty()) {
        RestartJob();
        return 0;
    }
    int result = 1;
    {
        CBatchJobView batch(session, static_cast<int>(ids.size()));
        for (std::size_t at = 0; at < ids.size() && aborted == 0; ++at) {
            batch.BeginItem(static_cast<int>(at));
            const FileItem* item = m_files.ItemById(ids[at]);
            if (item == nullptr || batch.Cancelled()) {
                // Two reasons lead here: a cancel sets aborted, while an id no longer known just
                // ends the loop.
                aborted = batch.Cancelled() ? 1 : 0;
                break;
            }
            const std::string name = NameOf(item->entry);
            // Clears what an earlier file left pending, so that ShowFailureOf cannot attach an old
            // reason to this file's name.
            PendingMessage().Clear();
            if (CopyOneToFolder(ids[at], folder, aborted) == 1)
                continue;
            // A transfer cancelled through the session comes back as a plain failure; here it is
            // turned into an abort without a message.
            if (session->LastCancelled()) {
                aborted = 1;
            } else {
                ShowFailureOf(kNotCopiedText, name);
                result = 0;
            }
            break;
        }
    }
    // With the connection lost the thumbnail job stays stopped.
    if (session->NeedsRelogin() != 1)
        RestartJob();
    return result;
}

int CFileOperations::OnCopyToFolderEvent() {
    CAppSettings& settings = m_host.Settings();
    std::string folder = settings.GetLastSaveDir();
    int aborted = 0;
    const int ok = CopyToFolder(folder, aborted);
    // Stored on every outcome; after a dismissed dialog this writes back the folder that was read.
    settings.SetLastSaveDir(folder.c_str());
    if (ok != 1)
        DisconnectIfLost();
    // Whatever went wrong has been shown already.
    return 1;
}

// Fetches the file and copies it to its path in the temporary box folder. The id must be given: a
// negative one fails here and does not stand for the selection. A cancel in either step gives 1
// with aborted set.
int CFileOperations::ExportForDrag(int id, int& aborted) {
    aborted = 0;
    std::string temp;
    // The path is settled before the job is stopped, so a failure here has nothing to restart.
    if (id < 0 || m_files.Session() == nullptr || m_files.TempPathFor(id, temp) != 1)
        return 0;
    StopJob();
    if (Fetch(id, aborted) != 1) {
        RestartJob();
        return 0;
    }
    const FileItem& item = *m_files.ItemById(id);
    if (aborted != 0) {
        DropCopyIfNotCaching(item);
        return 1;
    }
    int copyAborted = 0;
    const int copied = CopyTo(id, temp, copyAborted);
    DropCopyIfNotCaching(item);
    if (copied != 1 && copyAborted != 0)
        aborted = 1;
    return copied == 1 || copyAborted != 0 ? 1 : 0;
}

int CFileOperations::View(int id) {
    return ViewOrOpen(id, true);
}

int CFileOperations::Open(int id) {
    return ViewOrOpen(id, false);
}

// Shared path of View and Open: check, fetch, copy to a temporary file, then start the viewer or
// the opener on that copy. A negative id stands for the selected file. The checks that set a
// message leave it pending for the caller and come before StopJob, so they need no restart.
int CFileOperations::ViewOrOpen(int id, bool view) {
    if (id < 0)
        id = m_files.Selected();
    const FileItem* found = m_files.ItemById(id);
    CFtpSession* session = m_files.Session();
    if (found == nullptr || session == nullptr || m_ui == nullptr)
        return 0;
    if (GetFreeResourcePercent() <= kLowResourcePercent) {
        SetMessageId(view ? kViewLowResources : kOpenLowResources, kLowResourcesText, kStyleStop);
        return 0;
    }
    if (found->entry.size <= 0) {
        SetMessageId(kEmptyFile, kEmptyFileText, kStyleInformation);
        return 0;
    }
    // A PDF goes to the opener even when viewing was asked for. From here on view means the viewer
    // program only.
    if (found->entry.type == ToInt(FileType::kPdf))
        view = false;
    StopJob();
    int aborted = 0;
    if (Fetch(id, aborted) != 1) {
        if (session->NeedsRelogin() != 1)
            RestartJob();
        return 0;
    }
    if (aborted != 0)
        return 1;
    // Looked up again, since the fetch may have changed the item, its localPath among other
    // things.
    const FileItem& item = *m_files.ItemById(id);
    std::string temp;
    if (m_files.Cache().GetTempPath(temp, nullptr, view ? -1 : item.entry.type) != 1)
        return 0;
    const int copied = CopyTo(id, temp, aborted);
    if (view || copied == 1)
        DropCopyIfNotCaching(item);
    else if (m_files.Cache().GetMode() == CLocalCache::kModeNone)
        ::unlink(temp.c_str());
    if (copied != 1) {
        RestartJob();
        return aborted != 0 ? 1 : 0;
    }
    if (view) {
        // A viewer that cannot start leaves its message pending.
        (void)StartViewer(item, temp);
        RestartJob();
        return 1;
    }
    // A failed start restarts the job too: nothing else would.
    const int opened = RunOpener(temp);
    RestartJob();
    return opened;
}

// The caller must have checked m_ui. The viewer gets the window place worked out from the
// picture's size, the file's name and the path of the temporary copy.
int CFileOperations::StartViewer(const FileItem& item, const std::string& path) {
    std::string program;
    if (!GetViewerPath(program))
        return 0;
    const ScreenArea place = CViewerPlacer::Shared().Place(m_ui->Screen(), m_ui->CaptionHeight(),
                                                           item.width, item.height);
    // The stored block's entries, then the window's place.
    std::vector<std::string> environment;
    // The block is a run of null-terminated entries closed by an empty one. "A=1", "B=2" and the
    // end mark start at 0, 4 and 8: two entries are taken and the loop stops at 8. The bounded
    // length also ends the loop in a block without an end mark.
    for (std::size_t at = 0; at < m_environment.size() && m_environment[at] != '\0';) {
        const char* entry = m_environment.data() + at;
        const std::size_t length = ::strnlen(entry, m_environment.size() - at);
        environment.emplace_back(entry, length);
        at += length + 1;
    }
    // The value is x, y, width and height joined by commas, such as "10,20,800,600".
    environment.push_back(std::string(kViewerGeometryVariable) + "=" + std::to_string(place.x) +
                          "," + std::to_string(place.y) + "," + std::to_string(place.width) + "," +
                          std::to_string(place.height));
    return m_ui->StartDetached({program, kViewerToolkitLiteral, NameOf(item.entry), path},
                               environment);
}

int CFileOperations::RunOpener(const std::string& path) {
    const int exitCode = m_ui->RunOpener(path);
    // An opener still running has reported no failure, so it counts as started.
    if (exitCode == 0 || exitCode == IFileOpsUi::kOpenerRunning)
        return 1;
    // Starts from the general failure and lets a matching row replace it: exit code 4 gives code
    // 121 with text 2008, exit code 7 gives 122 with 2010.
    OpenerFailure failure = kOpenerOtherFailure;
    for (const OpenerFailure& row : kOpenerFailures) {
        if (row.exitCode == exitCode)
            failure = row;
    }
    SetMessageId(failure.code, failure.text, kStyleInformation);
    return 0;
}

// Converts the selected file, from its cached copy to a path the person chooses. folder is updated
// as soon as a path is chosen, so it is kept even when the fetch or the conversion then fails.
int CFileOperations::ConvertPdf(std::string& folder) {
    const int id = m_files.Selected();
    if (id < 0) {
        SetMessageId(kConvertNothingSelected, kConvertFailedText, kStyleInformation);
        return 0;
    }
    // A copy of the entry, which stays usable while the dialog is open whatever happens to the
    // table.
    BoxFileEntry entry;
    if (m_files.CopyEntry(id, entry) != 1) {
        ReportMessageId(kConvertEntryUnreadable, kConvertFailedText, kStyleInformation);
        return 0;
    }
    CFtpSession* session = m_files.Session();
    if (session == nullptr || m_ui == nullptr)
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
    const FileItem& item = *m_files.ItemById(id);
    CPdfConverter converter(item.localPath, path, NameOf(item.entry), session->GetJobView(),
                            m_convert);
    const int converted = converter.Convert();
    DropCopyIfNotCaching(item);
    if (converted != 1 && !converter.Cancelled()) {
        // The converter holds its error in its own object; ShowMessage shows the pending one, so
        // it is copied over first.
        CopyMessage(converter.Error());
        ShowMessage();
        RestartJob();
        return 0;
    }
    RestartJob();
    return 1;
}

// Fetches the files one after another and adds each to the job. Unknown ids and files of other
// types are passed over without a message. After a cancel or a failure the documents added so far
// stay in the job, and the caller drops their copies.
int CFileOperations::FetchForSearchable(const std::vector<int>& ids, CSearchableJob& job,
                                        int& aborted) {
    aborted = 0;
    for (const int id : ids) {
        const FileItem* listed = m_files.ItemById(id);
        if (listed == nullptr || listed->entry.type == ToInt(FileType::kOther))
            continue;
        const std::string name = NameOf(listed->entry);
        if (Fetch(id, aborted) != 1) {
            // The session's reason, after the document it kept from the job.
            ShowFailureOf(kSearchableNotMade, name);
            return 0;
        }
        if (aborted != 0)
            return 1;
        const FileItem& item = *m_files.ItemById(id);
        job.Add(NameOf(item.entry), item.localPath);
    }
    return 1;
}

// The same rule as DropCopyIfNotCaching, but it works from the names in the job: the table may
// have been loaded again since the job began, and its ids would no longer fit.
void CFileOperations::DropSearchableCopies(CSearchableJob& job) {
    if (m_files.Cache().GetMode() != CLocalCache::kModeNone)
        return;
    for (const CSearchableJob::Document& document : job.Documents())
        m_files.Cache().DeleteCached(document.name);
}

// Starts the recognition job and returns while it works; SaveSearchable finishes the work after
// its end. 1 means started, cancelled or a language trouble already shown.
int CFileOperations::MakeSearchable(const std::string& languages) {
    const std::vector<int> ids = m_files.SelectedInOrder();
    if (ids.empty()) {
        SetMessageId(kSearchableNothingSelected, kConvertFailedText, kStyleInformation);
        return 0;
    }
    CFtpSession* session = m_files.Session();
    // A job in m_searchable is still running or not yet saved, and a second one is refused until
    // SaveSearchable has taken it.
    if (session == nullptr || m_ui == nullptr || m_searchable != nullptr)
        return 0;
    // Nothing is fetched for a language that could not be read.
    std::vector<std::string> names;
    CErrorInfo why;
    if (!CTrainedData::Check(languages, names, why)) {
        CopyMessage(why);
        ShowMessage();
        return 1;
    }
    StopJob();
    // Shared, because the function handed to the session holds the job as well and needs it after
    // this method has returned.
    auto job = std::make_shared<CSearchableJob>(languages);
    int aborted = 0;
    if (job->Prepare() != 1) {
        ShowMessage();
        RestartJob();
        return 0;
    }
    // A failure, a cancel and a selection with no suitable file all end here, before the job is
    // handed over.
    if (FetchForSearchable(ids, *job, aborted) != 1 || aborted != 0 || job->Documents().empty()) {
        DropSearchableCopies(*job);
        RestartJob();
        return aborted != 0 ? 1 : 0;
    }
    if (session->StartJob(
            kJobOcr, [job](IJobHost& host) { return job->Run(host); }, nullptr) != 1) {
        ShowMessage();
        DropSearchableCopies(*job);
        RestartJob();
        return 0;
    }
    // Held only once the job has really started; SaveSearchable lifts the hold. The failure paths
    // above restart the thumbnail job instead.
    m_files.Thumbnails().Hold(true);
    m_searchable = std::move(job);
    return 1;
}

namespace {

// Takes the whole file into memory, without progress or cancel, unlike CopyTo.
bool CopyWhole(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string data = std::move(bytes).str();
    // The chosen file keeps what it holds until the copy is complete.
    CReplacingFile target;
    return !in.bad() && target.Open(to) && target.Write(data.data(), data.size()) &&
           target.Commit(true);
}

// What the person learns of one document beyond its save; true for a
// warning.
bool NotePages(const CSearchableJob::Document& document, std::vector<std::string>& notes) {
    const SOcrResult& result = document.result;
    // Pages without recognised text take precedence over the note about text that was there
    // before.
    if (!result.unreadable.empty()) {
        const uint32_t text =
            result.unreadable.size() == 1 ? kSearchablePageNoText : kSearchablePagesNoText;
        notes.push_back(FormatText(text, document.name.c_str(),
                                   SOcrResult::PageList(result.unreadable).c_str()));
        return true;
    }
    // Noted only when every page had text already: 3 of 3 gives the note, 2 of 3 none. The test
    // for more than 0 pages keeps an empty result from matching 0 with 0.
    if (result.pages > 0 && result.withText.size() == static_cast<std::size_t>(result.pages))
        notes.push_back(FormatMessageWith(LoadText(kSearchableHadText), document.name));
    return false;
}

} // namespace

int CFileOperations::SaveSearchable(std::string& folder) {
    // Moving the job out empties m_searchable, so a new job may start and a second call finds
    // nothing to save. The local share keeps the documents alive until the saving is done.
    const std::shared_ptr<CSearchableJob> job = std::move(m_searchable);
    if (job == nullptr)
        return 0;
    // Lifted before any later return, or the thumbnails would stay held.
    m_files.Thumbnails().Hold(false);
    if (m_ui == nullptr)
        return 0;
    std::vector<std::string> notes;
    bool failed = false;
    bool warned = false;
    // A cancelled job keeps nothing: its folder goes with the job.
    std::vector<CSearchableJob::Document> none;
    // One document's trouble does not stop the others; the notes are gathered and shown together
    // at the end.
    for (const CSearchableJob::Document& document : job->Cancelled() ? none : job->Documents()) {
        if (!document.made) {
            failed = true;
            notes.push_back(FormatMessageWith(LoadText(kSearchableNotMade), document.name) + "\n" +
                            document.error.Text());
            continue;
        }
        SaveDialogRequest request;
        request.folder = folder.empty() ? GetHomeFolder() : folder;
        request.proposedName = CSearchableJob::ProposedName(
            document.name, CSearchablePdf::KindOf(document.input) == CSearchablePdf::Kind::Pdf);
        request.filter = FilterForQt(LoadText(kConvertFilterText));
        std::string path;
        // Dismissing the dialog skips this document alone and does not count as a failure.
        if (m_ui->AskSavePath(request, path) != 1 || path.empty())
            continue;
        std::string chosenFolder;
        // The next document's dialog then starts in the folder just chosen.
        if (GetFolderPart(path, chosenFolder))
            folder = chosenFolder;
        if (!CopyWhole(document.output, path)) {
            failed = true;
            notes.push_back(FormatMessageWith(LoadText(kSearchableNotSaved), document.name) + "\n" +
                            std::strerror(errno));
            continue;
        }
        // NotePages stands first so that it runs for every saved document; the other way round,
        // the first warning would suppress all later notes.
        warned = NotePages(document, notes) || warned;
    }
    DropSearchableCopies(*job);
    RestartJob();
    if (!notes.empty()) {
        std::string text;
        for (const std::string& note : notes)
            text += (text.empty() ? "" : "\n\n") + note;
        GetMessagePresenter().Present(MessageCaption(), text,
                                      failed || warned ? kStyleExclamation : kStyleInformation);
    }
    // Warnings change the style of the message but not the result.
    return failed ? 0 : 1;
}

int CFileOperations::OnViewEvent(bool view) {
    // Without the dialogs and the program launcher nothing can be shown.
    if (m_ui == nullptr)
        return 0;
    const int ok = view ? View(-1) : Open(-1);
    if (ok != 1)
        DisconnectIfLost();
    // Passed on as it is, unlike in the other event methods, because View and Open can leave a
    // message pending that nobody has shown yet.
    return ok;
}

int CFileOperations::OnChangeEvent(bool rename) {
    // Delete asks through the message presenter; rename needs its dialog.
    if (rename && m_ui == nullptr)
        return 0;
    int changed = 0;
    const int ok = rename ? Rename(changed) : Delete(changed);
    if (ok != 1)
        DisconnectIfLost();
    // Depends on changed and not on ok: a batch that deleted two files and failed on the third
    // gives 0, yet the views must still hear of the two.
    if (changed == 1)
        m_host.SendEvent(rename ? kEventRenamed : kEventDeleted, 0, 0);
    return 1;
}

int CFileOperations::OnMakeSearchableEvent() {
    if (m_ui == nullptr)
        return 0;
    if (MakeSearchable(m_host.Settings().GetOcrLanguages()) != 1)
        DisconnectIfLost();
    // Whatever went wrong has been shown already.
    return 1;
}

// Runs after the job's end and works on local files only, so there is no check for a lost
// connection.
int CFileOperations::OnSearchableEndedEvent() {
    CAppSettings& settings = m_host.Settings();
    std::string folder = settings.GetLastSaveDir();
    // Its trouble has been shown already.
    (void)SaveSearchable(folder);
    settings.SetLastSaveDir(folder.c_str());
    return 1;
}

int CFileOperations::OnConvertEvent() {
    if (m_ui == nullptr)
        return 0;
    CAppSettings& settings = m_host.Settings();
    std::string folder = settings.GetLastSaveDir();
    const int ok = ConvertPdf(folder);
    settings.SetLastSaveDir(folder.c_str());
    if (ok != 1)
        DisconnectIfLost();
    // Whatever went wrong has been shown already.
    return 1;
}
