/*
 * Walks a backup set folder through open descriptors and either checks its data files or unpacks
 * them under their device names. Walk is the shared path: it opens each Local-Box and candidate
 * file, has structure and manifest rule judge it, and hands the result to a visitor with a
 * descriptor when it is sound. Verify's visitor hashes the content and Unpack's copies it while
 * hashing; both fill a report. The rule must be loaded before the walk and asked for unmet
 * manifest lines after it. Only then do the Conclude functions pick the verdict, worst case first.
 */
#include "backup/SetInspector.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "backup/BackupFormat.h"
#include "util/ContainedFolder.h"
#include "util/FileErrorCause.h"
#include "util/FileSystem.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/UniqueFd.h"

namespace {

// The one verdict that gets its numbers shown: with 900 bytes of content and a header size of 1000
// the text is "content holds 900 bytes, header says 1000".
std::string Describe(const CSetInspector::Item& item) {
    if (item.verdict == DataFileVerdict::kContentDiffers) {
        return "content holds " + std::to_string(item.contentBytes) + " bytes, header says " +
               std::to_string(item.size);
    }
    return DataFileVerdictText(item.verdict);
}

// Stops at the first candidate found and opens no data file, so true does not mean that a file is
// sound. A Local-Box that cannot be opened counts as holding none.
bool HasDataFileCandidates(int setFd) {
    for (const LocalBoxEntry& box : ListLocalBoxEntries(setFd)) {
        const CUniqueFd boxFd = box.isFolder ? OpenLocalBoxAt(setFd, box.folderName) : CUniqueFd();
        if (boxFd.IsValid() && !ListDataFileCandidates(boxFd.Get()).empty()) {
            return true;
        }
    }
    return false;
}

// A name for a file being unpacked beside its final name; hidden, and
// never one that exists (the caller creates it with O_EXCL).
std::string PartName(const std::string& name, unsigned attempt) {
    // Large enough for any values: ".part-" is 6 characters, two 32-bit numbers in hex take up to
    // 8 each, and with the dash and the ending zero that makes 24. Process 4660 on attempt 10
    // turns "a" into ".a.part-1234-a".
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%x-%x", static_cast<unsigned>(::getpid()), attempt);
    return "." + name + suffix;
}

// Gives the finished file in dirFd its name, never replacing a file of that
// name. A file system without RENAME_NOREPLACE gets a hard link instead.
bool PublishNoReplace(int dirFd, const std::string& from, const std::string& to) {
    if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL and ENOSYS say that the flag or the call is not supported. Any other error is a real
    // refusal, EEXIST for a name already taken among them, and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A hard link also fails with EEXIST when the name is taken, so the fallback keeps the
    // no-replace rule. The file has both names until the part name is removed.
    if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) {
        return false;
    }
    ::unlinkat(dirFd, from.c_str(), 0);
    return true;
}

// What makes a set that holds every data file sound less than complete.
std::string WarningText(int64_t differing, int64_t leftOut) {
    // Stays empty when both counts are 0. With 2 and 1 the two halves are joined by " and "; with
    // only leftOut above 0 the text starts at the second half.
    std::string text;
    if (differing > 0) {
        text = std::to_string(differing) +
               " data files differ in size from the printer's file list (see " + kManifestName +
               ")";
    }
    if (leftOut > 0) {
        text += std::string(differing > 0 ? " and " : "") + std::to_string(leftOut) +
                " listed files were left out (see " + kLeftOutName + ")";
    }
    return text;
}

