/*
 * Judges whether the files in a backup set folder are acceptable data files, from the structure of
 * each file, the records of the set and the names met so far. The free functions work on open
 * descriptors: they open the set, a box folder and a data file in turn, decode the header, and
 * stream the unscrambled content with its SHA-256. CDataFileRule keeps the records between calls.
 * Load has to succeed first; Judge then takes a file together with its structure verdict, and
 * JudgeContent compares the digest of its content with the manifest line Judge found. Judge also
 * ticks off manifest lines and claims stored names, so its results depend on call order, and Unmet
 * has its meaning once the whole set has been judged.
 */
#include "backup/DataFileRule.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/BackupFormat.h"
#include "util/FolderTree.h"
#include "util/Names.h"
#include "util/Sha256Digest.h"

namespace {

// O_DIRECTORY makes the open fail on anything but a folder. O_NOFOLLOW is left out because the set
// folder itself may be reached through a link; OpenLocalBoxAt adds it for folders inside the set.
constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// Content is read in blocks of this size, whatever the caller does with it.
constexpr std::size_t kContentBlock = 256 * 1024;
// The largest size field whose header-plus-content length still fits in a
// signed 64-bit file size.
constexpr int64_t kMaxContentSize = INT64_MAX - static_cast<int64_t>(kHeaderSize);

// Assembles the value by shifts, so neither the byte order of the host nor the alignment of in
// matters. The bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234. The count must not exceed 8, as a shift
// by 64 is undefined.
uint64_t GetLittleEndian(const uint8_t* in, std::size_t bytes) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    }
    return value;
}

bool IsAllZero(const uint8_t* bytes, std::size_t n) {
    return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

struct VerdictText {
    DataFileVerdict verdict;
    const char* text;
};

// Searched from the top by DataFileVerdictText, so the order of rows is free. A new verdict needs
// a row here, or it reads as "unknown".
constexpr VerdictText kVerdictTexts[] = {
    {DataFileVerdict::kSound, "sound"},
    {DataFileVerdict::kNotRegular, "not a regular file (a link, folder or special file)"},
    {DataFileVerdict::kUnreadable, "cannot be read"},
    {DataFileVerdict::kShortHeader, "shorter than a data file header"},
    {DataFileVerdict::kBadMagic, "not a data file (wrong magic)"},
    {DataFileVerdict::kBadVersion, "unknown data file version"},
    {DataFileVerdict::kBadDate, "malformed date in the header"},
    {DataFileVerdict::kBadNameLength, "stored name length out of range"},
    {DataFileVerdict::kBadName, "stored name is not a plain file name"},
    {DataFileVerdict::kBadSize, "size in the header out of range"},
    {DataFileVerdict::kContentDiffers, "content length differs from the size in the header"},
    {DataFileVerdict::kNotInManifest, "not in the manifest"},
    {DataFileVerdict::kDiffersFromManifest, "name or size differs from the manifest"},
    {DataFileVerdict::kContentHashDiffers, "content differs from the manifest (SHA-256)"},
    {DataFileVerdict::kMissing, "listed in the manifest but missing"},
    {DataFileVerdict::kDuplicateName, "a data file of the same name came before it"},
};

// Key for the manifest index and the stored names. With the box in front, the same file name in
// two boxes gives two different keys.
std::string ListedKey(const std::string& folder, const std::string& fileName) {
    return folder + "/" + fileName;
}

// The manifest as the completion record describes it: its digest, its
// number of lines and the bytes they add up to.
bool ManifestAsRecorded(const SetCompletion& completion, const ManifestContent& manifest) {
    // A record without a manifest digest fits just one state: no manifest and no data files.
    // Otherwise the digests must be equal.
    const bool sameFile = completion.manifestSha256.empty()
                              ? !manifest.present && completion.files == 0
                              : manifest.sha256 == completion.manifestSha256;
    int64_t bytes = 0;
    for (const ManifestEntry& entry : manifest.entries) {
        // The sizes are read from the manifest, so their sum could exceed 64 bits; such a sum
        // counts as a mismatch instead of wrapping round to a number that might fit.
        if (__builtin_add_overflow(bytes, entry.received, &bytes)) {
            return false;
        }
    }
    return sameFile && completion.files == static_cast<int64_t>(manifest.entries.size()) &&
           completion.bytes == bytes;
}

} // namespace

