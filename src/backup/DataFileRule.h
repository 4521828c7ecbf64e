#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backup/BackupFileEntry.h"
#include "backup/BackupFormat.h"
#include "backup/SetManifest.h"
#include "util/UniqueFd.h"

// The one rule by which restore, unpack and verify accept or refuse a
// backup set and its data files, and the walk over a set that never follows
// a symbolic link: Local-Box folders and data files are opened with
// O_NOFOLLOW and must be a real folder and a regular file, so nothing
// outside the set folder is ever read.

enum class DataFileVerdict {
    kSound,
    kNotRegular,     // a link, a folder, a FIFO or a device in place of a data file
    kUnreadable,     // could not be opened or read (errno kept by the caller)
    kShortHeader,    // fewer than 128 bytes
    kBadMagic,       // not "TESKARI-ARKLETO\0"
    kBadVersion,     // format version other than 1
    kBadDate,        // the date field does not parse
    kBadNameLength,  // stored name length 0 or above 30
    kBadName,        // stored name with a NUL, '/', '\', a control character, "." or ".."
    kBadSize,        // size field negative or too large to add the header to
    kContentDiffers, // content length is not the size field
    // Against the set's manifest:
    kNotInManifest,       // a complete set whose manifest does not list the file
    kDiffersFromManifest, // stored name or size is not the listed one
    kContentHashDiffers,  // the content's SHA-256 is not the listed one
    kMissing,             // listed in the manifest, but no such data file
    kDuplicateName,       // an accepted data file of its Local-Box has the same stored name
};

// What readers say of a set whose records are not all there.
inline constexpr const char* kNoDescriptorBesideManifest =
    "not a backup set: it holds Manifest.txt but no readable Backup.inf";
inline constexpr const char* kContentUnchecked =
    "the set holds neither Backup.inf nor Manifest.txt (another program wrote it, or both were "
    "removed): the content of its data files could not be checked";
inline constexpr const char* kNoSetAtAll =
    "not a backup set: it holds no Backup.inf, no Manifest.txt and no data file";

// A short English reason, for logs and reports.
const char* DataFileVerdictText(DataFileVerdict verdict);

// Checks the fields of a 128-byte header and fills the entry: magic,
// version, date, name length, the stored name (its raw bytes, so an
// embedded NUL is seen) and the size range. Nothing about the content.
DataFileVerdict DecodeDataFileHeader(const uint8_t (&header)[kHeaderSize], BackupFileEntry& entry);

// The whole rule on an open regular file: its header, and a content length
// (the bytes after the header) equal to the header's size. contentBytes
// receives that length when the header could be read.
DataFileVerdict CheckDataFile(int fd, BackupFileEntry& entry, int64_t* contentBytes = nullptr);

// Reads the content of an open data file (everything after its header)
// once, in large blocks: each block, unscrambled, goes to sink (when given)
// and into the SHA-256 given back in sha256. False with errno when a read
// fails or the sink returns false (which sets errno).
using ContentSink = std::function<bool(const uint8_t* bytes, std::size_t n)>;
[[nodiscard]] bool ReadDataFileContent(int fd, const ContentSink& sink, std::string& sha256);

// Opens a set folder itself (the path the person gave; a link to it is
// theirs to make).
CUniqueFd OpenSetFolder(const std::string& setFolder);
// Opens a Local-Box folder of an open set folder: never through a link, a
// real folder only. Invalid with errno (ELOOP or ENOTDIR for a link).
CUniqueFd OpenLocalBoxAt(int setFd, const std::string& folderName);
// Opens an entry of an open Local-Box as a data file: never through a link
// and never waiting on a FIFO; it must be a regular file. kSound with the
// descriptor (positioned at 0), else kNotRegular or kUnreadable (err set).
DataFileVerdict OpenDataFileAt(int boxFd, const std::string& name, CUniqueFd& out, int& err);

// A Local-Box folder of a set: a folder name that decodes to a valid box
// name. isFolder is false when that name is held by anything but a real
// folder (a symbolic link above all), which a reader refuses.
struct LocalBoxEntry {
    std::string folderName;
    std::string box;
    bool isFolder = false;
};
// The Local-Box names of the open set folder, sorted by folder name. Other
// entries (Backup.inf, the manifest, stray files and folders) are left out.
std::vector<LocalBoxEntry> ListLocalBoxEntries(int setFd);
// The entries of an open Local-Box that may be data files: everything but
// real sub-folders (which the set format never holds and readers skip),
// sorted by name.
std::vector<std::string> ListDataFileCandidates(int boxFd);