// Streams a sound item's content into a new file in the open folder dirFd,
// judging it on the way; false with problem when it is refused or cannot be
// written (nothing is then left behind).
bool WriteItem(CSetInspector::Item& item, int fd, int dirFd, const std::string& target,
               std::string& problem) {
    const std::string name = item.name;
    std::string part;
    CUniqueFd out;
    // O_EXCL makes an existing name fail with EEXIST, for instance a part file left by an earlier
    // process with the same number, and the next attempt number is tried. Any other error would
    // only repeat, so it ends the loop with errno still telling why.
    for (unsigned attempt = 0; attempt < 100 && !out.IsValid(); ++attempt) {
        part = PartName(name, attempt);
        out.Reset(::openat(dirFd, part.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!out.IsValid() && errno != EEXIST) {
            break;
        }
    }
    if (!out.IsValid()) {
        problem = target + ": " + FileErrorReason(errno);
        return false;
    }
    std::string sha256;
    // One pass both writes the blocks and computes their SHA-256, so the digest belongs to the
    // very bytes that went into the part file.
    const bool copied = ReadDataFileContent(
        fd, [&out](const uint8_t* bytes, std::size_t n) { return WriteAll(out.Get(), bytes, n); },
        sha256);
    // Taken at once, because the calls below may overwrite errno.
    int err = copied ? 0 : errno;
    if (copied) {
        // The digest is known only after the last byte, which is why the content goes to a part
        // file first: content that fails here never gets the final name.
        item.verdict = CDataFileRule::JudgeContent(item.listed, sha256);
        item.sound = item.verdict == DataFileVerdict::kSound;
    }
    if (copied && item.sound) {
        // Set after the last write, since writing would move the modification time again. The
        // access time is left alone, and a failure to set the time does not fail the item.
        if (item.time > 0) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(item.time), 0}};
            ::futimens(out.Get(), times);
        }
        // The order matters: the content is flushed and the descriptor closed before the final
        // name appears, so a name never stands for data still waiting to be written. The first
        // step that fails leaves its errno.
        if (::fsync(out.Get()) != 0 || !out.Close() || !PublishNoReplace(dirFd, part, name)) {
            err = errno;
        }
    }
    if (!copied || !item.sound || err != 0) {
        out.Close();
        ::unlinkat(dirFd, part.c_str(), 0);
        // A system error is reported with the target path; without one the content was refused,
        // and the verdict's text says why.
        problem =
            err != 0 ? target + ": " + FileErrorReason(err) : DataFileVerdictText(item.verdict);
        return false;
    }
    return true;
}

using CheckedFile = SetCheckReport::File;
using UnpackedState = SetUnpackReport::FileState;

// The verdict of a set that was not looked into.
int Refuse(SetCheckReport& report, const std::string& why) {
    // The return value is the same as for a damaged set, so only outcome tells a front end that no
    // file was checked.
    report.outcome = SetCheckReport::Outcome::kRefused;
    report.why = why;
    return report.verdict = CSetInspector::kSetDamaged;
}

// Also used when the target folder cannot be opened; in each case it comes before the first file
// is written.
int Refuse(SetUnpackReport& report, const std::string& error) {
    report.error = error;
    return report.verdict = CSetInspector::kSetDamaged;
}

// A listed data file that the set does not hold.
template <typename TFile>
TFile MissingFile(const std::string& setFolder, const ManifestEntry& entry,
                  decltype(TFile::state) state) {
    // TFile cannot be deduced from the arguments, so callers name it; that lets the check and
    // unpack reports share this code. The device name is not filled in.
    TFile file;
    file.state = state;
    file.box = entry.box;
    // Local-Box folders carry the box name in hex, so this is the place where the file would have
    // been.
    file.path = JoinPath(JoinPath(setFolder, HexEncodeName(entry.box)), entry.dataFile);
    file.problem = DataFileVerdictText(DataFileVerdict::kMissing);
    return file;
}

// A sound item with a manifest line is sound only when its content has the
// SHA-256 listed there.
void JudgeContent(CSetInspector::Item& item, int fd) {
    // An unsound item comes with descriptor -1, and one without a manifest line has no digest to
    // compare with. Both keep the judgement Walk gave them.
    if (!item.sound || item.listed == nullptr) {
        return;
    }
    std::string sha256;
    // No sink is passed: the content is read only for its digest.
    if (!ReadDataFileContent(fd, nullptr, sha256)) {
        // A read failure clears sound but leaves verdict as it was, so the code after this call
        // has to go by sound.
        item.sound = false;
        item.problem = std::strerror(errno);
        return;
    }
    item.verdict = CDataFileRule::JudgeContent(item.listed, sha256);
    item.sound = item.verdict == DataFileVerdict::kSound;
    if (!item.sound) {
        item.problem = DataFileVerdictText(item.verdict);
    }
}

