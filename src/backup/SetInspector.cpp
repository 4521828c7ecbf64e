#include "backup/SetInspector.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/BackupFormat.h"
#include "util/ContainedFolder.h"
#include "util/FileErrorCause.h"
#include "util/FileSystem.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/UniqueFd.h"

namespace {

std::string Describe(const CSetInspector::Item& item) {
    if (item.verdict == DataFileVerdict::kContentDiffers) {
        return "content holds " + std::to_string(item.contentBytes) + " bytes, header says " +
               std::to_string(item.size);
    }
    return DataFileVerdictText(item.verdict);
}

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
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) {
        return false;
    }
    ::unlinkat(dirFd, from.c_str(), 0);
    return true;
}

// What makes a set that holds every data file sound less than complete.
std::string WarningText(int64_t differing, int64_t leftOut) {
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

} // namespace

void CSetInspector::Report(const char* format, ...) {
    if (m_report == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(m_report, format, args);
    va_end(args);
}

void CSetInspector::Note(const char* format, ...) {
    if (m_notes == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(m_notes, format, args);
    va_end(args);
}

void CSetInspector::Walk(int setFd, const std::string& setFolder, CDataFileRule* rule,
                         const Visit& visit) {
    for (const LocalBoxEntry& box : ListLocalBoxEntries(setFd)) {
        const CUniqueFd boxFd = box.isFolder ? OpenLocalBoxAt(setFd, box.folderName) : CUniqueFd();
        if (!boxFd.IsValid()) {
            // Never entered: a link in place of a Local-Box leads out of the set.
            Item item;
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
                item.verdict = CheckDataFile(file.Get(), entry, &item.contentBytes);
            }
            if (rule != nullptr) {
                item.verdict = rule->Judge(item.folder, name, entry, item.verdict, &item.listed);
            }
            item.name = entry.name;
            item.time = entry.time;
            item.size = entry.size;
            item.sound = item.verdict == DataFileVerdict::kSound;
            if (!item.sound) {
                item.problem = err != 0 ? std::strerror(err) : Describe(item);
            }
            visit(item, item.sound ? file.Get() : -1);
        }
    }
}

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

std::string CSetInspector::IncompleteReason(const std::string& setFolder) {
    const CUniqueFd setFd = OpenSetFolder(setFolder);
    if (!setFd.IsValid()) {
        return "not a folder: " + setFolder;
    }
    SetCompletion completion;
    ReadSetCompletion(setFd.Get(), completion);
    struct stat st {};
    const bool hasManifest = ::fstatat(setFd.Get(), kManifestName, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!completion.hasDescriptor) {
        if (hasManifest) {
            return kNoDescriptorBesideManifest;
        }
        return HasDataFileCandidates(setFd.Get()) ? kContentUnchecked : kNoSetAtAll;
    }
    if (completion.complete) {
        return std::string();
    }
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
    why.clear();
    const CUniqueFd setFd = OpenSetFolder(setFolder);
    if (!setFd.IsValid()) {
        why = "not a folder: " + setFolder;
        return kSetDamaged;
    }
    CDataFileRule rule;
    std::string refusal;
    const bool accepted = rule.Load(setFd.Get(), refusal);
    const SetCompletion& completion = rule.Completion();
    if (!completion.hasDescriptor && !accepted) {
        why = "not a backup set: it holds no readable " + std::string(kDescriptorName) + " (" +
              refusal + ")";
        return kSetDamaged;
    }
    const bool complete = completion.complete;

    std::size_t files = 0;
    int bad = 0;
    int unfinished = 0;
    int differing = 0;
    const auto check = [&](Item& item, int fd) {
        ++files;
        if (item.sound && item.listed != nullptr) {
            std::string sha256;
            if (!ReadDataFileContent(fd, nullptr, sha256)) {
                item.sound = false;
                item.problem = std::strerror(errno);
            } else {
                item.verdict = CDataFileRule::JudgeContent(item.listed, sha256);
                item.sound = item.verdict == DataFileVerdict::kSound;
                if (!item.sound) {
                    item.problem = DataFileVerdictText(item.verdict);
                }
            }
        }
        const ManifestEntry* entry = item.listed;
        if (item.sound) {
            if (CDataFileRule::DiffersFromListing(entry)) {
                ++differing;
                Report("ok\t%s\t%s\t%lld\t(listed as %lld bytes)\n", item.box.c_str(),
                       item.name.c_str(), static_cast<long long>(item.size),
                       static_cast<long long>(entry->listed));
            } else {
                Report("ok\t%s\t%s\t%lld\n", item.box.c_str(), item.name.c_str(),
                       static_cast<long long>(item.size));
            }
            return;
        }
        // In a set whose backup did not finish, a data file the manifest does
        // not hold yet is the one that was being written.
        if (rule.IsUnfinished(item.fileName, entry, item.verdict)) {
            ++unfinished;
            Report("unfinished\t%s\t%s\t%s\n", item.box.c_str(), item.path.c_str(),
                   item.problem.c_str());
            return;
        }
        ++bad;
        Report("BAD\t%s\t%s\t%s\n", item.box.c_str(), item.path.c_str(), item.problem.c_str());
    };
    // Records the rule refuses hold nothing to check the files against:
    // they are then checked by their structure alone.
    Walk(setFd.Get(), setFolder, accepted ? &rule : nullptr, check);
    if (accepted) {
        for (const ManifestEntry* entry : rule.Unmet()) {
            ++bad;
            Report(
                "BAD\t%s\t%s\t%s\n", entry->box.c_str(),
                JoinPath(JoinPath(setFolder, HexEncodeName(entry->box)), entry->dataFile).c_str(),
                DataFileVerdictText(DataFileVerdict::kMissing));
        }
    }
    if (bad > 0) {
        Report("%zu data files, some unsound\n", files);
    } else if (unfinished > 0) {
        Report("%zu data files, %d unfinished, the others sound\n", files, unfinished);
    } else {
        Report("%zu data files, all sound\n", files);
    }

    std::string damage;
    if (!accepted) {
        damage = refusal;
    } else if (!rule.SetDamage().empty()) {
        damage = rule.SetDamage();
    } else if (bad > 0) {
        damage = "the set holds unsound data files";
    } else if (rule.Foreign() && files == 0) {
        damage = kNoSetAtAll;
    }
    // The listed files the backup left out, named; all but empty files make
    // the set incomplete.
    for (const LeftOutEntry& entry : rule.LeftOut()) {
        Report("left out\t%s\t%s\t%s\n", entry.box.c_str(), entry.name.c_str(),
               entry.reason.c_str());
    }
    const int64_t leftOut = rule.LeftOutWarnings();
    if (!damage.empty()) {
        why = damage;
        Report("damaged: %s\n", why.c_str());
        return kSetDamaged;
    }
    if (!complete) {
        why = IncompleteReason(setFolder);
        Report("incomplete: %s\n", why.c_str());
        return kSetIncomplete;
    }
    if (differing > 0 || leftOut > 0) {
        why = "the set is complete, but " + WarningText(differing, leftOut);
        Report("complete with warnings: %s\n", why.c_str());
        return kSetIncomplete;
    }
    Report("complete: %lld data files, %lld bytes, finished %s\n",
           static_cast<long long>(completion.files), static_cast<long long>(completion.bytes),
           completion.date.c_str());
    return kSetComplete;
}

bool CSetInspector::WriteItem(Item& item, int fd, int dirFd, const std::string& target,
                              std::string& problem) {
    const std::string name = item.name;
    std::string part;
    CUniqueFd out;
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
    const bool copied = ReadDataFileContent(
        fd, [&out](const uint8_t* bytes, std::size_t n) { return WriteAll(out.Get(), bytes, n); },
        sha256);
    int err = copied ? 0 : errno;
    if (copied) {
        item.verdict = CDataFileRule::JudgeContent(item.listed, sha256);
        item.sound = item.verdict == DataFileVerdict::kSound;
    }
    if (copied && item.sound) {
        if (item.time > 0) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(item.time), 0}};
            ::futimens(out.Get(), times);
        }
        if (::fsync(out.Get()) != 0 || !out.Close() || !PublishNoReplace(dirFd, part, name)) {
            err = errno;
        }
    }
    if (!copied || !item.sound || err != 0) {
        out.Close();
        ::unlinkat(dirFd, part.c_str(), 0);
        problem =
            err != 0 ? target + ": " + FileErrorReason(err) : DataFileVerdictText(item.verdict);
        return false;
    }
    return true;
}