// What a set records about its data files (Backup.inf's completion record
// and Manifest.txt), held against each data file a reader meets. A reader
// loads it once, judges each data file before its content is read, hashes
// the content while it reads it (no second read) and judges the digest at
// the end, then asks which listed files it never met.
class CDataFileRule {
public:
    // Reads Backup.inf, Manifest.txt and, when the completion record names
    // it, LeftOut.txt of the open set folder, never through a link, and
    // refuses the set as a whole where verify calls it damaged: a Backup.inf
    // that is there but is no readable regular file of bounded size (a
    // link, a FIFO, a 64 MiB line), a manifest or left-out list that is a
    // link, unreadable, malformed or missing, or does not match the
    // completion record, or two Local-Box folders that decode to the same
    // box. False with why. A set without Backup.inf and manifest (another
    // program's) passes with nothing to check against.
    bool Load(int setFd, std::string& why);
    // Forgets the set: data files are judged by their structure alone.
    void Clear();

    const SetCompletion& Completion() const { return m_completion; }
    const ManifestContent& Manifest() const { return m_manifest; }
    // The listed files the backup left out, as the completion record vouches
    // for them (none when it names no list), and how many of them are
    // warnings (all but empty files).
    const std::vector<LeftOutEntry>& LeftOut() const { return m_leftOut.entries; }
    int64_t LeftOutWarnings() const { return m_leftOutWarnings; }
    // Neither Backup.inf nor manifest: a set another program wrote, which
    // records nothing to hold its data files to. Its data files are read by
    // their structure alone, and a reader says their content went unchecked.
    bool Foreign() const { return !m_completion.hasDescriptor && !m_manifest.present; }
    // Why the set is damaged as a whole although its data files may still be
    // read: a manifest without its Backup.inf. Empty when it is not.
    std::string SetDamage() const;
    // A set of ours without a completion record: its backup did not finish
    // (or an older program wrote it), so files may be missing.
    bool Incomplete() const { return !m_completion.complete && !Foreign(); }
    // A data file refused in a set whose backup stopped, that the manifest
    // does not hold yet: the one being written when it stopped. It makes the
    // set incomplete, not damaged.
    bool IsUnfinished(const std::string& fileName, const ManifestEntry* listed,
                      DataFileVerdict verdict) const {
        return !m_completion.complete && m_manifest.present && listed == nullptr &&
               !fileName.empty() && verdict != DataFileVerdict::kSound &&
               verdict != DataFileVerdict::kDuplicateName;
    }
    // A kept data file whose size is not the one the printer's list gave.
    [[nodiscard]] static bool DiffersFromListing(const ManifestEntry* listed) {
        return listed != nullptr && listed->listed != listed->received;
    }

    // The rule for the data file fileName of Local-Box folder `folder`
    // before its content is read: the structure verdict, then the manifest
    // (a complete set must list it, with the header's name and size), then
    // the stored name: only the first data file of the box (in name order)
    // that would be accepted may hold it. listed receives the
    // manifest entry (nullptr when none), whose SHA-256 the content must
    // then have. Marks the entry as met. Judging a file again gives the
    // same verdict.
    DataFileVerdict Judge(const std::string& folder, const std::string& fileName,
                          const BackupFileEntry& header, DataFileVerdict structure,
                          const ManifestEntry** listed = nullptr);
    // The rule for the content once read whole: its SHA-256 (hexadecimal)
    // against the manifest entry Judge gave (none: nothing to hold it to).
    static DataFileVerdict JudgeContent(const ManifestEntry* listed, const std::string& sha256);
    // Manifest entries that no Judge met since Load: data files gone.
    std::vector<const ManifestEntry*> Unmet() const;

private:
    bool LoadLeftOut(int setFd, std::string& why);
    // False with why when two Local-Box folders decode to the same box.
    bool CheckOneFolderPerBox(int setFd, std::string& why) const;

    SetCompletion m_completion;
    ManifestContent m_manifest;
    // Local-Box folder "/" data file name -> index into the manifest entries.
    std::map<std::string, std::size_t> m_listed;
    std::vector<bool> m_met;
    LeftOutContent m_leftOut;
    int64_t m_leftOutWarnings = 0;
    // box "/" stored name -> the Local-Box folder "/" data file that first
    // held it.
    std::map<std::string, std::string> m_storedNames;
};
