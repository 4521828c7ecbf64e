/*
 * Copies the documents of a printer's box into a local folder, records the copies with their
 * SHA-256 in a state file there, and can delete the originals and make searchable PDFs. Prepare
 * checks and locks the folder and loads the state; it has to succeed before Run. Run lists the
 * box, hands the listing to Pass and, when watching, waits and starts over. Within a pass,
 * deletions come before downloads, then OCR, then the forgetting of unlisted records. A PassResult
 * carries counts and stop reasons up to EndsRun, which picks the outcome.
 */
#include "sync/SyncRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "ftp/BoxEntryFilter.h"
#include "ftp/FileFetch.h"
#include "ftp/FtpClient.h"
#include "ocr/OcrEngine.h"
#include "ocr/OcrErrors.h"
#include "ocr/SearchablePdf.h"
#include "ocr/TrainedData.h"
#include "session/FtpSession.h"
#include "util/BoxLogin.h"
#include "util/FileErrorCause.h"
#include "util/FileSystem.h"
#include "util/FolderTree.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/ReplacingFile.h"
#include "util/ResourceLibrary.h"
#include "util/Sha256Digest.h"

namespace {

// The leading dot keeps this file out of the candidates StartRebuild collects.
constexpr const char* kLockName = ".arkleto-sync.lock";
constexpr const char* kDamagedSuffix = ".damaged";
// Upper end of the search for a free local name: for scan.pdf the last one tried is "scan
// (9999).pdf".
constexpr int kMaxNumberedNames = 9999;
constexpr int kMaxPauseSeconds = 60;
// Wait sleeps in slices of this length, so a stop is noticed after about 100 ms instead of after
// the whole interval.
constexpr int kWaitSliceMs = 100;
// The failure of a local write, shown with the disk-full text when the disk
// or the quota is full.
constexpr uint32_t kLocalWriteCode = 507;
constexpr uint32_t kDiskFullMessage = 2356;
constexpr std::size_t kHashBuffer = 64 * 1024;

// The bounded length search stays inside the array even when the name fills it to the last byte
// and no terminating zero follows.
std::string NameOf(const BoxFileEntry& entry) {
    return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

std::string ClientError(CFtpClient& client) {
    return FormatMessageText(client.LastError());
}

std::string PendingText() {
    return FormatMessageText(PendingMessage());
}

std::string DiskFullText() {
    return FormatMessageText(CErrorInfo(kLocalWriteCode, LoadText(kDiskFullMessage), kStyleStop));
}

// The SHA-256 of what fd reads to its end: 1 with hex set, 0 on a read
// error (errno), -1 when stopped.
int DigestOf(int fd, const std::atomic<int>* stop, std::string& hex) {
    CSha256Digest digest;
    std::vector<char> buffer(kHashBuffer);
    while (true) {
        // Asked before every read, so a stop waits for one block of 64 KiB at most.
        if (stop != nullptr && stop->load() != 0) {
            return -1;
        }
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal moved no data and is repeated; taken as an error, it
        // would make an intact copy look unreadable.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return 0;
        }
        if (n == 0) {
            hex = digest.FinalHex();
            // An empty digest counts as a failure, so 1 always comes with a usable hex.
            return hex.empty() ? 0 : 1;
        }
        digest.Update(buffer.data(), static_cast<std::size_t>(n));
    }
}

// An empty result stands alike for a file that cannot be opened, a read error and a stop. A caller
// that keeps the result has to ask Stopped() itself, as UnknownCopy does. O_NOFOLLOW refuses a
// symbolic link as the last path component.
std::string FileDigest(const std::string& path, const std::atomic<int>* stop) {
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string hex;
    if (!fd.IsValid() || DigestOf(fd.Get(), stop, hex) != 1) {
        return "";
    }
    return hex;
}

// A copy is whole only at its listed size; the runner names it itself.
FetchPolicy SyncFetchPolicy() {
    FetchPolicy policy;
    policy.sizeRule = SizeRule::kRefuse;
    // With kHold the finished download waits in its CFileFetch until Keep commits it or the runner
    // discards it.
    policy.placement = Placement::kHold;
    return policy;
}

// Why the folder sync does not copy a listed document, or nullptr.
const char* SkipReason(const BoxFileEntry& entry) {
    static constexpr struct {
        int code;
        const char* text;
    } kNameRefusals[] = {
        {kFileNameEmpty, "its name has nothing before the extension"},
        {kFileNameTooLong, "its name is too long"},
        {kFileNameBadChar, "its name holds a character that file names may not hold"},
        {kFileNameDoubleByte, "its name holds bytes outside ASCII"},
        {kFileNameDeviceName, "its name is a reserved device name"},
    };
    // The type is checked first, so a file of another kind gets this reason whatever is wrong with
    // its name.
    if (entry.type < 0 || entry.type > 2) {
        return "it is not a JPEG, TIFF or PDF document";
    }
    if (!KeepsBoxEntry(entry)) {
        // CheckFileName gets the name without its last extension: for scan.old.pdf it sees
        // scan.old. A name without a dot goes in whole, because substr then takes npos as its
        // length.
        const std::string name = NameOf(entry);
        int code = 0;
        // Only for the code of the refusal: the entry is known to be refused.
        (void)CheckFileName(name.substr(0, name.rfind('.')).c_str(), code);
        for (const auto& refusal : kNameRefusals) {
            if (refusal.code == code) {
                return refusal.text;
            }
        }
        return "the file list does not accept its name";
    }
    if (!IsPlainFileName(NameOf(entry))) {
        return "its name holds control characters";
    }
    return nullptr;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool HasPdfExtension(const std::string& name) {
    // More than 4 bytes, so that something precedes the extension: "a.PDF" passes, ".pdf" alone
    // does not.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".pdf") == 0;
}

// The name has already been matched through the index; a different document under the same name is
// recognised by a difference in either of these two values.
bool SameListing(const SyncRecord& record, const BoxFileEntry& entry) {
    return record.size == entry.size && record.time == entry.time;
}

// Keeps the client from connecting again by itself while it lives: a
// connection made behind the runner's back would skip the check of the
// printer's device name, and a DELE could reach another printer.
class CNoReconnect {
public:
    // Guards nest: the one in PassOnce saves the setting that the one in Run made and puts it
    // back, so reconnecting stays off until Run ends.
    explicit CNoReconnect(CFtpClient& client) : m_client(client), m_was(client.GetReconnect()) {
        m_client.SetReconnect(0);
    }
    ~CNoReconnect() { m_client.SetReconnect(m_was); }
    CNoReconnect(const CNoReconnect&) = delete;
    CNoReconnect& operator=(const CNoReconnect&) = delete;

private:
    CFtpClient& m_client;
    int m_was;
};

} // namespace

CSyncRunner::CSyncRunner(CFtpSession& session, const SyncOptions& options, CSyncReport& report,
                         const std::atomic<int>* stop)
    : m_session(session), m_options(options), m_report(report), m_stop(stop) {
    m_state.SetSource(SyncSource{m_options.box, m_options.printer, ""});
}

CSyncRunner::~CSyncRunner() = default;

// Number 1 is the name itself; higher ones go before the last extension, so scan.v1.pdf with 2
// gives "scan.v1 (2).pdf". A name without a dot, or with its only dot in front, gets the suffix at
// the end: ".pdf" becomes ".pdf (2)".
std::string CSyncRunner::NumberedName(const std::string& name, int number) {
    if (number <= 1) {
        return name;
    }
    const std::size_t dot = name.rfind('.');
    const std::string suffix = " (" + std::to_string(number) + ")";
    if (dot == std::string::npos || dot == 0) {
        return name + suffix;
    }
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// Bypasses ShownBefore, so each status sent is printed; the callers send one only when the link to
// the printer changes.
void CSyncRunner::Status(const std::string& text) {
    SyncEvent event;
    event.action = SyncAction::kStatus;
    event.text = text;
    m_report.Emit(event);
}

// Builds a key from action, name and text and looks it up only in the set of the pass before. The
// key joins the current set even when the message is suppressed, so a message repeated on ten
// polls in a row appears once; after a pass without it, it is shown again. Two equal new messages
// within one pass are both shown.
bool CSyncRunner::ShownBefore(SyncAction action, const std::string& name, const std::string& text) {
    std::string key = std::to_string(static_cast<int>(action)) + '\t' + name + '\t' + text;
    // A one-off run's confirming pass repeats nothing of its first one.
    const bool shown = m_shownLastPass.count(key) != 0;
    m_shownThisPass.insert(std::move(key));
    return shown;
}

void CSyncRunner::Warn(const std::string& name, const std::string& text, PassResult& result) {
    // Counted before the repeat check, so a suppressed warning still makes a one-off run end with
    // kWarnings.
    ++result.warnings;
    if (ShownBefore(SyncAction::kWarning, name, text)) {
        return;
    }
    SyncEvent event;
    event.action = SyncAction::kWarning;
    event.name = name;
    event.text = text;
    m_report.Emit(event);
}

void CSyncRunner::Fail(const std::string& text) {
    if (ShownBefore(SyncAction::kError, "", text)) {
        return;
    }
    SyncEvent event;
    event.action = SyncAction::kError;
    event.text = text;
    m_report.Emit(event);
}

bool CSyncRunner::Prepare() {
    // The lock is taken before the state is read, so that no other locking sync can save between
    // this load and the saves of this run. A dry run saves nothing and takes no lock, which also
    // keeps it from creating the lock file.
    if (!CheckFolder() || (!m_options.dryRun && !LockFolder()) || !LoadState()) {
        return false;
    }
    if (m_options.rebuildState) {
        StartRebuild();
    }
    return true;
}

bool CSyncRunner::CheckFolder() {
    const std::string& folder = m_options.folder;
    std::vector<std::string> languages;
    CErrorInfo ocrError;
    // The OCR languages are checked here so that a refused setting ends the run before a single
    // document is copied.
    if (m_options.ocr && !CTrainedData::Check(m_options.ocrLanguages, languages, ocrError)) {
        Fail(ocrError.Text());
        return false;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Fail("the folder " + folder + " does not exist");
        return false;
    }
    // Creating and renaming entries in a folder needs both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        Fail("the folder " + folder + " is not writable");
        return false;
    }
    return true;
}

bool CSyncRunner::LockFolder() {
    const std::string lockPath = m_options.folder + "/" + kLockName;
    m_lock.Reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!m_lock.IsValid()) {
        Fail("cannot create " + lockPath + ": " + std::strerror(errno));
        return false;
    }
    // The lock belongs to the descriptor in m_lock and lasts until that is closed, at the latest
    // when the process ends, so a leftover lock file alone blocks nobody. LOCK_NB makes a second
    // sync fail at once instead of waiting for the first.
    if (::flock(m_lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        Fail("another sync is working in " + m_options.folder);
        return false;
    }
    return true;
}

bool CSyncRunner::LoadState() {
    const std::string& folder = m_options.folder;
    std::string why;
    switch (m_state.Load(folder, SyncSource{m_options.box, m_options.printer, ""}, why)) {
    case CSyncState::LoadResult::kLoaded:
    case CSyncState::LoadResult::kMissing:
        return true;
    // An unreadable state stops even a rebuild; only a damaged one or one of another source may be
    // replaced.
    case CSyncState::LoadResult::kUnreadable:
        Fail(why);
        return false;
    case CSyncState::LoadResult::kDamaged:
    case CSyncState::LoadResult::kOtherSource:
        // Without the rebuild option the run has to stop: with an empty state each document in the
        // box would count as not copied and be downloaded again.
        if (!m_options.rebuildState) {
            Fail(
                why +
                "; nothing was fetched or deleted. --rebuild-state rebuilds it from the files in " +
                folder);
            return false;
        }
        if (!m_options.dryRun) {
            // Kept for a look; the rebuilt state replaces it.
            const std::string path = folder + "/" + CSyncState::kFileName;
            ::rename(path.c_str(), (path + kDamagedSuffix).c_str());
        }
        return true;
    }
    return true;
}

// Empties the records and indexes the regular files of the folder by size, without reading them.
// Names with a leading dot, links and directories are left out. UnknownCopy hashes a file later,
// and only when a download of exactly its size arrives.
void CSyncRunner::StartRebuild() {
    m_state.SetSource(SyncSource{m_options.box, m_options.printer, ""});
    m_state.Records().clear();
    CUniqueFd dir(::open(m_options.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& name : ListEntryNames(dir.Get())) {
        struct stat file {};
        if (name.empty() || name[0] == '.' ||
            ::fstatat(dir.Get(), name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(file.st_mode)) {
            continue;
        }
        m_unknownBySize.emplace(static_cast<int64_t>(file.st_size), name);
    }
}

// Finds the folder file that holds the content just downloaded. Size narrows the choice and the
// digest decides: with three files of 5000 bytes, a 5000-byte download is compared with at most
// these three. Digests are cached by file name, the empty one of an unreadable file included, so a
// file is not read again for the next document of that size.
std::string CSyncRunner::UnknownCopy(int64_t size, const std::string& sha256) {
    const auto [first, last] = m_unknownBySize.equal_range(size);
    for (auto it = first; it != last; ++it) {
        auto digest = m_unknownDigests.find(it->second);
        if (digest == m_unknownDigests.end()) {
            std::string made = FileDigest(m_options.folder + "/" + it->second, m_stop);
            // A digest cut short by a stop is no digest.
            if (Stopped()) {
                return "";
            }
            digest = m_unknownDigests.emplace(it->second, std::move(made)).first;
        }
        if (!digest->second.empty() && digest->second == sha256) {
            std::string name = it->second;
            // A matched file is taken out, so it stands for one document only; a second document
            // with the same content needs another file or is kept as a new copy. The name was
            // copied before because the erase destroys the entry.
            m_unknownBySize.erase(it);
            return name;
        }
    }
    return "";
}

bool CSyncRunner::SaveState(PassResult& result) {
    if (m_state.Save(m_options.folder)) {
        return true;
    }
    // Taken at once, as the calls below may change errno.
    const int error = errno;
    // A full disk is only flagged here, without a message; any other error is reported at once.
    if (IsDiskFullError(error)) {
        result.diskFull = true;
    } else {
        result.localFailure = true;
        Fail("cannot write " + m_options.folder + "/" + CSyncState::kFileName + ": " +
             std::strerror(error));
    }
    return false;
}

// Keeps one record per name. A known record is overwritten in place, so positions in the pass's
// index stay right, and fields not set here, such as removed, adopted and ocr, return to their
// defaults. The push_back may move the vector, after which earlier pointers and references to
// records are invalid.
bool CSyncRunner::Remember(const BoxFileEntry& entry, const std::string& localName,
                           const std::string& sha256) {
    SyncRecord record;
    record.name = NameOf(entry);
    record.size = entry.size;
    record.time = entry.time;
    record.localName = localName;
    record.sha256 = sha256;
    if (SyncRecord* known = m_state.Find(record.name)) {
        *known = std::move(record);
    } else {
        m_state.Records().push_back(std::move(record));
    }
    return true;
}

// Tries one name after another until one is free in the state and on disk. If the state knows
// scan.pdf and a stray "scan (2).pdf" lies in the folder, the first is skipped, the second fails
// with EEXIST and the copy becomes "scan (3).pdf". The error goes back as a value because later
// calls may overwrite errno.
bool CSyncRunner::Commit(CReplacingFile& file, const BoxFileEntry& entry, std::string& localName,
                         int& error) {
    const std::string name = NameOf(entry);
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        const std::string candidate = NumberedName(name, number);
        // A recorded name stays taken even if its file was moved away, so two records cannot share
        // one local name.
        if (m_state.KnowsLocal(candidate)) {
            continue;
        }
        if (file.CommitNewAs(m_options.folder + "/" + candidate, true)) {
            localName = candidate;
            return true;
        }
        if (errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    error = EEXIST;
    return false;
}

// Transfers one document into a held file and hashes the bytes as they pass through the tap, which
// spares a second read. On kDone the file still has no final name; the caller commits or discards
// it. For kLost the reason is left in result.why, which EndsRun prints.
CSyncRunner::FetchEnd CSyncRunner::Download(const BoxFileEntry& entry, CFileFetch& fetch,
                                            std::string& sha256, PassResult& result) {
    const std::string target = m_options.folder + "/" + NameOf(entry);
    // What a killed run left of this document.
    CReplacingFile::RemoveStale(target);
    // A folder that takes no new file asks nothing of the printer.
    if (!fetch.OpenLocal(target)) {
        const int error = fetch.Result().localError;
        if (IsDiskFullError(error)) {
            return FetchEnd::kDiskFull;
        }
        Fail("cannot create a file in " + m_options.folder + ": " + std::strerror(error));
        return FetchEnd::kLocalFailure;
    }
    CSha256Digest digest;
    fetch.SetTap([&digest](const char* data, std::size_t size) { digest.Update(data, size); });
    fetch.SetCancelPoll([this] { return Stopped(); });
    const int fetched = m_session.FetchFile(entry, target, fetch);
    // The digest ends with this step; the held file lives on.
    fetch.SetTap({});
    // A result below 0 is taken as a lost session, 0 as a failure of this transfer that the fetch
    // result explains; anything above goes on to the digest.
    if (fetched < 0) {
        result.why = PendingText();
        return FetchEnd::kLost;
    }
    if (fetched == 0) {
        return FetchFailure(entry, fetch.Result(), result);
    }
    sha256 = digest.FinalHex();
    if (sha256.empty()) {
        Fail("the checksum could not be made");
        return FetchEnd::kLocalFailure;
    }
    return FetchEnd::kDone;
}

// Sorts a failed transfer by its reach: kLeft concerns only this document and lets the pass go on,
// the other ends stop it. With 5000 bytes listed and 4800 received, kSizeDiffers warns and leaves
// the document; as no record is made, the next pass fetches it again.
CSyncRunner::FetchEnd CSyncRunner::FetchFailure(const BoxFileEntry& entry,
                                                const FetchResult& fetched, PassResult& result) {
    const std::string name = NameOf(entry);
    switch (fetched.status) {
    case FetchStatus::kTypeFailed:
        result.why = ClientError(m_session.Client());
        return FetchEnd::kLost;
    case FetchStatus::kPastBound:
        Warn(name,
             "the printer sent more than the listed " + std::to_string(entry.size) +
                 " bytes; not kept, tried again next time",
             result);
        return FetchEnd::kLeft;
    case FetchStatus::kSizeDiffers:
        Warn(name,
             "received " + std::to_string(fetched.received) + " bytes, the printer listed " +
                 std::to_string(entry.size) + "; not kept, tried again next time",
             result);
        return FetchEnd::kLeft;
    case FetchStatus::kWriteFailed:
        if (IsDiskFullError(fetched.localError)) {
            return FetchEnd::kDiskFull;
        }
        Fail("cannot write in " + m_options.folder + ": " + std::strerror(fetched.localError));
        return FetchEnd::kLocalFailure;
    case FetchStatus::kCancelled:
        return FetchEnd::kCancelled;
    default: // the transfer's open, a read or the close
        break;
    }
    // A stop can also surface as a failed read or close, so it is asked for before a warning
    // blames the transfer.
    if (Stopped()) {
        return FetchEnd::kCancelled;
    }
    // Data that came whole but was not confirmed is not kept either.
    const bool whole = fetched.status == FetchStatus::kCloseFailed;
    Warn(name,
         ClientError(m_session.Client()) +
             (whole ? "; not kept, tried again next time" : "; tried again next time"),
         result);
    return FetchEnd::kLeft;
}

// Gives the held file its final name, records it, saves the state and only then reports and counts
// the copy. The order matters: a copy is announced only once the saved state holds it with its
// digest, which RemoveCopies needs before the original may be deleted.
CSyncRunner::FetchEnd CSyncRunner::Keep(CReplacingFile& file, const BoxFileEntry& entry,
                                        const std::string& sha256, PassResult& result,
                                        std::string& localName) {
    const std::string name = NameOf(entry);
    int error = 0;
    if (!Commit(file, entry, localName, error)) {
        if (IsDiskFullError(error)) {
            return FetchEnd::kDiskFull;
        }
        Fail("cannot keep " + name + " in " + m_options.folder + ": " + std::strerror(error));
        return FetchEnd::kLocalFailure;
    }
    Remember(entry, localName, sha256);
    // Saved in the same write as the copy, so a run that ends before the OCR leaves the work
    // recorded for a later one.
    if (m_options.ocr) {
        m_state.Find(name)->ocr = SyncRecord::Ocr::kPending;
    }
    if (!SaveState(result)) {
        // Unrecorded, the copy would come again under another name: it is
        // ours and goes.
        ::unlink((m_options.folder + "/" + localName).c_str());
        // Erasing shifts the positions held in the pass's index. Both ends returned below stop the
        // pass before the index is used again.
        std::erase_if(m_state.Records(), [&](const SyncRecord& record) {
            return record.name == name && record.localName == localName;
        });
        return result.diskFull ? FetchEnd::kDiskFull : FetchEnd::kLocalFailure;
    }
    SyncEvent event;
    event.action = SyncAction::kFetch;
    event.name = name;
    event.file = localName;
    event.size = entry.size;
    event.sha256 = sha256;
    m_report.Emit(event);
    ++result.fetched;
    return FetchEnd::kDone;
}

CSyncRunner::FetchEnd CSyncRunner::Fetch(const BoxFileEntry& entry, PassResult& result) {
    CFileFetch fetch(SyncFetchPolicy());
    std::string sha256;
    const FetchEnd end = Download(entry, fetch, sha256, result);
    if (end != FetchEnd::kDone) {
        return end;
    }
    if (m_options.rebuildState) {
        // A rebuild downloads the document first, since only its content can tell which file of
        // the folder is its copy. On a match the existing file is recorded and the download
        // discarded; otherwise the download is kept like any new document.
        const std::string known = UnknownCopy(entry.size, sha256);
        if (Stopped()) {
            return FetchEnd::kCancelled;
        }
        if (!known.empty()) {
            fetch.File().Discard();
            // The new record has ocr at kNone, so MakeSearchable passes a matched copy over. It
            // does not raise result.fetched either, so matches alone do not make RemoveConfirmed
            // list the box again.
            Remember(entry, known, sha256);
            if (!SaveState(result)) {
                return result.diskFull ? FetchEnd::kDiskFull : FetchEnd::kLocalFailure;
            }
            SyncEvent event;
            event.action = SyncAction::kMatch;
            event.name = NameOf(entry);
            event.file = known;
            event.size = entry.size;
            event.sha256 = sha256;
            m_report.Emit(event);
            return FetchEnd::kDone;
        }
    }
    std::string localName;
    return Keep(fetch.File(), entry, sha256, result, localName);
}

// Downloads the document again before its deletion and sets same only when the digest equals the
// recorded one. Other content is kept once as a further copy, which the record then describes. For
// example, the copy holds A and the download brings B: B is kept and nothing is deleted. If the
// next pass brings B again, it matches and may be deleted; if it brings C, C is discarded.
CSyncRunner::FetchEnd CSyncRunner::Reverify(const BoxFileEntry& entry, const SyncRecord& record,
                                            bool& same, PassResult& result) {
    same = false;
    const std::string name = record.name;
    // Copied because Keep overwrites the record behind the reference, and the warning below still
    // needs the old local name.
    const std::string copy = record.localName;
    CFileFetch fetch(SyncFetchPolicy());
    std::string sha256;
    const FetchEnd end = Download(entry, fetch, sha256, result);
    if (end != FetchEnd::kDone) {
        return end;
    }
    if (sha256 == record.sha256) {
        fetch.File().Discard();
        m_reverified.erase(name);
        same = true;
        return FetchEnd::kDone;
    }
    // m_reverified holds the names whose content has already changed once. Without it, a document
    // that differs on each download would add another file to the folder on every poll.
    if (m_reverified.count(name) != 0) {
        fetch.File().Discard();
        Warn(name,
             "not deleted on the printer: each download of it brings other content; left on the "
             "printer",
             result);
        return FetchEnd::kLeft;
    }
    std::string localName;
    const FetchEnd kept = Keep(fetch.File(), entry, sha256, result, localName);
    if (kept == FetchEnd::kDone) {
        m_reverified.insert(name);
        Warn(name,
             "not deleted on the printer: a new download differs from its copy " + copy +
                 " although the listing shows the same size and time; the new content is kept "
                 "as " +
                 localName,
             result);
    }
    return kept;
}

// Decides after one document whether the pass goes on, and sets the flag in result that later
// steps and EndsRun look at. After kLeft the printer's identity is checked again, because a new
// log-in may have reached a different device.
bool CSyncRunner::AfterTransfer(FetchEnd end, PassResult& result) {
    switch (end) {
    case FetchEnd::kDone:
        return true;
    case FetchEnd::kLeft:
        // A client that hung up after a refused or broken transfer gets a
        // fresh log-in for the documents after it.
        if (m_session.Client().IsConnected() != 1 && !LoginAgain(result)) {
            result.lost = true;
            return false;
        }
        return SamePrinter(result);
    case FetchEnd::kDiskFull:
        result.diskFull = true;
        return false;
    case FetchEnd::kLocalFailure:
        result.localFailure = true;
        return false;
    case FetchEnd::kLost:
        result.lost = true;
        return false;
    case FetchEnd::kCancelled:
        result.cancelled = true;
        return false;
    }
    return false;
}

// Wraps PassOnce with the change of the message sets: what this pass met becomes the set
// ShownBefore consults in the next one.
CSyncRunner::PassResult CSyncRunner::Pass(const std::vector<BoxFileEntry>& listing, bool fetch) {
    PassResult result = PassOnce(listing, fetch);
    // While watching, what a poll repeats of the poll before is not said
    // again: a document the printer keeps breaking, a full disk.
    m_shownLastPass.swap(m_shownThisPass);
    m_shownThisPass.clear();
    return result;
}

// Compares the device the session logged in to, written as name, " :" and detail, with the one in
// the state; an empty name gives an empty device. A mismatch sets foreign, which ends the run even
// while watching, because records of one printer say nothing about the documents of another.
bool CSyncRunner::SamePrinter(PassResult& result) {
    const std::string& name = m_session.LoggedInSystemName();
    const std::string device = name.empty() ? "" : name + " :" + m_session.LoggedInSystemDetail();
    const std::string before = m_state.Source().device;
    if (m_state.SameDevice(device)) {
        return true;
    }
    result.foreign = true;
    Fail(m_options.folder + "/" + CSyncState::kFileName +
         " belongs to the printer that reported \"" + before + "\"; the printer at " +
         m_options.printer + " reports \"" + device +
         "\"; nothing was fetched or deleted. --rebuild-state rebuilds it from the files in " +
         m_options.folder);
    return false;
}

bool CSyncRunner::ListingIsWhole(PassResult& result) {
    const CFtpSession::ListingGaps& gaps = m_session.LastListingGaps();
    const std::string list = "the file list of box " + m_options.box;
    for (const FtpListProblem& problem : gaps.problems) {
        Warn("",
             "line " + std::to_string(problem.lineNumber) + " of " + list +
                 " could not be read: \"" + problem.raw + "\" (" + std::to_string(problem.length) +
                 " bytes)",
             result);
    }
    // Not every unreadable line needs to come with details: with 12 unreadable lines and 10
    // described ones, this warning speaks of the other 2.
    const int more = gaps.unreadable - static_cast<int>(gaps.problems.size());
    if (more > 0) {
        Warn("", std::to_string(more) + " more lines of " + list + " could not be read", result);
    }
    if (gaps.incomplete) {
        Warn("", list + " may be incomplete: its data connection failed before the end", result);
    }
    // A document whose name is too long for the box list: said, never
    // silently missing from the folder (other files are no documents).
    for (const std::string& name : gaps.leftOut) {
        if (GetFileTypeCode(name) >= 0) {
            Warn(name, std::string("not copied: ") + CFtpSession::LeftOutReason(name), result);
        }
    }
    return !gaps.Any();
}

// The result points into listing, which has to outlive it and stay unchanged meanwhile.
std::vector<const BoxFileEntry*> CSyncRunner::Documents(const std::vector<BoxFileEntry>& listing,
                                                        PassResult& result) {
    std::vector<const BoxFileEntry*> documents;
    documents.reserve(listing.size());
    for (const BoxFileEntry& entry : listing) {
        if (const char* why = SkipReason(entry)) {
            Warn(NameOf(entry), std::string("not copied: ") + why, result);
        } else {
            documents.push_back(&entry);
        }
    }
    return documents;
}

// The index holds positions, not pointers, so it survives growth of the records vector. The
// returned pointer does not: it is good only until a record is added or erased.
SyncRecord* CSyncRunner::RecordOf(const RecordIndex& index, const BoxFileEntry& entry) {
    const auto found = index.find(NameOf(entry));
    return found == index.end() ? nullptr : &m_state.Records()[found->second];
}

// Checks that the local copy still is what was downloaded, before the original is given up. Type,
// size and digest are all taken from one open descriptor, so a file exchanged under the same name
// meanwhile cannot mix into the check. why is set for kDiffers only.
CSyncRunner::CopyCheck CSyncRunner::CheckCopy(const SyncRecord& record, std::string& why) const {
    const std::string copy = "its copy " + record.localName;
    const std::string path = m_options.folder + "/" + record.localName;
    // Not followed: a link may point at anything, and reading a device or
    // a pipe could block.
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsValid()) {
        const int error = errno;
        if (error == ENOENT) {
            why = copy + " is no longer in the folder";
        } else if (error == ELOOP) {
            why = copy + " is a symbolic link now";
        } else {
            why = copy + " cannot be read: " + std::strerror(error);
        }
        return CopyCheck::kDiffers;
    }
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = copy + " is not a regular file now";
        return CopyCheck::kDiffers;
    }
    std::string digest;
    // A different size settles the matter without reading: the digest stays empty and cannot equal
    // the recorded one, as RemoveCopies passes over records without a checksum. A file of 4990
    // bytes against a record of 5000 is thus reported as changed.
    if (static_cast<int64_t>(st.st_size) == record.size) {
        const int read = DigestOf(fd.Get(), m_stop, digest);
        if (read < 0) {
            return CopyCheck::kCancelled;
        }
        if (read == 0) {
            why = copy + " cannot be read: " + std::strerror(errno);
            return CopyCheck::kDiffers;
        }
    }
    if (digest != record.sha256) {
        why = copy + " has changed since it was copied";
        return CopyCheck::kDiffers;
    }
    return CopyCheck::kIntact;
}

// Returns false only when the pass has to end; a document left on the printer with a warning gives
// true. The checks go from cheap to costly: the adopted flag, the local copy and then, with
// removeVerify, a full download.
bool CSyncRunner::RemoveCopy(const BoxFileEntry& entry, SyncRecord& record,
                             std::unordered_set<std::string>& removedNow, PassResult& result) {
    const std::string name = record.name;
    // Said before the copy is read: a watch would read it on every poll.
    if (record.adopted && !m_options.removeVerify) {
        Warn(name,
             "not deleted on the printer: its copy " + record.localName +
                 " was recorded before the folder's state named the printer; --remove-verify "
                 "deletes it once a new download matches the copy",
             result);
        return true;
    }
    std::string why;
    switch (CheckCopy(record, why)) {
    case CopyCheck::kCancelled:
        result.cancelled = true;
        return false;
    case CopyCheck::kDiffers:
        Warn(name, "not deleted on the printer: " + why + "; --rebuild-state copies it again",
             result);
        return true;
    case CopyCheck::kIntact:
        break;
    }
    SyncEvent event;
    event.action = SyncAction::kRemove;
    event.name = name;
    event.file = record.localName;
    event.size = record.size;
    event.dryRun = m_options.dryRun;
    // A dry run stops after the check of the local copy, so it also shows which deletions would be
    // refused; the second download is not made.
    if (m_options.dryRun) {
        m_report.Emit(event);
        return true;
    }
    if (m_options.removeVerify) {
        bool same = false;
        const FetchEnd end = Reverify(entry, record, same, result);
        if (!AfterTransfer(end, result)) {
            return false;
        }
        // Reverify may have put new content into the record, so a deletion has to wait for a later
        // pass.
        if (!same) {
            return true;
        }
    }
    return Delete(record, event, removedNow, result);
}

bool CSyncRunner::Delete(SyncRecord& record, const SyncEvent& event,
                         std::unordered_set<std::string>& removedNow, PassResult& result) {
    const std::string name = record.name;
    if (m_session.DeleteFile(name.c_str()) != 1) {
        // A refused deletion on a live connection concerns this document alone. Without a
        // connection the documents after it would fail as well, so the pass ends.
        if (m_session.Client().IsConnected() != 1) {
            result.lost = true;
            result.why = PendingText();
            return false;
        }
        Warn(name, "not deleted on the printer: " + PendingText() + "; tried again next time",
             result);
        return true;
    }
    // The record stays, marked as removed, until a listing no longer shows the name. removedNow
    // covers the rest of this pass: its listing is older than the deletion, and without the entry
    // FetchMissing would take the name for a new document and ask the printer for it.
    record.removed = true;
    removedNow.insert(name);
    // Reported before the save, because the deletion has happened whatever the save brings.
    m_report.Emit(event);
    ++result.removed;
    return SaveState(result);
}

bool CSyncRunner::RemoveCopies(const std::vector<const BoxFileEntry*>& documents,
                               const RecordIndex& index,
                               std::unordered_set<std::string>& removedNow, PassResult& result) {
    for (const BoxFileEntry* entry : documents) {
        SyncRecord* record = RecordOf(index, *entry);
        // Only copies the state holds with their checksum, and only while
        // the printer still lists the document as it was copied.
        if (record == nullptr || record->removed || !SameListing(*record, *entry) ||
            record->sha256.empty()) {
            continue;
        }
        if (Stopped()) {
            result.cancelled = true;
            return false;
        }
        if (!RemoveCopy(*entry, *record, removedNow, result)) {
            return false;
        }
    }
    return true;
}

// Shows the steps a real run would take for a missing document: the fetch and, where the options
// ask for them, the searchable PDF and the removal. The local name is searched as in Commit, with
// Exists in place of the EEXIST that Commit gets.
void CSyncRunner::ShowFetch(const BoxFileEntry& entry) {
    SyncEvent event;
    event.action = SyncAction::kFetch;
    event.name = NameOf(entry);
    event.size = entry.size;
    event.dryRun = true;
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        event.file = NumberedName(event.name, number);
        if (!m_state.KnowsLocal(event.file) && !Exists(m_options.folder + "/" + event.file)) {
            break;
        }
    }
    m_report.Emit(event);
    if (m_options.ocr) {
        // A copy, because the removal event below still needs the file and size of the fetch.
        SyncEvent ocr = event;
        ocr.action = SyncAction::kOcr;
        // Leaves the size out of the JSON line; the PDF does not exist yet.
        ocr.size = -1;
        ocr.file = SearchableName(event.file);
        m_report.Emit(ocr);
    }
    if (m_options.removeAfterCopy) {
        event.action = SyncAction::kRemove;
        m_report.Emit(event);
    }
}

void CSyncRunner::FetchMissing(const std::vector<const BoxFileEntry*>& documents,
                               RecordIndex& index,
                               const std::unordered_set<std::string>& removedNow,
                               PassResult& result) {
    for (const BoxFileEntry* entry : documents) {
        const SyncRecord* record = RecordOf(index, *entry);
        // Passes over documents with a current copy and those deleted earlier in this pass.
        // Another size or time leads to a download: with scan.pdf recorded at 5000 bytes and
        // listed at 5200, Commit finds the old name taken and the new content becomes "scan
        // (2).pdf". A record marked removed by an earlier pass counts as absent, so a new document
        // with equal values is fetched.
        if (record != nullptr && SameListing(*record, *entry) &&
            (!record->removed || removedNow.count(record->name) != 0)) {
            continue;
        }
        if (Stopped()) {
            result.cancelled = true;
            return;
        }
        if (m_options.dryRun) {
            ShowFetch(*entry);
            continue;
        }
        const FetchEnd end = Fetch(*entry, result);
        if (end == FetchEnd::kDone) {
            // A listing that names a document twice gets one copy.
            const std::string name = NameOf(*entry);
            const auto& records = m_state.Records();
            const auto at = std::find_if(records.begin(), records.end(),
                                         [&](const SyncRecord& r) { return r.name == name; });
            if (at != records.end()) {
                // Gives a name new to the state its position, so that a second entry with the same
                // values is passed over above.
                index[name] = static_cast<std::size_t>(at - records.begin());
            }
        }
        if (!AfterTransfer(end, result)) {
            return;
        }
    }
}

// Finds a free name for the searchable PDF of a copy, or returns an empty string when all numbers
// are taken. The state is asked besides the disk, so the name of a recorded file that was moved
// away is not reused.
std::string CSyncRunner::SearchableName(const std::string& localName) const {
    const std::string path = m_options.folder + "/" + localName;
    // By content; a dry run has only the name.
    CSearchablePdf::Kind kind = CSearchablePdf::KindOf(path);
    if (kind == CSearchablePdf::Kind::Unknown && HasPdfExtension(localName)) {
        kind = CSearchablePdf::Kind::Pdf;
    }
    const std::string wanted = CSearchablePdf::OutputName(localName, kind, ".");
    const std::string base = wanted.substr(2); // without "./"
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        std::string candidate = NumberedName(base, number);
        if (!m_state.KnowsLocal(candidate) && !Exists(m_options.folder + "/" + candidate)) {
            return candidate;
        }
    }
    return "";
}

