/*
 * Backs up the boxes of a printer into a backup set, in two passes over the same box list. The
 * first pass only counts files and the space they need, so that the free-space check can stop the
 * job before any content is fetched. The second lists each box again and brings in each file,
 * either as a hard link to an earlier set's data file or as a download. Steps return 1 to go on
 * and 0 to end the job, with the failure already reported. What is left out or differs does not
 * stop the job but is counted, and the counts become warnings at the end.
 */
#include "backup/BackupJob.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "backup/BackupFormat.h"
#include "backup/BackupSet.h"
#include "backup/DataFileSink.h"
#include "backup/JobLog.h"
#include "backup/LinkSource.h"
#include "backup/SetManifest.h"
#include "ftp/FileFetch.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpListParser.h"
#include "session/NotifyRecord.h"
#include "util/DiskSpace.h"
#include "util/Names.h"

namespace {

// Every data file starts with a header of this size, so the space estimates add it to each file's
// content.
constexpr int64_t kHeaderBytes = 128;
constexpr std::size_t kMaxDeviceName = 30;
constexpr double kBytesPerMiB = 1048576.0;
// The box of the left-out records of the User-Box list itself.
constexpr const char* kBoxListName = "/";
// These reasons concern lines, lists and boxes rather than classified files, so they have no
// LeftOutKind and no row in kLeftOutReasons.
constexpr const char* kUnreadableLine = "unreadable-line";
// A whole list that may lack entries (its name field is empty).
constexpr const char* kIncompleteList = "incomplete-list";
constexpr const char* kDuplicateBox = "duplicate-box";
constexpr const char* kUnencodableBox = "box-name-unusable";

// Notifications and the download log line carry an int, so only the low 32 bits of a size go
// there: 4 GiB + 5 bytes shows as 5, and 3 GiB as a negative number. Sums and checks must use the
// full value.
int LowBits(int64_t value) {
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// A device name as a log line may show it: control characters (which could
// break the line) as \xNN.
std::string Printable(const std::string& name) {
    return CFtpListParser::Printable(name, name.size());
}

struct LeftOutReason {
    LeftOutKind kind;
    const char* keyword; // in the set's left-out list
    JobLogText line;     // "%s-%s": box and file name
};

// Looked up by kind, so the order of the rows does not matter except for the first, which is the
// fallback of ReasonOf.
constexpr LeftOutReason kLeftOutReasons[] = {
    {LeftOutKind::kEmpty, kLeftOutEmpty, kLogDownloadEmpty},
    {LeftOutKind::kNameTooLong, "name-too-long", kLogNameTooLong},
    {LeftOutKind::kNameUnusable, "name-unusable", kLogNameRefused},
    {LeftOutKind::kDuplicate, "duplicate", kLogDuplicateName},
    {LeftOutKind::kSizeTooLarge, "size-too-large", kLogSizeTooLarge},
    {LeftOutKind::kNotAFile, "not-a-file", kLogNotAFile},
};

const LeftOutReason& ReasonOf(LeftOutKind kind) {
    for (const LeftOutReason& reason : kLeftOutReasons) {
        if (reason.kind == kind) {
            return reason;
        }
    }
    // A kind without a row ends here and is logged and recorded as an empty file, so a new
    // LeftOutKind needs a row of its own.
    return kLeftOutReasons[0];
}

// The NUL keeps the pairs apart: box "a" with file "bc" and box "ab" with file "c" give different
// keys. PickChecks splits at the first NUL, so the box name must not hold one.
std::string LinkKey(const std::string& box, const char* name) {
    return box + '\0' + name;
}

// Only for entries that Classify let through: the copy is bounded by the source field, not by the
// 32 bytes of entry.name. A name of at most 30 characters leaves zeros behind it, which end the
// string.
BackupFileEntry EntryOf(const FtpListEntry& listed) {
    BackupFileEntry entry;
    std::memcpy(entry.name, listed.name, strnlen(listed.name, sizeof(listed.name)));
    entry.time = listed.modified;
    entry.size = listed.size;
    return entry;
}

// How a download that failed is told: whose failure it reports (the
// printer's through the client, or the set's) and the log line after it,
// which names the file's position when named.
struct FetchFailure {
    FetchStatus status;
    bool printers;
    JobLogText line;
    bool named;
};
constexpr FetchFailure kFetchFailures[] = {
    {FetchStatus::kTypeFailed, true, kLogSetTypeFailed, false},
    {FetchStatus::kLocalOpenFailed, false, kLogOpenLocalFailed, true},
    {FetchStatus::kOpenFailed, true, kLogOpenServerFailed, true},
    {FetchStatus::kReadFailed, true, kLogReadServerFailed, false},
    {FetchStatus::kWriteFailed, false, kLogWriteLocalFailed, false},
    {FetchStatus::kCloseFailed, true, kLogCloseServerFailed, true},
    {FetchStatus::kCommitFailed, false, kLogCloseLocalFailed, true},
};

// Sums of space stop at INT64_MAX instead of wrapping to a negative total, which would pass the
// free-space check. The clamped total is far above any free space an int of MiB can express.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

} // namespace

// The leading :: picks the free function; the member functions of similar name would hide it.
int CBackupJob::WriteJobLogText(int code, const std::string& text) {
    return ::WriteJobLog(m_set, m_logLines, code, text);
}

void CBackupJob::CopySetError(CErrorInfo& out) {
    m_set.CopyError(out);
}

const JobLines& CBackupJob::Lines() const {
    static constexpr JobLines kLines{kLogBackupStart, kLogBackupOk, kLogBackupFailed,
                                     kLogBackupCancelled};
    return kLines;
}

// Returns 1 only after the completion record is written, so each earlier return leaves a set
// without that record.
int CBackupJob::RunBody() {
    m_host.NotifyStep(kNotifyWaitOpen);
    // The list is cleaned up before anything is counted, so both passes walk the same boxes in the
    // same order.
    if (AcquireBoxList(kLogBackupBoxList, m_boxes) != 1) {
        return 0;
    }
    if (NoteUnreadableLines(kBoxListName) != 1 || DropDuplicateBoxes() != 1) {
        return 0;
    }
    if (DropUnencodableBoxes() != 1) {
        return 0;
    }
    // Needed before the counting pass, which rounds each file up to whole clusters; 0 or less
    // turns the rounding off.
    m_clusterSize = m_set.ClusterSize();
    m_fileCount = 0;
    m_totalSize = 0;
    m_candidates.clear();
    if (m_links != nullptr && m_links->IsOpen()) {
        WriteJobLogF(kLogLinkSource.code, kLogLinkSource.text, m_links->Folder().c_str());
    }
    for (const std::string& box : m_boxes) {
        if (CountBoxFiles(box) != 1) {
            return 0;
        }
    }
    // Must stand between counting and the space check: it draws from the candidates of all boxes
    // and adds the space of the files it picks to m_totalSize.
    PickChecks();
    if (CheckFreeSpace() != 1) {
        return 0;
    }
    if (CheckCancel()) {
        return 0;
    }
    m_host.NotifyStep(kNotifyWaitClose);
    m_host.NotifyStart(kNotifyBackupStart, m_fileCount);
    for (const std::string& box : m_boxes) {
        if (BackupBox(box) != 1) {
            return 0;
        }
    }
    WriteJobLogF(kLogBackupSummary.code, kLogBackupSummary.text, m_listedFiles, m_filesDone,
                 m_leftOut, m_leftOutEmpty);
    if (m_links != nullptr) {
        // The set counts linked and downloaded files together, so the downloaded share is the
        // difference: 100 data files with 80 linked means 20 downloaded.
        const int64_t linked = m_set.LinkedFiles();
        const int64_t linkedBytes = m_set.LinkedBytes();
        WriteJobLogF(kLogLinkSummary.code, kLogLinkSummary.text, static_cast<long long>(linked),
                     static_cast<long long>(linkedBytes),
                     static_cast<long long>(m_set.DataFileCount() - linked),
                     static_cast<long long>(m_set.DataBytes() - linkedBytes));
    }
    // Data files are not flushed one by one; the set counts as written only
    // once all of it is on the disk, and says so only after that.
    if (m_set.SyncAll() != 1 || m_set.WriteCompletionRecord() != 1) {
        ReportSetFailure();
        CJobFrame::WriteJobLog(kLogWriteLocalFailed);
        return 0;
    }
    m_host.NotifyStep(kNotifyBackupDone);
    return 1;
}

void CBackupJob::WriteEndLine(int result) {
    // m_leftOut includes the empty files, which are no warnings, so they are taken off again. With
    // 1 differing file, 5 left out of which 2 are empty, and 1 link mismatch, this gives 1 + 5 - 2
    // + 1 = 5.
    const int warnings = m_differingFiles + m_leftOut - m_leftOutEmpty + m_linkMismatches;
    if (result != 1 || warnings == 0) {
        CJobFrame::WriteEndLine(result);
        return;
    }
    m_host.SetJobWarnings(warnings);
    WriteJobLogF(kLogBackupWarnings.code, kLogBackupWarnings.text, warnings);
}

// The first test that fails decides the reason, so their order matters. seen must start empty for
// each box and each pass; a set kept from the counting pass would turn every file of the second
// pass into a duplicate.
LeftOutKind CBackupJob::Classify(const FtpListEntry& entry, std::unordered_set<std::string>& seen) {
    const std::size_t nameLength = strnlen(entry.name, sizeof(entry.name));
    const std::string name(entry.name, nameLength);
    if (entry.kind != kFtpListKindFile) {
        return LeftOutKind::kNotAFile;
    }
    if (nameLength > kMaxDeviceName) {
        return LeftOutKind::kNameTooLong;
    }
    if (!IsPlainFileName(name)) {
        return LeftOutKind::kNameUnusable;
    }
    // The name is claimed before the size is looked at, so the first entry wins even when it is
    // not stored: a 0-byte "a" followed by a 10-byte "a" gives kEmpty, then kDuplicate.
    if (!seen.insert(name).second) {
        return LeftOutKind::kDuplicate;
    }
    if (entry.size > kMaxListedSize) {
        return LeftOutKind::kSizeTooLarge;
    }
    return entry.size == 0 ? LeftOutKind::kEmpty : LeftOutKind::kNone;
}

// Logs, counts and records one file. Only the log gets the printable form of the name; the record
// gets the name as listed. A record that cannot be written ends the backup, since the set would
// otherwise hide what it lacks.
int CBackupJob::NoteLeftOut(LeftOutKind kind, const std::string& box, const std::string& name,
                            int64_t listed) {
    const LeftOutReason& reason = ReasonOf(kind);
    WriteJobLogF(reason.line.code, reason.line.text, box.c_str(), Printable(name).c_str());
    ++m_leftOut;
    if (kind == LeftOutKind::kEmpty) {
        ++m_leftOutEmpty;
    }
    if (m_set.RecordLeftOut(LeftOutEntry{box, name, listed, reason.keyword}) != 1) {
        ReportSetFailure();
        CJobFrame::WriteJobLog(kLogWriteLocalFailed);
        return 0;
    }
    return 1;
}

// Call it right after the listing of that box and before the next one, because the problems are
// read from the client and not passed in.
int CBackupJob::NoteUnreadableLines(const std::string& box) {
    const std::vector<FtpListProblem>& problems = m_client.ListUnreadable();
    std::vector<LeftOutEntry> records;
    for (const FtpListProblem& problem : problems) {
        WriteJobLogF(kLogUnreadableLine.code, kLogUnreadableLine.text, problem.lineNumber,
                     box.c_str(), problem.text.c_str(),
                     static_cast<unsigned long long>(problem.length));
        records.push_back(
            LeftOutEntry{box, problem.text, static_cast<int64_t>(problem.length), kUnreadableLine});
    }
    // The client may keep the text of fewer lines than it counted. With 25 unreadable lines and 20
    // kept, one extra record says "(5 more lines)", while m_leftOut still grows by 25.
    const int more = m_client.ListUnreadableCount() - static_cast<int>(problems.size());
    if (more > 0) {
        WriteJobLogF(kLogUnreadableMore.code, kLogUnreadableMore.text, more, box.c_str());
        records.push_back(
            LeftOutEntry{box, "(" + std::to_string(more) + " more lines)", 0, kUnreadableLine});
    }
    m_leftOut += m_client.ListUnreadableCount();
    // A list that broke off does not end the job: the entries that did arrive are backed up, and
    // the gap counts as one more item left out.
    if (m_client.ListIncomplete()) {
        WriteJobLogF(kLogListIncomplete.code, kLogListIncomplete.text, Printable(box).c_str());
        records.push_back(LeftOutEntry{box, "", 0, kIncompleteList});
        ++m_leftOut;
    }
    for (const LeftOutEntry& record : records) {
        if (m_set.RecordLeftOut(record) != 1) {
            ReportSetFailure();
            CJobFrame::WriteJobLog(kLogWriteLocalFailed);
            return 0;
        }
    }
    return 1;
}

// Keeps the first occurrence of each box and the order of the list. m_boxes is replaced only when
// every dropped box has been recorded.
int CBackupJob::DropDuplicateBoxes() {
    std::unordered_set<std::string> seen;
    std::vector<std::string> kept;
    for (const std::string& box : m_boxes) {
        if (seen.insert(box).second) {
            kept.push_back(box);
            continue;
        }
        WriteJobLogF(kLogDuplicateBox.code, kLogDuplicateBox.text, Printable(box).c_str());
        ++m_leftOut;
        if (m_set.RecordLeftOut(LeftOutEntry{box, "", 0, kDuplicateBox}) != 1) {
            ReportSetFailure();
            CJobFrame::WriteJobLog(kLogWriteLocalFailed);
            return 0;
        }
    }
    m_boxes = std::move(kept);
    return 1;
}

// Runs after the duplicates are gone, so an unusable name listed twice is recorded once as a
// duplicate and once as unusable.
int CBackupJob::DropUnencodableBoxes() {
    std::vector<std::string> kept;
    for (const std::string& box : m_boxes) {
        if (IsHexEncodable(box)) {
            kept.push_back(box);
            continue;
        }
        // Its Local-Box folder could be another box's, or decode to a name
        // no reader finds: the box is left out rather than stored wrongly.
        WriteJobLogF(kLogUnencodableBox.code, kLogUnencodableBox.text, Printable(box).c_str());
        ++m_leftOut;
        if (m_set.RecordLeftOut(LeftOutEntry{box, "", 0, kUnencodableBox}) != 1) {
            ReportSetFailure();
            CJobFrame::WriteJobLog(kLogWriteLocalFailed);
            return 0;
        }
    }
    m_boxes = std::move(kept);
    return 1;
}

void CBackupJob::NoteReceivedSize(const std::string& box, const std::string& position,
                                  const BackupFileEntry& entry, int64_t received) {
    if (received == entry.size) {
        return;
    }
    // The file stays in the set as received; the difference only adds a warning.
    ++m_differingFiles;
    WriteJobLogF(kLogSizeDiffers.code, kLogSizeDiffers.text, box.c_str(), position.c_str(),
                 static_cast<long long>(entry.size), static_cast<long long>(received));
}

int CBackupJob::CheckFreeSpace() {
    int freeMiB = m_set.FreeMegabytes();
    if (freeMiB < 0) {
        ReportSetFailure();
        CJobFrame::WriteJobLog(kLogFreeSpaceUnknown);
        // An unknown amount is logged as -1 and then takes the same way out as too little space:
        // the backup does not start on a guess.
        freeMiB = -1;
    }
    // Compared as fractions of a MiB, so a part of one counts: 1,572,864 bytes are 1.5 MiB, which
    // 1 free MiB refuses and 2 accept.
    const double totalMiB = static_cast<double>(m_totalSize) / kBytesPerMiB;
    WriteJobLogF(kLogBackupFileCount.code, kLogBackupFileCount.text, m_fileCount);
    WriteJobLogF(kLogBackupTotal.code, kLogBackupTotal.text, totalMiB);
    WriteJobLogF(kLogBackupFree.code, kLogBackupFree.text, static_cast<double>(freeMiB));
    if (static_cast<double>(freeMiB) < totalMiB || freeMiB < 0) {
        m_host.SetJobError(kNoSpaceCode, kNoSpaceMessage, kStyleInformation);
        m_host.NotifyError(nullptr, nullptr);
        CJobFrame::WriteJobLog(kLogNoSpace);
        return 0;
    }
    return 1;
}

// Picks a random sample of the files that could be linked; LinkFile sends these to a download
// instead, and CompareWithLinked checks the result against the earlier set.
void CBackupJob::PickChecks() {
    m_checks.clear();
    if (m_links == nullptr || m_links->VerifyCount() <= 0 || m_candidates.empty()) {
        return;
    }
    std::vector<std::string> picked = m_candidates;
    std::shuffle(picked.begin(), picked.end(), std::mt19937_64(std::random_device{}()));
    // The sample is never larger than the choice: 3 candidates with a verify count of 10 gives 3
    // checks.
    picked.resize(std::min(picked.size(), static_cast<std::size_t>(m_links->VerifyCount())));
    for (std::string& key : picked) {
        // Downloaded, so counted in the space the backup needs.
        const std::size_t nul = key.find('\0');
        const ManifestEntry* line = m_links->LineOf(key.substr(0, nul), key.substr(nul + 1));
        if (line != nullptr) {
            // The counting pass left candidates out of the total, so their space is added here,
            // worked out the same way from the earlier set's line.
            int64_t space = line->listed + kHeaderBytes;
            if (m_clusterSize > 0) {
                space = CeilToMultiple(space, m_clusterSize);
            }
            m_totalSize = SaturatingAdd(m_totalSize, space);
        }
        // Moving the key empties it, so this comes after both halves have been copied out of it.
        m_checks.insert(std::move(key));
    }
}

// Returns 1 when the file is linked, 0 when the caller must download it, and a negative value when
// the set failed and the job must end. checkAfter is true only with 0, for a file picked by
// PickChecks.
int CBackupJob::LinkFile(const std::string& box, const BackupFileEntry& entry, bool& checkAfter) {
    checkAfter = false;
    if (m_links == nullptr || !m_links->IsOpen() || !m_links->IsCandidate(box, entry)) {
        return 0;
    }
    if (m_checks.count(LinkKey(box, entry.name)) != 0) {
        checkAfter = true;
        return 0;
    }
    CLinkSource::Origin origin;
    std::string why;
    if (!m_links->Prove(box, entry, origin, why, [this] { return m_host.IsCancelled(); })) {
        // A cancel also makes the proof fail. Testing for it first keeps it from being counted and
        // logged as a refused link.
        if (m_host.IsCancelled()) {
            return 0; // the caller's cancel check ends the job
        }
        m_links->NoteRefused();
        WriteJobLogF(kLogLinkRefused.code, kLogLinkRefused.text, box.c_str(),
                     Printable(entry.name).c_str(), why.c_str());
        return 0;
    }
    const int linked = m_set.LinkDataFile(box, origin.boxFd, origin.fileName, origin.device,
                                          origin.inode, origin.line);
    // Saved at once, because the calls below may change errno before the log line uses it.
    const int err = errno;
    if (linked != 0) {
        if (linked < 0) {
            ReportSetFailure();
            CJobFrame::WriteJobLog(kLogWriteLocalFailed);
        }
        return linked;
    }
    // The link could not be made although the proof held; the reason is logged and the file is
    // downloaded instead.
    m_links->NoteRefused();
    WriteJobLogF(kLogLinkRefused.code, kLogLinkRefused.text, box.c_str(),
                 Printable(entry.name).c_str(), std::strerror(err));
    return 0;
}

// Must run directly after the file's download, because the set only knows the digest of the last
// content written. A file without a line in the earlier set counts as a mismatch. The downloaded
// copy stays in the set either way.
void CBackupJob::CompareWithLinked(const std::string& box, const BackupFileEntry& entry) {
    const ManifestEntry* line = m_links->LineOf(box, entry.name);
    if (line != nullptr && line->sha256 == m_set.LastContentSha256()) {
        WriteJobLogF(kLogLinkMatches.code, kLogLinkMatches.text, box.c_str(),
                     Printable(entry.name).c_str());
        return;
    }
    ++m_linkMismatches;
    m_links->NoteMismatch();
    WriteJobLogF(kLogLinkMismatch.code, kLogLinkMismatch.text, box.c_str(),
                 Printable(entry.name).c_str());
}

// First pass over one box: adds its files and space to the totals and fetches nothing. Left-out
// files are skipped silently here, since ListBoxFiles meets them again and records them; noting
// them twice would double the warnings.
int CBackupJob::CountBoxFiles(const std::string& box) {
    if (m_client.ChangeDir(box.c_str()) != 1) {
        // ReportFtpFailure returns false when the failure was really a cancel, which then gets no
        // failure line of its own.
        if (ReportFtpFailure()) {
            WriteJobLogF(kLogMoveFailed.code, kLogMoveFailed.text, box.c_str());
        }
        return 0;
    }
    // Only sums are needed here: the entries are walked as they arrive.
    std::unordered_set<std::string> seen;
    int count = 0;
    int files = 0;
    int64_t total = 0;
    const auto count_entry = [&](const FtpListEntry& entry) {
        ++count;
        if (Classify(entry, seen) != LeftOutKind::kNone) {
            return;
        }
        ++files;
        // A linked file takes no space of its own.
        if (m_links != nullptr && m_links->IsOpen() && m_links->IsCandidate(box, EntryOf(entry))) {
            // Already counted as a file but not as space; PickChecks may still pick it for
            // download and add the space then.
            m_candidates.push_back(LinkKey(box, entry.name));
            return;
        }
        // With clusters of 4096 bytes, a file of 4000 bytes needs 4128 with its header and so
        // takes 8192.
        int64_t space = entry.size + kHeaderBytes;
        if (m_clusterSize > 0) {
            space = CeilToMultiple(space, m_clusterSize);
        }
        total = SaturatingAdd(total, space);
    };
    if (m_client.ListWalk(nullptr, kFtpListKindFile, count_entry) != 1) {
        if (ReportFtpFailure()) {
            CJobFrame::WriteJobLog(kLogBoxListFailed);
        }
        return 0;
    }
    if (CheckCancel()) {
        return 0;
    }
    if (count == 0) {
        // The next box is entered by its absolute path, so no CDUP here.
        return 1;
    }
    m_totalSize = SaturatingAdd(m_totalSize, total);
    m_fileCount += files;
    if (m_client.ChangeDirUp() != 1) {
        if (ReportFtpFailure()) {
            CJobFrame::WriteJobLog(kLogMoveRootFailed);
        }
        return 0;
    }
    return 1;
}

// Second pass over one box. The whole list is taken before the first file is fetched, and the
// client goes back up at the end.
int CBackupJob::BackupBox(const std::string& box) {
    WriteJobLogF(kLogMovingToBox.code, kLogMovingToBox.text, box.c_str());
    if (m_client.ChangeDir(box.c_str()) != 1) {
        if (ReportFtpFailure()) {
            WriteJobLogF(kLogMoveFailed.code, kLogMoveFailed.text, box.c_str());
        }
        return 0;
    }
    WriteJobLogF(kLogCreatingLocalBox.code, kLogCreatingLocalBox.text, box.c_str());
    if (m_set.CreateLocalBox(box) != 1) {
        ReportSetFailure(nullptr, box.c_str());
        WriteJobLogF(kLogLocalBoxFailed.code, kLogLocalBoxFailed.text, box.c_str());
        return 0;
    }
    std::vector<BackupFileEntry> entries;
    if (ListBoxFiles(box, entries) != 1) {
        return 0;
    }
    int boxLinked = 0;
    int boxFiles = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (CheckCancel()) {
            return 0;
        }
        const BackupFileEntry& entry = entries[i];
        // Empty files stay in the list until here, so they keep their place in the numbering: for
        // "a", an empty "b" and "c", the positions are 1 and 3.
        if (entry.size == 0) {
            if (NoteLeftOut(LeftOutKind::kEmpty, box, entry.name, 0) != 1) {
                return 0;
            }
            continue;
        }
        const std::string position = std::to_string(i + 1);
        m_host.NotifyFile(kNotifyBackupFile, position.c_str(), box.c_str(), LowBits(entry.size));
        bool checkAfter = false;
        const int linked = LinkFile(box, entry, checkAfter);
        if (linked < 0) {
            return 0;
        }
        ++boxFiles;
        if (linked == 1) {
            // A cancel during the link proof comes back as a plain 0, so it is checked again in
            // this chain before a download starts.
            ++boxLinked;
        } else if (CheckCancel() || DownloadFile(box, position, entry) != 1) {
            return 0;
        } else if (checkAfter) {
            CompareWithLinked(box, entry);
        }
        // Linked and downloaded files both count as done, which matches m_fileCount from the first
        // pass as long as the printer's lists did not change in between.
        ++m_filesDone;
        m_host.NotifyFileDone(kNotifyBackupFileDone, m_filesDone);
    }
    if (m_links != nullptr && m_links->IsOpen()) {
        WriteJobLogF(kLogBoxLinked.code, kLogBoxLinked.text, boxLinked, boxFiles, box.c_str());
    }
    CJobFrame::WriteJobLog(kLogMovingToRoot);
    if (m_client.ChangeDirUp() != 1) {
        if (ReportFtpFailure()) {
            CJobFrame::WriteJobLog(kLogMoveRootFailed);
        }
        return 0;
    }
    return 1;
}