void RecordChecked(const CDataFileRule& rule, CSetInspector::Item& item, int fd,
                   SetCheckReport& report) {
    // Counts every item Walk hands over, a folder that could not be entered included.
    ++report.dataFiles;
    JudgeContent(item, fd);
    CheckedFile file;
    file.box = item.box;
    file.name = item.name;
    file.path = item.path;
    file.size = item.size;
    file.problem = item.problem;
    if (item.sound) {
        file.state = SetCheckReport::FileState::kSound;
        // The line below reads through item.listed, so this relies on the answer being false for
        // an item without a manifest line.
        if (CDataFileRule::DiffersFromListing(item.listed)) {
            ++report.differing;
            file.listed = item.listed->listed;
        }
    } else if (rule.IsUnfinished(item.fileName, item.listed, item.verdict)) {
        // In a set whose backup did not finish, a data file the manifest
        // does not hold yet is the one that was being written.
        file.state = SetCheckReport::FileState::kUnfinished;
        // Kept apart from bad: an unfinished file alone does not make the set damaged in
        // SetDamage.
        ++report.unfinished;
    } else {
        file.state = SetCheckReport::FileState::kBad;
        ++report.bad;
    }
    report.files.push_back(std::move(file));
}

// Why the set as a whole is damaged; empty when it is not.
std::string SetDamage(const CDataFileRule& rule, const std::string& refusal,
                      const SetCheckReport& report) {
    // The first reason found wins. Refused records come before damage the rule noted itself, and
    // both before unsound files, as they explain more than a single file does.
    if (!refusal.empty()) {
        return refusal;
    }
    if (!rule.SetDamage().empty()) {
        return rule.SetDamage();
    }
    if (report.bad > 0) {
        return "the set holds unsound data files";
    }
    // Another program's set is damaged only when it holds nothing at all; with data files it goes
    // on to the completeness test.
    if (rule.Foreign() && report.dataFiles == 0) {
        return kNoSetAtAll;
    }
    return std::string();
}

int Conclude(SetCheckReport& report, SetCheckReport::Outcome outcome, int verdict,
             const std::string& why) {
    report.outcome = outcome;
    report.why = why;
    return report.verdict = verdict;
}

// The set's verdict once every file was checked; refusal is why the rule
// refused the set's records (empty when it accepted them).
int ConcludeCheck(const std::string& setFolder, const CDataFileRule& rule,
                  const std::string& refusal, SetCheckReport& report) {
    using Outcome = SetCheckReport::Outcome;
    // Damage is tested before completeness, so a set that has both a bad file and no completion
    // record is reported as damaged.
    const std::string damage = SetDamage(rule, refusal, report);
    if (!damage.empty()) {
        return Conclude(report, Outcome::kDamaged, CSetInspector::kSetDamaged, damage);
    }
    const SetCompletion& completion = rule.Completion();
    if (!completion.complete) {
        return Conclude(report, Outcome::kIncomplete, CSetInspector::kSetIncomplete,
                        CSetInspector::IncompleteReason(setFolder));
    }
    // The listed files the backup left out, all but empty ones, and files
    // whose size differs from the list make a complete set one with warnings.
    const int64_t leftOut = rule.LeftOutWarnings();
    // One differing file is enough: outcome then says complete with warnings, while the verdict is
    // the same kSetIncomplete as for a set without a completion record.
    if (report.differing > 0 || leftOut > 0) {
        return Conclude(report, Outcome::kCompleteWithWarnings, CSetInspector::kSetIncomplete,
                        "the set is complete, but " + WarningText(report.differing, leftOut));
    }
    // Filled only for a set without warnings; in the other outcomes they keep their defaults.
    report.completeFiles = completion.files;
    report.completeBytes = completion.bytes;
    report.completeDate = completion.date;
    return Conclude(report, Outcome::kComplete, CSetInspector::kSetComplete, std::string());
}

SetUnpackReport::File UnpackedFile(const CSetInspector::Item& item, UnpackedState state,
                                   const std::string& problem = std::string()) {
    SetUnpackReport::File file;
    file.state = state;
    file.box = item.box;
    file.name = item.name;
    file.path = item.path;
    // An unfinished file keeps the reason Walk found. For the other states the caller decides, and
    // a written file has none.
    file.problem = state == UnpackedState::kUnfinished ? item.problem : problem;
    return file;
}

// The box folders of the target, each opened (or created) once, never
// through a link.
class CTargetBoxes {
public:
    CTargetBoxes(int targetFd, const std::string& toFolder)
        : m_targetFd(targetFd), m_toFolder(toFolder) {}