// Makes the PDF for one pending record and settles its state: kDone with ocrName, kFailed, or
// still kPending after a stop or a failed save. When a save fails, the record in memory is set
// back so that the work is met again.
void CSyncRunner::MakeSearchable(SyncRecord& record, PassResult& result) {
    SOcrOptions options;
    options.languages = m_options.ocrLanguages;
    options.cancel = m_stop;
    SOcrResult made;
    CErrorInfo error;
    std::string name;
    // Another file may take the name meanwhile: the next free one is tried.
    for (int tries = 0; tries < 3; ++tries) {
        name = SearchableName(record.localName);
        error.Clear();
        // Ends the tries when no name is free, when the PDF was made, or on an error other than a
        // taken name. After three taken names the error is still set and the record becomes
        // kFailed.
        if (name.empty() ||
            COcrEngine::Make(m_options.folder + "/" + record.localName,
                             m_options.folder + "/" + name, options, made, error) ||
            error.Code() != kOcrOutputExists) {
            break;
        }
    }
    // Comes before the failure branch: kFailed is not tried again, and a stop must not lead there.
    if (error.Code() == kOcrCancelled || Stopped()) {
        result.cancelled = true;
        return;
    }
    if (name.empty() || error.IsSet()) {
        record.ocr = SyncRecord::Ocr::kFailed;
        if (!SaveState(result)) {
            // Unrecorded, the failure is met again by the next pass.
            record.ocr = SyncRecord::Ocr::kPending;
            return;
        }
        Warn(record.name,
             "not made searchable (the copy " + record.localName + " is kept as it came): " +
                 (name.empty() ? std::string("no free name for its PDF") : error.Text()),
             result);
        return;
    }
    record.ocr = SyncRecord::Ocr::kDone;
    record.ocrName = name;
    if (!SaveState(result)) {
        // Unrecorded, it would be made again under another name.
        ::unlink((m_options.folder + "/" + name).c_str());
        record.ocr = SyncRecord::Ocr::kPending;
        record.ocrName.clear();
        return;
    }
    SyncEvent event;
    event.action = SyncAction::kOcr;
    event.name = record.name;
    event.file = name;
    m_report.Emit(event);
    // Pages without text are only worth a warning, as the PDF itself is made and recorded.
    if (!made.unreadable.empty()) {
        Warn(record.name,
             name + ": pages " + SOcrResult::PageList(made.unreadable) +
                 " keep no text: they cannot be read",
             result);
    }
}

