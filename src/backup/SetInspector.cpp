#include "backup/SetInspector.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/BackupFormat.h"
#include "util/FileSystem.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/Sha256Digest.h"
#include "util/UniqueFd.h"

namespace {

constexpr std::size_t kCopyBlock = 65536;

std::string Describe(const CSetInspector::Item& item) {
    if (item.verdict == DataFileVerdict::kContentDiffers) {
        return "content holds " + std::to_string(item.contentBytes) + " bytes, header says " +
               std::to_string(item.size);
    }
    return DataFileVerdictText(item.verdict);
}

// The unscrambled content's SHA-256, read from the data file's descriptor.
bool HashContent(int fd, std::string& sha256, std::string& problem) {
    CSha256Digest sha;
    uint8_t buffer[kCopyBlock];
    off_t at = static_cast<off_t>(kHeaderSize);
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            problem = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            break;
        }
        ScrambleBytes(buffer, buffer, static_cast<std::size_t>(n), kScrambleDataKey);
        sha.Update(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    sha256 = sha.FinalHex();
    return true;
}

std::string ManifestKey(const std::string& folder, const std::string& fileName) {
    return folder + "/" + fileName;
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

bool CSetInspector::Walk(const std::string& setFolder, const Visit& visit, std::string& error) {
    const CUniqueFd setFd = OpenSetFolder(setFolder);
    if (!setFd.IsValid()) {
        error = "not a folder: " + setFolder;
        return false;
    }
    for (const LocalBoxEntry& box : ListLocalBoxEntries(setFd.Get())) {
        const CUniqueFd boxFd =
            box.isFolder ? OpenLocalBoxAt(setFd.Get(), box.folderName) : CUniqueFd();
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
    return true;
}

bool CSetInspector::Scan(const std::string& setFolder, std::vector<Item>& items,
                         std::string& error) {
    items.clear();
    return Walk(
        setFolder, [&items](Item& item, int) { items.push_back(item); }, error);
}

std::string CSetInspector::IncompleteReason(const std::string& setFolder) {
    const CUniqueFd setFd = OpenSetFolder(setFolder);
    if (!setFd.IsValid()) {
        return "not a folder: " + setFolder;
    }
    SetCompletion completion;
    ReadSetCompletion(setFd.Get(), completion);
    if (!completion.hasDescriptor) {
        return "not a backup set: it holds no readable " + std::string(kDescriptorName);
    }
    if (completion.complete) {
        return std::string();
    }
    struct stat st {};
    if (::fstatat(setFd.Get(), kManifestName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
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
    SetCompletion completion;
    ReadSetCompletion(setFd.Get(), completion);
    if (!completion.hasDescriptor) {
        why = "not a backup set: it holds no readable " + std::string(kDescriptorName);
        return kSetDamaged;
    }
    ManifestContent manifest;
    ReadManifest(setFd.Get(), manifest);
    std::map<std::string, std::size_t> listed;
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        const ManifestEntry& entry = manifest.entries[i];
        listed.emplace(ManifestKey(HexEncodeName(entry.box), entry.dataFile), i);
    }
    std::vector<bool> seen(manifest.entries.size(), false);
    const bool complete = completion.complete;

    std::size_t files = 0;
    int bad = 0;
    int unfinished = 0;
    int differing = 0;
    const auto check = [&](Item& item, int fd) {
        ++files;
        const auto found = item.fileName.empty()
                               ? listed.end()
                               : listed.find(ManifestKey(item.folder, item.fileName));
        const ManifestEntry* entry = nullptr;
        if (found != listed.end()) {
            entry = &manifest.entries[found->second];
            seen[found->second] = true;
        }
        if (item.sound && entry == nullptr && complete) {
            item.sound = false;
            item.problem = "not in the manifest";
        }
        if (item.sound && entry != nullptr) {
            std::string sha256;
            if (entry->name != item.name || entry->received != item.size) {
                item.sound = false;
                item.problem = "name or size differs from the manifest";
            } else if (!HashContent(fd, sha256, item.problem)) {
                item.sound = false;
            } else if (sha256 != entry->sha256) {
                item.sound = false;
                item.problem = "content differs from the manifest (SHA-256)";
            }
        }
        if (item.sound) {
            if (entry != nullptr && entry->listed != entry->received) {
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
        if (!complete && manifest.present && entry == nullptr && !item.fileName.empty()) {
            ++unfinished;
            Report("unfinished\t%s\t%s\t%s\n", item.box.c_str(), item.path.c_str(),
                   item.problem.c_str());
            return;
        }
        ++bad;
        Report("BAD\t%s\t%s\t%s\n", item.box.c_str(), item.path.c_str(), item.problem.c_str());
    };
    std::string error;
    if (!Walk(setFolder, check, error)) {
        why = error;
        return kSetDamaged;
    }
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        if (!seen[i]) {
            const ManifestEntry& entry = manifest.entries[i];
            ++bad;
            Report("BAD\t%s\t%s\t%s\n", entry.box.c_str(),
                   JoinPath(JoinPath(setFolder, HexEncodeName(entry.box)), entry.dataFile).c_str(),
                   "listed in the manifest but missing");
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
    if (!manifest.problem.empty()) {
        damage = manifest.problem;
    } else if (bad > 0) {
        damage = "the set holds unsound data files";
    } else if (complete) {
        int64_t bytes = 0;
        for (const ManifestEntry& entry : manifest.entries) {
            bytes += entry.received;
        }
        const bool manifestAsRecorded = completion.manifestSha256.empty()
                                            ? !manifest.present && completion.files == 0
                                            : manifest.sha256 == completion.manifestSha256;
        if (!manifestAsRecorded ||
            completion.files != static_cast<int64_t>(manifest.entries.size()) ||
            completion.bytes != bytes) {
            damage = "the manifest does not match the completion record in " +
                     std::string(kDescriptorName);
        }
    }
    // The listed files the backup left out, named; all but empty files make
    // the set incomplete.
    int leftOut = 0;
    if (damage.empty() && complete && !completion.leftOutSha256.empty()) {
        LeftOutContent list;
        ReadLeftOut(setFd.Get(), list);
        if (!list.present || !list.problem.empty() || list.sha256 != completion.leftOutSha256) {
            damage = list.problem.empty() ? "the left-out list does not match the completion "
                                            "record in " +
                                                std::string(kDescriptorName)
                                          : list.problem;
        }
        for (const LeftOutEntry& entry : list.entries) {
            Report("left out\t%s\t%s\t%s\n", entry.box.c_str(), entry.name.c_str(),
                   entry.reason.c_str());
            leftOut += entry.reason == kLeftOutEmpty ? 0 : 1;
        }
    }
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
        why = "the set is complete, but";
        if (differing > 0) {
            why += " " + std::to_string(differing) +
                   " data files differ in size from the printer's file list (see " + kManifestName +
                   ")";
        }
        if (leftOut > 0) {
            why += std::string(differing > 0 ? " and" : "") + " " + std::to_string(leftOut) +
                   " listed files were left out (see " + kLeftOutName + ")";
        }
        Report("complete with warnings: %s\n", why.c_str());
        return kSetIncomplete;
    }
    Report("complete: %lld data files, %lld bytes, finished %s\n",
           static_cast<long long>(completion.files), static_cast<long long>(completion.bytes),
           completion.date.c_str());
    return kSetComplete;
}

bool CSetInspector::WriteItem(const Item& item, int fd, const std::string& target,
                              std::string& problem) {
    // A name met twice in one box is never written over.
    CUniqueFd out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.Get() < 0) {
        problem = target + ": " + std::strerror(errno);
        return false;
    }
    uint8_t buffer[kCopyBlock];
    off_t at = static_cast<off_t>(kHeaderSize);
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof(buffer), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            problem = std::strerror(errno);
            ::unlink(target.c_str());
            return false;
        }
        if (n == 0) {
            break;
        }
        at += n;
        ScrambleBytes(buffer, buffer, static_cast<std::size_t>(n), kScrambleDataKey);
        if (!WriteAll(out.Get(), buffer, static_cast<std::size_t>(n))) {
            problem = target + ": " + std::strerror(errno);
            ::unlink(target.c_str());
            return false;
        }
    }
    if (::fsync(out.Get()) != 0 || !out.Close()) {
        problem = target + ": " + std::strerror(errno);
        ::unlink(target.c_str());
        return false;
    }
    if (item.time > 0) {
        SetCreationTime(target, item.time);
    }
    return true;
}

bool CSetInspector::Unpack(const std::string& setFolder, const std::string& toFolder,
                           std::string& error) {
    const std::string incomplete = IncompleteReason(setFolder);
    if (!incomplete.empty() && m_notes != nullptr) {
        std::fprintf(m_notes, "warning: %s; unpacking what it holds\n", incomplete.c_str());
    }
    bool allDone = true;
    const auto unpack = [&](Item& item, int fd) {
        std::string problem = item.problem;
        bool done = false;
        if (item.sound) {
            const std::string boxFolder = JoinPath(toFolder, item.box);
            if (!CreateFolderPath(boxFolder)) {
                problem = "cannot create " + boxFolder;
            } else {
                done = WriteItem(item, fd, JoinPath(boxFolder, item.name), problem);
            }
        }
        if (done) {
            Report("%s/%s\n", item.box.c_str(), item.name.c_str());
        } else {
            if (m_notes != nullptr) {
                std::fprintf(m_notes, "skipped %s: %s\n", item.path.c_str(), problem.c_str());
            }
            allDone = false;
        }
    };
    if (!Walk(setFolder, unpack, error)) {
        return false;
    }
    if (!allDone) {
        error = "some data files were not unpacked";
    }
    return allDone;
}