// Fills entries with the files to store plus the empty ones, which BackupBox notes itself. The
// other left-out files are collected during the walk and noted only once it has succeeded, so a
// failed listing records none of them.
int CBackupJob::ListBoxFiles(const std::string& box, std::vector<BackupFileEntry>& entries) {
    entries.clear();
    CJobFrame::WriteJobLog(kLogAcquiringFiles);
    struct LeftOut {
        LeftOutKind kind;
        std::string name;
        int64_t listed;
    };
    std::vector<LeftOut> leftOut;
    std::unordered_set<std::string> seen;
    int count = 0;
    const auto take = [&](const FtpListEntry& listed) {
        ++count;
        const LeftOutKind kind = Classify(listed, seen);
        const std::size_t nameLength = strnlen(listed.name, sizeof(listed.name));
        if (kind != LeftOutKind::kNone && kind != LeftOutKind::kEmpty) {
            leftOut.push_back(LeftOut{kind, std::string(listed.name, nameLength), listed.size});
            return;
        }
        BackupFileEntry entry;
        // Only names that passed the length test of Classify get here, so at most 30 bytes are
        // copied and the zeros after them end the string.
        std::memcpy(entry.name, listed.name, nameLength);
        entry.time = listed.modified;
        entry.size = listed.size;
        entries.push_back(entry);
    };
    if (m_client.ListWalk(nullptr, kFtpListKindFile, take) != 1) {
        entries.clear();
        if (ReportFtpFailure()) {
            CJobFrame::WriteJobLog(kLogFileListFailed);
        }
        return 0;
    }
    WriteJobLogF(kLogBoxFileCount.code, kLogBoxFileCount.text, box.c_str(), count);
    // Counts every line the printer sent for the box, including those left out and those that
    // could not be read.
    m_listedFiles += count + m_client.ListUnreadableCount();
    for (const LeftOut& file : leftOut) {
        if (NoteLeftOut(file.kind, box, file.name, file.listed) != 1) {
            return 0;
        }
    }
    // Still refers to the walk above, as no other listing was made since.
    return NoteUnreadableLines(box);
}