// Goes over all records, not just this pass's copies, so work left pending by an earlier run is
// done too, also for a document deleted on the printer whose record is still kept.
void CSyncRunner::MakeSearchable(PassResult& result) {
    // Records are neither added nor removed meanwhile.
    for (SyncRecord& record : m_state.Records()) {
        if (record.ocr != SyncRecord::Ocr::kPending) {
            continue;
        }
        if (Stopped()) {
            result.cancelled = true;
            return;
        }
        MakeSearchable(record, result);
        if (result.cancelled || result.diskFull || result.localFailure) {
            return;
        }
    }
}

// Drops the records whose names the listing no longer shows; the files in the folder stay. If the
// box lists such a name again, it counts as new and gets a numbered local name while the old file
// is there. When no record was dropped, the state is not written.
void CSyncRunner::ForgetUnlisted(const std::vector<const BoxFileEntry*>& documents,
                                 PassResult& result) {
    std::unordered_set<std::string> listed;
    listed.reserve(documents.size());
    for (const BoxFileEntry* entry : documents) {
        listed.insert(NameOf(*entry));
    }
    const std::size_t before = m_state.Records().size();
    std::erase_if(m_state.Records(),
                  [&](const SyncRecord& record) { return listed.count(record.name) == 0; });
    if (m_state.Records().size() != before) {
        // A failure is recorded in result (disk full or the named error).
        (void)SaveState(result);
    }
}