const char* DataFileVerdictText(DataFileVerdict verdict) {
    for (const VerdictText& entry : kVerdictTexts) {
        if (entry.verdict == verdict) {
            return entry.text;
        }
    }
    return "unknown";
}

// The checks run in a fixed order and the first that fails gives the verdict. The entry is cleared
// at the start and filled after the last check, so any verdict but kSound leaves it empty.
DataFileVerdict DecodeDataFileHeader(const uint8_t (&header)[kHeaderSize], BackupFileEntry& entry) {
    entry = BackupFileEntry{};
    if (std::memcmp(header + kMagicOffset, kHeaderMagic, sizeof kHeaderMagic) != 0) {
        return DataFileVerdict::kBadMagic;
    }
    const auto version =
        static_cast<int16_t>(GetLittleEndian(header + kVersionOffset, kVersionSize));
    if (version != kHeaderVersion) {
        return DataFileVerdict::kBadVersion;
    }
    int64_t time = 0; // an all-zero date field: written without a known time
    // Tested on the raw bytes, before unscrambling; such a field skips the date parser and leaves
    // the time at 0.
    if (!IsAllZero(header + kDateOffset, kDateSize)) {
        uint8_t text[kDateTextLength];
        ScrambleBytes(text, header + kDateOffset, kDateTextLength, kScrambleNameKey);
        // The text may fill the whole field without a terminating NUL, so strnlen bounds the
        // search for its end.
        const std::string date(reinterpret_cast<const char*>(text),
                               strnlen(reinterpret_cast<const char*>(text), kDateTextLength));
        if (!ParseHeaderDate(date, time)) {
            return DataFileVerdict::kBadDate;
        }
    }
    const std::size_t nameLength = header[kNameLengthOffset];
    // The upper bound also protects the name buffer below, because nameLength comes straight from
    // the file.
    if (nameLength == 0 || nameLength > kMaxNameLength) {
        return DataFileVerdict::kBadNameLength;
    }
    char name[kMaxNameLength];
    ScrambleBytes(reinterpret_cast<uint8_t*>(name), header + kNameOffset, nameLength,
                  kScrambleNameKey);
    // All L bytes: a NUL inside the name must refuse it, not shorten it.
    if (!IsPlainFileName(std::string(name, nameLength))) {
        return DataFileVerdict::kBadName;
    }
    const auto size = static_cast<int64_t>(GetLittleEndian(header + kSizeOffset, kSizeFieldSize));
    // A field value with bit 63 set turns negative in the cast and is refused here. The upper
    // limit keeps the sum of header and content within a signed 64-bit file size.
    if (size < 0 || size > kMaxContentSize) {
        return DataFileVerdict::kBadSize;
    }
    std::memcpy(entry.name, name, nameLength);
    entry.name[nameLength] = '\0';
    entry.time = time;
    entry.size = size;
    return DataFileVerdict::kSound;
}

// Checks structure alone, without reading the content. It uses pread, so the file offset of fd
// does not move. contentBytes may be null; it is set once a full header has been read, whatever
// the header then says, and is left untouched on earlier returns. With 500 bytes after the header
// and a size field of 400, it receives 500 and the verdict is kContentDiffers, with the entry
// still filled.
DataFileVerdict CheckDataFile(int fd, BackupFileEntry& entry, int64_t* contentBytes) {
    entry = BackupFileEntry{};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return DataFileVerdict::kUnreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        return DataFileVerdict::kNotRegular;
    }
    uint8_t header[kHeaderSize];
    std::size_t got = 0;
    // pread may deliver less than asked for, so the header is gathered in steps. End of file
    // before it is full means a short header, not a read error.
    while (got < sizeof header) {
        const ssize_t n = ::pread(fd, header + got, sizeof header - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return DataFileVerdict::kUnreadable;
        }
        if (n == 0) {
            return DataFileVerdict::kShortHeader;
        }
        got += static_cast<std::size_t>(n);
    }
    // st_size is at least the header here, so the difference cannot wrap.
    const int64_t content = static_cast<int64_t>(st.st_size) - static_cast<int64_t>(kHeaderSize);
    if (contentBytes != nullptr) {
        *contentBytes = content < 0 ? 0 : content;
    }
    const DataFileVerdict verdict = DecodeDataFileHeader(header, entry);
    if (verdict != DataFileVerdict::kSound) {
        return verdict;
    }
    return content == entry.size ? DataFileVerdict::kSound : DataFileVerdict::kContentDiffers;
}