    // The open folder of box, or -1 with problem.
    int Open(const std::string& box, std::string& problem) {
        // One folder is enough to remember, because Walk finishes a Local-Box before it starts the
        // next. The name is stored before the open, so a failed open is not tried again for each
        // further file of that box.
        if (m_box != box) {
            m_box = box;
            m_fd = OpenChildFolderAt(m_targetFd, box, true);
            m_err = m_fd.IsValid() ? 0 : errno;
        }
        if (!m_fd.IsValid()) {
            // ELOOP and ENOTDIR are what an open that refuses links reports for a link or a
            // non-folder, so they get a plainer text than the system's.
            problem = "cannot use " + Folder(box) + ": " +
                      (m_err == ELOOP || m_err == ENOTDIR
                           ? std::string("it is a symbolic link or not a folder")
                           : FileErrorReason(m_err));
            return -1;
        }
        // Still owned by this object, and closed once another box is opened.
        return m_fd.Get();
    }
    std::string Folder(const std::string& box) const { return JoinPath(m_toFolder, box); }

private:
    // Borrowed: the caller's descriptor has to stay open as long as this object is used.
    int m_targetFd;
    std::string m_toFolder;
    std::string m_box; // the box whose folder m_fd is
    CUniqueFd m_fd;
    // Kept with m_box, so later files of a box that failed report the same cause.
    int m_err = 0;
};

// Writes one item that is not unfinished into its box folder of the target.
void UnpackItem(CSetInspector::Item& item, int fd, CTargetBoxes& boxes, SetUnpackReport& report) {
    // Starts with Walk's reason for an unsound item. For a sound one, Open or WriteItem puts in
    // its own when it fails.
    std::string problem = item.problem;
    if (item.sound) {
        const int boxFd = boxes.Open(item.box, problem);
        if (boxFd >= 0 &&
            WriteItem(item, fd, boxFd, JoinPath(boxes.Folder(item.box), item.name), problem)) {
            SetUnpackReport::File file = UnpackedFile(item, UnpackedState::kWritten);
            ++report.written;
            if (CDataFileRule::DiffersFromListing(item.listed)) {
                ++report.differing;
                file.received = item.listed->received;
                file.listed = item.listed->listed;
            }
            report.files.push_back(std::move(file));
            return;
        }
    }
    // Reached by unsound items and by failed writes alike. One skipped file is enough to keep the
    // final verdict at kSetDamaged.
    report.allDone = false;
    report.files.push_back(UnpackedFile(item, UnpackedState::kSkipped, problem));
}

int Conclude(SetUnpackReport& report, int verdict, const std::string& error) {
    report.error = error;
    return report.verdict = verdict;
}

// The verdict once every file was written or skipped; incomplete is the
// set's IncompleteReason.
int ConcludeUnpack(const CDataFileRule& rule, const std::string& incomplete,
                   SetUnpackReport& report) {
    // The sound files of a damaged set are written all the same; the
    // verdict is still verify's.
    if (!rule.SetDamage().empty()) {
        // The records are at fault here, not necessarily the files, so the text also says whether
        // all of them were unpacked.
        return Conclude(report, CSetInspector::kSetDamaged,
                        rule.SetDamage() + (report.allDone
                                                ? "; its data files were unpacked"
                                                : "; some data files were not unpacked"));
    }
    // Cleared by a skipped item or by a manifest line that no file answered, but not by an
    // unfinished file.
    if (!report.allDone) {
        return Conclude(report, CSetInspector::kSetDamaged, "some data files were not unpacked");
    }
    if (rule.Foreign() && report.written == 0) {
        return Conclude(report, CSetInspector::kSetDamaged,
                        std::string(kNoSetAtAll) + "; nothing was unpacked");
    }
    // Comes after the tests for skipped files, so a set without a completion record gets this
    // milder verdict only when nothing was skipped.
    if (rule.Foreign() || rule.Incomplete()) {
        return Conclude(report, CSetInspector::kSetIncomplete,
                        "completed with warnings: " + incomplete);
    }
    if (report.differing > 0 || rule.LeftOutWarnings() > 0) {
        return Conclude(report, CSetInspector::kSetIncomplete,
                        "completed with warnings: " +
                            WarningText(report.differing, rule.LeftOutWarnings()));
    }
    return Conclude(report, CSetInspector::kSetComplete, std::string());
}

} // namespace