// The fetch reads from the client and hands the content to the sink, which stores it in the set. A
// size other than the listed one is no failure here; it goes to NoteReceivedSize.
int CBackupJob::DownloadFile(const std::string& box, const std::string& position,
                             const BackupFileEntry& entry) {
    const char* pos = position.c_str();
    WriteJobLogF(kLogDownloadStart.code, kLogDownloadStart.text, box.c_str(), pos,
                 LowBits(entry.size));
    CDataFileSink sink(m_set, box, entry);
    FetchPolicy policy;
    // Past the bound the rest is not read: the bytes up to it are kept.
    policy.overrun = OverrunRule::kKeepIfClosed;
    policy.placement = Placement::kSink;
    CFileFetch fetch(policy, &sink);
    // A pause blocks inside the poll, which holds up the transfer itself; the cancel is asked for
    // afterwards, so a cancel during a pause takes effect.
    fetch.SetCancelPoll([this] {
        m_host.WaitWhilePaused();
        return m_host.IsCancelled();
    });
    fetch.SetProgress([this](int64_t received, int chunk) {
        // Only one chunk in kProgressEvery is reported, which keeps large files from flooding the
        // window with notifications.
        if (chunk % kProgressEvery == 0) {
            m_host.NotifyChunk(kNotifyBackupChunk, LowBits(received));
        }
    });
    if (!fetch.Run(m_client, entry.name, entry.size, entry.time, "")) {
        ReportFetchFailure(fetch.Result().status, pos);
        return 0;
    }
    NoteReceivedSize(box, position, entry, fetch.Result().received);
    return 1;
}

// A cancel is handled first because it has no row in kFetchFailures and sets the job's cancel code
// instead of an error.
void CBackupJob::ReportFetchFailure(FetchStatus status, const char* position) {
    if (status == FetchStatus::kCancelled) {
        m_host.SetJobErrorCode(kJobCancelledCode);
        CJobFrame::WriteJobLog(kLogBackupCancelled);
        return;
    }
    const auto row = std::find_if(std::begin(kFetchFailures), std::end(kFetchFailures),
                                  [status](const FetchFailure& f) { return f.status == status; });
    if (row == std::end(kFetchFailures)) {
        return;
    }
    if (row->printers) {
        // A cancel the failure was is logged as such, with no line of ours.
        if (!ReportFtpFailure(position)) {
            return;
        }
    } else {
        ReportSetFailure(position);
    }
    // Only the lines marked as named take the position as an argument; the others are written as
    // they stand.
    if (row->named) {
        WriteJobLogF(row->line.code, row->line.text, position);
    } else {
        CJobFrame::WriteJobLog(row->line);
    }
}