// On failure the descriptor is invalid and errno tells why; an empty path is reported like a
// missing folder.
CUniqueFd OpenSetFolder(const std::string& setFolder) {
    if (setFolder.empty()) {
        errno = ENOENT;
        return CUniqueFd();
    }
    return CUniqueFd(::open(setFolder.c_str(), kOpenFolderFlags));
}

// Takes a single path component: a slash would let openat walk through further folders, and
// O_NOFOLLOW guards just the last component against being a link.
CUniqueFd OpenLocalBoxAt(int setFd, const std::string& folderName) {
    if (folderName.empty() || folderName.find('/') != std::string::npos) {
        errno = ENOENT;
        return CUniqueFd();
    }
    return CUniqueFd(::openat(setFd, folderName.c_str(), kOpenFolderFlags | O_NOFOLLOW));
}

// Here kSound means no more than that a regular file is open in out; its header is still
// unchecked. On any other verdict out is closed. With kUnreadable, err holds the errno; with
// kNotRegular it may be 0.
DataFileVerdict OpenDataFileAt(int boxFd, const std::string& name, CUniqueFd& out, int& err) {
    out.Close();
    err = 0;
    if (name.empty() || name.find('/') != std::string::npos) {
        err = ENOENT;
        return DataFileVerdict::kUnreadable;
    }
    struct stat st {};
    // The type is looked at before the open because opening a special file, such as a device, can
    // itself have an effect.
    if (::fstatat(boxFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        err = errno;
        return DataFileVerdict::kUnreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        return DataFileVerdict::kNotRegular;
    }
    // The entry may change between the look and the open: the flags keep a
    // link from being followed and a FIFO from blocking, fstat checks again.
    CUniqueFd fd(::openat(boxFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid()) {
        err = errno;
        // ELOOP is how O_NOFOLLOW reports a link as the last component, so this is a matter of
        // file type and not a read failure.
        return err == ELOOP ? DataFileVerdict::kNotRegular : DataFileVerdict::kUnreadable;
    }
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return DataFileVerdict::kNotRegular;
    }
    // O_NONBLOCK was needed for the open alone. It is taken off again for the later reads, and a
    // failure to do so is ignored.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    out = std::move(fd);
    return DataFileVerdict::kSound;
}

// Returns the entries whose names decode to a valid box name, sorted by folder name. An entry with
// isFolder false is a link or special file that the caller has to refuse, not skip silently.
std::vector<LocalBoxEntry> ListLocalBoxEntries(int setFd) {
    std::vector<LocalBoxEntry> boxes;
    for (const std::string& name : ListEntryNames(setFd)) {
        LocalBoxEntry entry;
        int code = 0;
        // A decoded name that does not encode back (a byte below 0x10) was
        // never written by a backup: its folder name is not its own.
        if (!HexDecodeName(name, entry.box) || !CheckBoxName(entry.box.c_str(), code) ||
            !IsHexEncodable(entry.box)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(setFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // gone meanwhile
        }
        // A file of that name is no Local-Box and is ignored; a link would
        // lead out of the set, so it is named to be refused.
        if (S_ISREG(st.st_mode)) {
            continue;
        }
        entry.folderName = name;
        entry.isFolder = S_ISDIR(st.st_mode);
        boxes.push_back(std::move(entry));
    }
    // Directory order is arbitrary; sorting makes results that depend on who comes first
    // repeatable.
    std::sort(boxes.begin(), boxes.end(), [](const LocalBoxEntry& a, const LocalBoxEntry& b) {
        return a.folderName < b.folderName;
    });
    return boxes;
}

// Drops confirmed folders only. Links, special files and entries whose lookup failed stay in the
// list, so that they get a verdict instead of vanishing unnoticed.
std::vector<std::string> ListDataFileCandidates(int boxFd) {
    std::vector<std::string> names;
    for (std::string& name : ListEntryNames(boxFd)) {
        struct stat st {};
        if (::fstatat(boxFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            continue;
        }
        names.push_back(std::move(name));
    }
    // Names of the form "%08X.dat" sort in number order, since digits come before capital letters
    // in ASCII: 00000009.dat precedes 0000000A.dat. Judged in this order, the lowest number keeps
    // a stored name that occurs twice.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads up to the end of the file, not up to the size in the header, which CheckDataFile compares.
// The sink may be empty; one that returns false stops the reading. False is returned for a read
// error and for a stop by the sink alike, and sha256 is then empty.
bool ReadDataFileContent(int fd, const ContentSink& sink, std::string& sha256) {
    sha256.clear();
    std::vector<uint8_t> buffer(kContentBlock);
    CSha256Digest digest;
    off_t at = static_cast<off_t>(kHeaderSize);
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        at += n;
        const auto got = static_cast<std::size_t>(n);
        // Unscrambled in place before hashing, because the manifest digest is over the content as
        // received. The call is given no file position, so this relies on the result for a byte
        // not depending on where its block starts; pread may return blocks of any length.
        ScrambleBytes(buffer.data(), buffer.data(), got, kScrambleDataKey);
        digest.Update(buffer.data(), got);
        if (sink && !sink(buffer.data(), got)) {
            return false;
        }
    }
    sha256 = digest.FinalHex();
    return true;
}

// --- the set's records ---------------------------------------------------------

void CDataFileRule::Clear() {
    m_completion = SetCompletion{};
    m_manifest = ManifestContent{};
    m_listed.clear();
    m_met.clear();
    m_leftOut = LeftOutContent{};
    m_leftOutWarnings = 0;
    // Stored names belong to one set; kept across a Load, they would turn files of the next set
    // into duplicates.
    m_storedNames.clear();
}

// Reads and cross-checks the records before any file is judged. A set without a descriptor or
// completion record can still load, with fewer checks. On false, why holds the reason and the
// index and m_met are still empty although manifest entries may be present, so Judge and Unmet
// need a Load that returned true.
bool CDataFileRule::Load(int setFd, std::string& why) {
    Clear();
    why.clear();
    ReadSetCompletion(setFd, m_completion);
    struct stat st {};
    // Tells a missing descriptor from one that is there but was not accepted. Only ENOENT counts
    // as missing and passes; SetDamage reports on that case.
    if (!m_completion.hasDescriptor &&
        (::fstatat(setFd, kDescriptorName, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)) {
        why = std::string(kDescriptorName) +
              " is not a readable regular file of bounded size (a link, a special file, or far "
              "too long)";
        return false;
    }
    ReadManifest(setFd, m_manifest);
    if (!m_manifest.problem.empty()) {
        why = m_manifest.problem;
        return false;
    }
    // An unfinished set has no recorded totals to compare with, so its manifest is taken as read.
    if (m_completion.complete && !ManifestAsRecorded(m_completion, m_manifest)) {
        why =
            "the manifest does not match the completion record in " + std::string(kDescriptorName);
        return false;
    }
    if (m_completion.complete && !m_completion.leftOutSha256.empty() && !LoadLeftOut(setFd, why)) {
        return false;
    }
    if (!CheckOneFolderPerBox(setFd, why)) {
        return false;
    }
    // emplace keeps the first line for a key. A second line with the same box and data file would
    // never be marked as met and would show up in Unmet.
    for (std::size_t i = 0; i < m_manifest.entries.size(); ++i) {
        const ManifestEntry& entry = m_manifest.entries[i];
        m_listed.emplace(ListedKey(entry.box, entry.dataFile), i);
    }
    // Runs parallel to the manifest entries: the index stored in m_listed is valid for both.
    m_met.assign(m_manifest.entries.size(), false);
    return true;
}

bool CDataFileRule::CheckOneFolderPerBox(int setFd, std::string& why) const {
    // Folder names differing only in the case of their digits decode alike;
    // readers would take one for the other.
    std::map<std::string, std::string> folders;
    // The list includes links, so a link and a folder for one box collide too. For example, 4A and
    // 4a both stand for the byte 0x4A; 4A sorts first and is named first in the message.
    for (const LocalBoxEntry& entry : ListLocalBoxEntries(setFd)) {
        const auto [at, added] = folders.emplace(entry.box, entry.folderName);
        if (!added) {
            why = "two Local-Box folders, " + at->second + " and " + entry.folderName +
                  ", hold the same box " + entry.box;
            return false;
        }
    }
    return true;
}

// Reports a state that Load lets pass: a manifest with no descriptor beside it. An empty string
// means this was not found.
std::string CDataFileRule::SetDamage() const {
    if (!m_completion.hasDescriptor && m_manifest.present) {
        return std::string(kNoDescriptorBesideManifest);
    }
    return std::string();
}

bool CDataFileRule::LoadLeftOut(int setFd, std::string& why) {
    ReadLeftOut(setFd, m_leftOut);
    if (!m_leftOut.problem.empty()) {
        why = m_leftOut.problem;
        return false;
    }
    // Counted afresh from the lines so that it can be held against the recorded number: three
    // lines, one of them for an empty file, give 2.
    m_leftOutWarnings =
        std::count_if(m_leftOut.entries.begin(), m_leftOut.entries.end(),
                      [](const LeftOutEntry& entry) { return entry.reason != kLeftOutEmpty; });
    if (!m_leftOut.present || m_leftOut.sha256 != m_completion.leftOutSha256 ||
        m_leftOutWarnings != m_completion.leftOutWarnings) {
        why = "the left-out list does not match the completion record in " +
              std::string(kDescriptorName);
        return false;
    }
    return true;
}

// Call it for each file found, with the verdict of the earlier structure checks. The order of
// precedence is structure, manifest, then duplicate name. listed may be null; otherwise it
// receives the manifest line or null, even when the verdict is bad.
DataFileVerdict CDataFileRule::Judge(const std::string& folder, const std::string& fileName,
                                     const BackupFileEntry& header, DataFileVerdict structure,
                                     const ManifestEntry** listed) {
    // Records and names are per box: a folder whose name does not decode
    // stands for itself.
    std::string box;
    if (!HexDecodeName(folder, box)) {
        box = folder;
    }
    const ManifestEntry* entry = nullptr;
    const auto found = fileName.empty() ? m_listed.end() : m_listed.find(ListedKey(box, fileName));
    if (found != m_listed.end()) {
        entry = &m_manifest.entries[found->second];
        // Marked before any check below, so a damaged file is reported for its damage and not also
        // as missing.
        m_met[found->second] = true;
    }
    if (listed != nullptr) {
        *listed = entry;
    }
    // Returned before the header is used, as it may be empty after a failed decode. A damaged file
    // therefore does not claim its stored name, and a sound file of that name can still pass.
    if (structure != DataFileVerdict::kSound) {
        return structure;
    }
    // Only a finished set vouches for every file; in an unfinished one the
    // last file may not have its line yet.
    if (entry == nullptr && m_completion.complete) {
        return DataFileVerdict::kNotInManifest;
    }
    // Compares the received size, not the listed one, because the header holds the bytes actually
    // kept. A file listed with 1000 bytes but received with 900 passes when its header says 900.
    if (entry != nullptr && (entry->name != header.name || entry->received != header.size)) {
        return DataFileVerdict::kDiffersFromManifest;
    }
    // Two files of one name cannot both be unpacked or restored: the later
    // would be refused or would replace the first on the printer.
    const auto first =
        m_storedNames.emplace(ListedKey(box, header.name), ListedKey(folder, fileName)).first;
    // emplace hands back the earlier holder when the name is taken. If 00000001.dat and
    // 00000005.dat of one box both store a.jpg, the one judged second is the duplicate. Comparing
    // the holder with this file lets the same file be judged again without becoming its own
    // duplicate.
    return first->second == ListedKey(folder, fileName) ? DataFileVerdict::kSound
                                                        : DataFileVerdict::kDuplicateName;
}

// Without a manifest line there is no digest to compare, so the content passes. The digests are
// compared as text, so both must use the same case of hex digits.
DataFileVerdict CDataFileRule::JudgeContent(const ManifestEntry* listed,
                                            const std::string& sha256) {
    if (listed == nullptr || listed->sha256 == sha256) {
        return DataFileVerdict::kSound;
    }
    return DataFileVerdict::kContentHashDiffers;
}

// Gives the lines for which Judge was not called with a matching file, in manifest order. The
// pointers lead into m_manifest and end with the next Load or Clear.
std::vector<const ManifestEntry*> CDataFileRule::Unmet() const {
    std::vector<const ManifestEntry*> unmet;
    for (std::size_t i = 0; i < m_manifest.entries.size(); ++i) {
        if (!m_met[i]) {
            unmet.push_back(&m_manifest.entries[i]);
        }
    }
    return unmet;
}