CSyncRunner::PassResult CSyncRunner::PassOnce(const std::vector<BoxFileEntry>& listing,
                                              bool fetch) {
    PassResult result;
    const CNoReconnect noReconnect(m_session.Client());
    // Comes before anything is fetched or deleted, as a record from one printer must not justify a
    // deletion on another.
    if (!SamePrinter(result)) {
        return result;
    }
    // A document the listing could not show keeps its record.
    const bool whole = ListingIsWhole(result);
    const std::vector<const BoxFileEntry*> documents = Documents(listing, result);
    // Records by name: a box of thousands of documents is looked through
    // on every poll. Records are only appended while it is used.
    RecordIndex index;
    index.reserve(m_state.Records().size());
    for (std::size_t i = 0; i < m_state.Records().size(); ++i) {
        index.emplace(m_state.Records()[i].name, i);
    }
    // What this listing still shows although it is gone now.
    std::unordered_set<std::string> removedNow;
    // Removal goes first, so a copy made below is deleted only by a later pass, when a newer
    // listing still shows the document unchanged. A false result ends the pass: no downloads, OCR
    // or forgetting follow.
    const bool going =
        !m_options.removeAfterCopy || RemoveCopies(documents, index, removedNow, result);
    if (going && fetch) {
        FetchMissing(documents, index, removedNow, result);
    }
    // A connection lost during the downloads does not hold this back, since OCR works on files
    // already in the folder.
    if (m_options.ocr && going && fetch && !m_options.dryRun && !result.cancelled &&
        !result.diskFull && !result.localFailure && !result.foreign) {
        MakeSearchable(result);
    }
    // Returning here also skips the forgetting of records, which would have to write the state to
    // the full disk.
    if (result.diskFull) {
        Fail(DiskFullText() + (m_options.watch ? " Fetching stops until the next poll." : ""));
        return result;
    }
    // Records of documents the printer no longer lists are done with.
    if (whole && going && !m_options.dryRun && !result.lost && !result.cancelled &&
        !result.localFailure && !result.foreign) {
        // After an incomplete listing this would drop records of documents still in the box, and a
        // later pass would download them a second time.
        ForgetUnlisted(documents, result);
    }
    return result;
}