// Calls visit once per item, in the order the folders and files are listed. The descriptor is open
// only during that call and is -1 for an unsound item. Sound means structure and manifest line
// here; comparing the content's digest is left to the visitor, which may change the item. With a
// rule, item.listed points at the rule's entry, so the rule must outlive the item.
void CSetInspector::Walk(int setFd, const std::string& setFolder, CDataFileRule* rule,
                         const Visit& visit) {
    for (const LocalBoxEntry& box : ListLocalBoxEntries(setFd)) {
        const CUniqueFd boxFd = box.isFolder ? OpenLocalBoxAt(setFd, box.folderName) : CUniqueFd();
        if (!boxFd.IsValid()) {
            // Never entered: a link in place of a Local-Box leads out of the set.
            Item item;
            // fileName stays empty, since this item stands for the whole folder.
            item.box = box.box;
            item.folder = box.folderName;
            item.path = JoinPath(setFolder, box.folderName);
            item.verdict = DataFileVerdict::kNotRegular;
            item.problem = "not a real folder (a link or special file) in place of a Local-Box";
            visit(item, -1);
            continue;
        }
        for (const std::string& name : ListDataFileCandidates(boxFd.Get())) {
            Item item;
            item.box = box.box;
            item.folder = box.folderName;
            item.fileName = name;
            item.path = JoinPath(JoinPath(setFolder, box.folderName), name);
            CUniqueFd file;
            int err = 0;
            item.verdict = OpenDataFileAt(boxFd.Get(), name, file, err);
            BackupFileEntry entry;
            if (item.verdict == DataFileVerdict::kSound) {
                // Needs an open file, so it runs only when the open succeeded; otherwise entry
                // keeps its defaults and the open's verdict stands.
                item.verdict = CheckDataFile(file.Get(), entry, &item.contentBytes);
            }
            if (rule != nullptr) {
                // Called for unsound files too, with the verdict so far, so that item.listed can
                // be filled for them and IsUnfinished has it to go by.
                item.verdict = rule->Judge(item.folder, name, entry, item.verdict, &item.listed);
            }
            item.name = entry.name;
            item.time = entry.time;
            item.size = entry.size;
            item.sound = item.verdict == DataFileVerdict::kSound;
            if (!item.sound) {
                // A failed system call says more than the verdict does, so its error text is
                // preferred.
                item.problem = err != 0 ? std::strerror(err) : Describe(item);
            }
            visit(item, item.sound ? file.Get() : -1);
        }
    }
}

// Judges by structure alone: without a rule there is no manifest line, and no content is hashed.
// The descriptors are closed by the time it returns, so the items are only descriptions.
bool CSetInspector::Scan(const std::string& setFolder, std::vector<Item>& items,
                         std::string& error) {
    items.clear();
    const CUniqueFd setFd = OpenSetFolder(setFolder);
    if (!setFd.IsValid()) {
        error = "not a folder: " + setFolder;
        return false;
    }
    Walk(setFd.Get(), setFolder, nullptr, [&items](Item& item, int) { items.push_back(item); });
    return true;
}

// An empty result means that the set has its descriptor and a completion record. It opens and
// reads the folder afresh, independent of any loaded rule.
std::string CSetInspector::IncompleteReason(const std::string& setFolder) {
    const CUniqueFd setFd = OpenSetFolder(setFolder);
    if (!setFd.IsValid()) {
        return "not a folder: " + setFolder;
    }
    SetCompletion completion;
    // What was found is read from the fields of completion, not from the result of the call.
    ReadSetCompletion(setFd.Get(), completion);
    struct stat st {};
    // The entry itself is looked at, so even a link that leads nowhere counts as a manifest being
    // there.
    const bool hasManifest = ::fstatat(setFd.Get(), kManifestName, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!completion.hasDescriptor) {
        if (hasManifest) {
            return kNoDescriptorBesideManifest;
        }
        // Neither descriptor nor manifest: candidates make it data that cannot be checked against
        // records, and without them there is no set.
        return HasDataFileCandidates(setFd.Get()) ? kContentUnchecked : kNoSetAtAll;
    }
    if (completion.complete) {
        return std::string();
    }
    // From here on there is a descriptor but no completion record. The manifest, and without it
    // the presence of candidates, decides between the three explanations.
    if (hasManifest) {
        return "the backup that wrote this set did not finish (it was stopped or failed): it has "
               "no completion record";
    }
    if (HasDataFileCandidates(setFd.Get())) {
        return "the set has no completion record and no manifest: it was written by an older "
               "program";
    }
    return "the set has no completion record: it was written by an older program, or its "
           "backup stopped before its first data file";
}