int CSetInspector::Unpack(const std::string& setFolder, const std::string& toFolder,
                          std::string& error) {
    error.clear();
    const CUniqueFd setFd = OpenSetFolder(setFolder);
    if (!setFd.IsValid()) {
        error = "not a folder: " + setFolder;
        return kSetDamaged;
    }
    CDataFileRule rule;
    std::string refusal;
    if (!rule.Load(setFd.Get(), refusal)) {
        error = "the set is refused: " + refusal + "; nothing was unpacked";
        return kSetDamaged;
    }
    // The target itself is the person's to name (a link included); nothing
    // below it is followed.
    const CUniqueFd targetFd(::open(toFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!targetFd.IsValid()) {
        error = "cannot open " + toFolder + ": " + std::strerror(errno);
        return kSetDamaged;
    }
    const std::string incomplete = IncompleteReason(setFolder);
    if (!incomplete.empty() && incomplete != kNoSetAtAll) {
        Note("warning: %s; unpacking what it holds\n", incomplete.c_str());
    }
    bool allDone = true;
    int64_t written = 0;
    int64_t differing = 0;
    const auto skip = [&](const std::string& path, const std::string& problem) {
        Note("skipped %s: %s\n", path.c_str(), problem.c_str());
        allDone = false;
    };
    // The box folder of the target in use, opened once per box.
    std::string openBox;
    CUniqueFd boxFd;
    int boxErr = 0;
    const auto unpack = [&](Item& item, int fd) {
        if (!item.sound && rule.IsUnfinished(item.fileName, item.listed, item.verdict)) {
            Note("unfinished %s: %s\n", item.path.c_str(), item.problem.c_str());
            return;
        }
        if (!item.sound) {
            skip(item.path, item.problem);
            return;
        }
        const std::string boxFolder = JoinPath(toFolder, item.box);
        if (openBox != item.box) {
            openBox = item.box;
            boxFd = OpenChildFolderAt(targetFd.Get(), item.box, true);
            boxErr = boxFd.IsValid() ? 0 : errno;
        }
        if (!boxFd.IsValid()) {
            skip(item.path, "cannot use " + boxFolder + ": " +
                                (boxErr == ELOOP || boxErr == ENOTDIR
                                     ? std::string("it is a symbolic link or not a folder")
                                     : FileErrorReason(boxErr)));
            return;
        }
        std::string problem;
        if (!WriteItem(item, fd, boxFd.Get(), JoinPath(boxFolder, item.name), problem)) {
            skip(item.path, problem);
            return;
        }
        ++written;
        Report("%s/%s\n", item.box.c_str(), item.name.c_str());
        if (CDataFileRule::DiffersFromListing(item.listed)) {
            ++differing;
            Note("warning: %s/%s: %lld bytes kept, the printer listed %lld\n", item.box.c_str(),
                 item.name.c_str(), static_cast<long long>(item.listed->received),
                 static_cast<long long>(item.listed->listed));
        }
    };
    Walk(setFd.Get(), setFolder, &rule, unpack);
    for (const ManifestEntry* entry : rule.Unmet()) {
        skip(JoinPath(JoinPath(setFolder, HexEncodeName(entry->box)), entry->dataFile),
             DataFileVerdictText(DataFileVerdict::kMissing));
    }
    for (const LeftOutEntry& entry : rule.LeftOut()) {
        Note("left out by the backup: %s/%s (%s)\n", entry.box.c_str(), entry.name.c_str(),
             entry.reason.c_str());
    }
    // The sound files of a damaged set are written all the same; the
    // verdict is still verify's.
    if (!rule.SetDamage().empty()) {
        error = rule.SetDamage() + (allDone ? "; its data files were unpacked"
                                            : "; some data files were not unpacked");
        return kSetDamaged;
    }
    if (!allDone) {
        error = "some data files were not unpacked";
        return kSetDamaged;
    }
    if (rule.Foreign()) {
        if (written == 0) {
            error = std::string(kNoSetAtAll) + "; nothing was unpacked";
            return kSetDamaged;
        }
        error = "completed with warnings: " + incomplete;
        return kSetIncomplete;
    }
    if (rule.Incomplete()) {
        error = "completed with warnings: " + incomplete;
        return kSetIncomplete;
    }
    if (differing > 0 || rule.LeftOutWarnings() > 0) {
        error = "completed with warnings: " + WarningText(differing, rule.LeftOutWarnings());
        return kSetIncomplete;
    }
    return kSetComplete;
}