// Replaces a dead connection in the middle of a pass. The printer and login pointers are set only
// while Run is active; without them there is no new log-in. A caller that gets true has to check
// SamePrinter before it transfers or deletes anything.
bool CSyncRunner::LoginAgain(PassResult& result) {
    m_session.Logout();
    if (m_printer == nullptr || m_login == nullptr || Stopped()) {
        return false;
    }
    if (m_session.Login(*m_printer, *m_login) != 1) {
        result.why = PendingText();
        m_session.Logout();
        return false;
    }
    return true;
}

// Lists the box over the kept connection if there is one, and otherwise, or when that fails, after
// one new log-in. Each false return leaves the session logged out. After a stop why may be empty,
// so callers ask Stopped() before they use it.
bool CSyncRunner::ListBox(const PrinterEntry& printer, const BoxLogin& login,
                          std::vector<BoxFileEntry>& listing, std::string& why) {
    int count = 0;
    const bool wasLoggedIn = m_session.IsLoggedIn() == 1;
    if (wasLoggedIn && m_session.GetFileList(count, listing) == 1) {
        return true;
    }
    // A kept connection the printer has closed gets one fresh log-in.
    m_session.Logout();
    if (Stopped()) {
        return false;
    }
    if (m_session.Login(printer, login) != 1) {
        why = PendingText();
        m_session.Logout();
        return false;
    }
    if (m_session.GetFileList(count, listing) == 1) {
        return true;
    }
    why = PendingText();
    m_session.Logout();
    return false;
}