int CSetInspector::Verify(const std::string& setFolder, std::string& why) {
    SetCheckReport report;
    const int verdict = Verify(setFolder, report);
    why = report.why;
    return verdict;
}

int CSetInspector::Verify(const std::string& setFolder, SetCheckReport& report) {
    // Cleared first, so a report used before does not add its counts to this one.
    report = SetCheckReport();
    const CUniqueFd setFd = OpenSetFolder(setFolder);
    if (!setFd.IsValid()) {
        return Refuse(report, "not a folder: " + setFolder);
    }
    CDataFileRule rule;
    std::string refusal;
    const bool accepted = rule.Load(setFd.Get(), refusal);
    // Ends here only when the descriptor is missing as well. With a descriptor but refused records
    // the files are still walked, and refusal makes the outcome kDamaged at the end.
    if (!rule.Completion().hasDescriptor && !accepted) {
        return Refuse(report, "not a backup set: it holds no readable " +
                                  std::string(kDescriptorName) + " (" + refusal + ")");
    }
    // Records the rule refuses hold nothing to check the files against:
    // they are then checked by their structure alone.
    Walk(setFd.Get(), setFolder, accepted ? &rule : nullptr,
         [&rule, &report](Item& item, int fd) { RecordChecked(rule, item, fd, report); });
    // Asked only after the walk, when each file found has been matched with its line. A missing
    // file adds to bad but not to dataFiles, so a set with one sound and one missing file gives 1
    // and 1.
    if (accepted) {
        for (const ManifestEntry* entry : rule.Unmet()) {
            ++report.bad;
            report.files.push_back(
                MissingFile<CheckedFile>(setFolder, *entry, SetCheckReport::FileState::kBad));
        }
    }
    report.leftOut = rule.LeftOut();
    return ConcludeCheck(setFolder, rule, accepted ? std::string() : refusal, report);
}

int CSetInspector::Unpack(const std::string& setFolder, const std::string& toFolder,
                          SetUnpackReport& report) {
    report = SetUnpackReport();
    const CUniqueFd setFd = OpenSetFolder(setFolder);
    if (!setFd.IsValid()) {
        return Refuse(report, "not a folder: " + setFolder);
    }
    CDataFileRule rule;
    std::string refusal;
    // Stricter than Verify: without accepted records nothing is written, not even files whose
    // structure is sound.
    if (!rule.Load(setFd.Get(), refusal)) {
        return Refuse(report, "the set is refused: " + refusal + "; nothing was unpacked");
    }
    // The target itself is the person's to name (a link included); nothing
    // below it is followed.
    const CUniqueFd targetFd(::open(toFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!targetFd.IsValid()) {
        return Refuse(report, "cannot open " + toFolder + ": " + std::strerror(errno));
    }
    const std::string incomplete = IncompleteReason(setFolder);
    // kNoSetAtAll is not raised as a warning, because ConcludeUnpack reports that case as the
    // error.
    if (!incomplete.empty() && incomplete != kNoSetAtAll) {
        report.warning = incomplete;
    }
    CTargetBoxes boxes(targetFd.Get(), toFolder);
    Walk(setFd.Get(), setFolder, &rule, [&](Item& item, int fd) {
        // Decided before any content is read, so a file whose digest turns out wrong while it is
        // copied is listed as skipped, not as unfinished.
        if (!item.sound && rule.IsUnfinished(item.fileName, item.listed, item.verdict)) {
            report.files.push_back(UnpackedFile(item, SetUnpackReport::FileState::kUnfinished));
            return;
        }
        UnpackItem(item, fd, boxes, report);
    });
    // Must follow the walk, as in Verify. A line without a file clears allDone although every file
    // found may have been written.
    for (const ManifestEntry* entry : rule.Unmet()) {
        report.allDone = false;
        report.files.push_back(
            MissingFile<SetUnpackReport::File>(setFolder, *entry, UnpackedState::kSkipped));
    }
    report.leftOut = rule.LeftOut();
    return ConcludeUnpack(rule, incomplete, report);
}