void CSyncRunner::Wait(int seconds) const {
    // steady_clock keeps the length of the wait right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!Stopped() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitSliceMs));
    }
}

// Loops until EndsRun gives an outcome, a stop comes or, without watch, the listing fails. printer
// and login are kept by address for LoginAgain, so they must stay alive during the call.
SyncOutcome CSyncRunner::Run(const PrinterEntry& printer, const BoxLogin& login) {
    const CNoReconnect noReconnect(m_session.Client());
    m_printer = &printer;
    m_login = &login;
    // Clears both pointers on each way out of Run, so none is left pointing at the caller's
    // objects.
    struct Forget {
        CSyncRunner& runner;
        ~Forget() {
            runner.m_printer = nullptr;
            runner.m_login = nullptr;
        }
    } forget{*this};
    PollState poll;
    poll.pause = m_options.intervalSeconds;
    poll.where = "box " + m_options.box + " on " + m_options.printer;
    while (true) {
        if (Stopped()) {
            m_session.Logout();
            return SyncOutcome::kCancelled;
        }
        std::vector<BoxFileEntry> listing;
        std::string why;
        if (!ListBox(printer, login, listing, why)) {
            // ListBox also returns false on a stop; asking first keeps that from being reported as
            // a failure. The session is logged out already.
            if (Stopped()) {
                return SyncOutcome::kCancelled;
            }
            if (!m_options.watch) {
                Fail(why);
                return SyncOutcome::kFailed;
            }
            WaitUnreachable(poll, why);
            continue;
        }
        NoteReached(poll);
        PassResult result = Pass(listing, true);
        if (!m_options.watch && m_options.removeAfterCopy) {
            RemoveConfirmed(printer, login, result);
        }
        SyncOutcome outcome = SyncOutcome::kOk;
        if (EndsRun(poll, result, outcome)) {
            return outcome;
        }
        // After a lost connection or a full disk the plain interval applies as well; the growing
        // pause is for failed listings only.
        Wait(m_options.intervalSeconds);
    }
}

void CSyncRunner::WaitUnreachable(PollState& poll, const std::string& why) {
    // Reported only on the change to kDown, so an outage of many tries gives one line.
    if (poll.link != PollState::Link::kDown) {
        Status("cannot reach " + poll.where + ": " + why + "; trying again");
        poll.link = PollState::Link::kDown;
    }
    Wait(poll.pause);
    // Doubles the pause up to 60 seconds or the interval, whichever is larger. From an interval of
    // 10 the waits are 10, 20, 40, 60 and 60 seconds; an interval of 300 stays at 300.
    poll.pause = std::min(poll.pause * 2, std::max(kMaxPauseSeconds, m_options.intervalSeconds));
}

// Called after each successful listing. The text tells the first contact from a return after an
// outage, and resetting the pause lets the next outage start with the plain interval again.
void CSyncRunner::NoteReached(PollState& poll) {
    if (m_options.watch && poll.link != PollState::Link::kUp) {
        Status(poll.link == PollState::Link::kDown
                   ? "reached " + poll.where + " again"
                   : "watching " + poll.where + ", every " +
                         std::to_string(m_options.intervalSeconds) + " s");
        poll.link = PollState::Link::kUp;
    }
    poll.pause = m_options.intervalSeconds;
}

// Lists the box again and runs a pass that deletes but looks for no missing documents. Without new
// copies it returns at once, as the first pass has dealt with the older ones.
void CSyncRunner::RemoveConfirmed(const PrinterEntry& printer, const BoxLogin& login,
                                  PassResult& result) {
    // A one-off run confirms its new copies against a fresh listing before
    // it deletes them.
    if (result.fetched == 0 || result.lost || result.cancelled || result.diskFull ||
        result.localFailure || result.foreign) {
        return;
    }
    std::vector<BoxFileEntry> again;
    std::string why;
    if (!ListBox(printer, login, again, why)) {
        if (!Stopped()) {
            result.lost = true;
            result.why = why;
        }
        return;
    }
    const PassResult removal = Pass(again, false);
    // Counts are added, so warnings of both passes decide the outcome. The flags are overwritten
    // without loss: the check at the top lets only a result through in which all of them were
    // false.
    result.removed += removal.removed;
    result.warnings += removal.warnings;
    result.lost = removal.lost;
    result.why = removal.why;
    result.cancelled = removal.cancelled;
    result.localFailure = removal.localFailure;
    result.diskFull = removal.diskFull;
    result.foreign = removal.foreign;
    result.fetched += removal.fetched;
}

// A stop takes precedence over a foreign printer, and both over the other results. While watching
// only these two end the run; after a lost connection, a full disk or a local failure the next
// poll tries again.
bool CSyncRunner::EndsRun(PollState& poll, const PassResult& result, SyncOutcome& outcome) {
    if (result.cancelled || Stopped()) {
        m_session.Logout();
        outcome = SyncOutcome::kCancelled;
        return true;
    }
    if (result.foreign) {
        m_session.Logout();
        outcome = SyncOutcome::kFailed;
        return true;
    }
    poll.warned = poll.warned || result.warnings > 0;
    if (!m_options.watch) {
        m_session.Logout();
        if (result.lost) {
            // So far the reason for the lost connection has only been stored, so it is printed
            // here.
            Fail(result.why);
            outcome = SyncOutcome::kFailed;
        } else if (result.diskFull || result.localFailure) {
            outcome = SyncOutcome::kFailed;
        } else {
            outcome = poll.warned ? SyncOutcome::kWarnings : SyncOutcome::kOk;
        }
        return true;
    }
    if (result.lost) {
        // Logging out makes the next ListBox log in afresh, and kDown below makes NoteReached
        // report the return.
        m_session.Logout();
        Status("lost " + poll.where + ": " + result.why + "; trying again");
        poll.link = PollState::Link::kDown;
    }
    return false;
}
