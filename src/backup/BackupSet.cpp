/*
 * Makes a backup set folder for one printer and fills it with scrambled data files, each recorded
 * in a manifest. Create comes first and CreateLocalBox before a box's files. Each file then passes
 * through OpenDataFile, WriteData and CloseDataFile, or is hard-linked by LinkDataFile. SyncAll
 * flushes the data, and WriteCompletionRecord seals the manifest and the left-out list by putting
 * their hashes into the descriptor. Content runs through two swapped buffers, hashed on one thread
 * and written on another, so a write error surfaces at a later call. One data file can be open at
 * a time, and DeleteAll discards the set.
 */
#include "backup/BackupSet.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "backup/BackupFormat.h"
#include "backup/SetManifest.h"
#include "config/IniFile.h"
#include "config/PrinterEntry.h"
#include "util/DiskSpace.h"
#include "util/FileErrorCause.h"
#include "util/FileSystem.h"
#include "util/FolderTree.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/VersionReader.h"

namespace {

inline constexpr uint32_t kMsgCreateBaseFolder = 2364;
inline constexpr const char* kDescriptorDateFormat = "%Y-%m-%d  %H:%M:%S";
// The number is printed with two digits, so sets of one printer started within the same minute run
// from _01 to _99; after that Create fails.
inline constexpr int kMaxSetNumber = 99;
// Kept back from the reported free space when the set lies on the same root as "/", so that a
// backup does not fill the system disk.
inline constexpr int kSystemReserveMiB = 200;
// Content is written in blocks of this size rather than per received chunk.
inline constexpr std::size_t kDataBufferSize = 256 * 1024;
// Content written before its write-back is started, at most; at the end of a
// file the rest is started when there is this much of it (tiny files are
// left to the final sync: many small writes would cost more than they save).
inline constexpr int64_t kWriteBackStep = 8 * 1024 * 1024;
inline constexpr int64_t kWriteBackAtClose = 256 * 1024;

// Uses localtime_r, which fills a caller's buffer, because localtime shares one static result
// between threads.
std::tm LocalTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

// A fixed-size text field of a record, up to its first NUL.
template <std::size_t N> std::string CopyOf(const char (&field)[N]) {
    // strnlen stops at the field's end, so a field filled to its last byte without a NUL is still
    // read within bounds.
    return std::string(field, strnlen(field, N));
}

std::string FormatTime(std::time_t t, const char* format) {
    const std::tm local = LocalTime(t);
    char text[64];
    // strftime gives 0 when the text does not fit, and the buffer is then undefined; callers get
    // an empty string instead.
    if (std::strftime(text, sizeof text, format, &local) == 0) {
        return std::string();
    }
    return text;
}

// Stores the lowest byte first whatever the machine's byte order: 0x1234 in two bytes becomes 34
// 12. bytes must not exceed 8, the width of value.
void PutLittleEndian(uint8_t* out, uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Fills the fixed header that precedes the content. The caller must have checked nameLength
// against kMaxNameLength, since it is copied here unchecked. The size written is the listed one;
// CloseDataFile overwrites it when a different number of bytes was kept.
void BuildHeader(const BackupFileEntry& entry, std::size_t nameLength,
                 uint8_t (&header)[kHeaderSize]) {
    std::memset(header, 0, sizeof header);
    std::memcpy(header + kMagicOffset, kHeaderMagic, sizeof kHeaderMagic);
    PutLittleEndian(header + kVersionOffset, static_cast<uint16_t>(kHeaderVersion), kVersionSize);
    // A file without a usable time keeps zero bytes in the date field. The length test also covers
    // a failed FormatTime, whose empty text must not be read for kDateTextLength bytes.
    if (entry.time > 0) {
        const std::string date = FormatTime(static_cast<std::time_t>(entry.time), "%y%m%d%H%M%S");
        if (date.size() == kDateTextLength) {
            ScrambleBytes(header + kDateOffset, reinterpret_cast<const uint8_t*>(date.data()),
                          kDateTextLength, kScrambleNameKey);
        }
    }
    header[kNameLengthOffset] = static_cast<uint8_t>(nameLength);
    ScrambleBytes(header + kNameOffset, reinterpret_cast<const uint8_t*>(entry.name), nameLength,
                  kScrambleNameKey);
    PutLittleEndian(header + kSizeOffset, static_cast<uint64_t>(entry.size), kSizeFieldSize);
}

} // namespace

CBackupSet::CBackupSet() : CJobLogOwner(kFailBackupLogOpen, kFailBackupLogWrite) {}

// Waits for the worker stages before the buffers they use go away. No completion record is written
// here, so a set dropped midway keeps a descriptor without completion keys.
CBackupSet::~CBackupSet() {
    CloseDataFileQuietly();
    CloseManifest();
    ReleaseDescriptorLock();
}

void CBackupSet::SetClock(std::function<std::time_t()> clock) {
    m_clock = std::move(clock);
}

void CBackupSet::SetWriteFault(std::function<int(SetWriteStep)> hook) {
    m_writeFault = std::move(hook);
}

// Lets a hook make a write step fail. It sets errno as a failing system call would, so callers can
// test it in front of the real write and read errno once for both.
bool CBackupSet::Faulted(SetWriteStep step) const {
    const int err = m_writeFault ? m_writeFault(step) : 0;
    if (err != 0) {
        errno = err;
    }
    return err != 0;
}

std::time_t CBackupSet::Now() const {
    return m_clock ? m_clock() : std::time(nullptr);
}

// --- set folder ------------------------------------------------------------

int CBackupSet::Create(const std::string& baseFolder, const PrinterEntry* printer) {
    if (baseFolder.empty()) {
        SetError(kFailNoBaseFolder);
        return 0;
    }
    if (printer == nullptr) {
        return 0;
    }
    const std::string printerName(printer->name, strnlen(printer->name, sizeof printer->name));
    if (printerName.empty()) {
        return 0;
    }
    std::string absolute;
    if (!MakeAbsolutePath(baseFolder, absolute)) {
        SetError(kFailAbsolutePath);
        return 0;
    }
    // Only a path already in the form MakeAbsolutePath produces is taken; a relative one is
    // refused rather than silently resolved against the current folder.
    if (absolute != baseFolder) {
        SetError(kFailNotFullPath);
        return 0;
    }
    // The first table row matching the drive type decides the error. m_allowNetworkFolder lifts
    // the refusal for remote drives alone.
    const int driveType = GetPathDriveType(baseFolder);
    for (const DriveRefusal& refusal : kBackupDriveRefusals) {
        if (refusal.driveType == driveType &&
            !(m_allowNetworkFolder && driveType == kDriveRemote)) {
            SetError(refusal.failure);
            return 0;
        }
    }
    // The printer name becomes a path element; one that could leave the
    // base folder cannot name a set.
    if (printerName.find('/') != std::string::npos) {
        SetError(kFailNoFreeSetName);
        return 0;
    }
    // The question is asked only when the folder is missing, and before anything is written.
    // Declining gives -1, which callers can tell from the 0 of a failure.
    if (!IsFolder(baseFolder) && AskText(kMsgCreateBaseFolder, kStyleOkCancel) != kButtonOk) {
        return -1;
    }

    const std::time_t now = Now();
    // With the number added below, a folder is named printer, underscore, date, underscore, hour
    // and minute, then _01 or the next free number.
    const std::string stem = printerName + "_" + FormatTime(now, "%Y%m%d_%H%M");
    // A base folder that cannot be made fails the set folder below.
    (void)CreateFolderPath(baseFolder);
    std::string setFolder;
    int mkdirError = 0;
    for (int number = 1; number <= kMaxSetNumber && setFolder.empty(); ++number) {
        char name[64];
        std::snprintf(name, sizeof name, "_%02d", number);
        const std::string candidate = JoinPath(baseFolder, stem + name);
        if (IsFolder(candidate)) {
            continue;
        }
        // mkdir is atomic: a folder that appeared meanwhile is skipped, never shared.
        if (::mkdir(candidate.c_str(), 0777) == 0) {
            setFolder = candidate;
        } else {
            // A failed mkdir does not end the search: the next number is tried, and the last errno
            // is reported if all 99 fail. It stays 0 when every candidate was already a folder.
            mkdirError = errno;
        }
    }
    if (setFolder.empty()) {
        SetErrorFor(kFailNoFreeSetName, mkdirError);
        return 0;
    }

    // The previous set's lock and manifest are let go only now that the new folder exists; a
    // refusal further up leaves them as they were.
    ReleaseDescriptorLock();
    CloseManifest();
    // These members must be set before WriteDescriptor, which takes the printer and the creation
    // time from them.
    m_printerName = printerName;
    m_printerAddress = CopyOf(printer->address);
    m_createdAt = now;
    const std::string descriptor = JoinPath(setFolder, kDescriptorName);
    // Empty arguments leave out the completion keys, so the descriptor on disk describes an
    // unfinished set until WriteCompletionRecord replaces it.
    const bool written = WriteDescriptor(descriptor, "", "", "");
    const int writeError = written ? 0 : errno;
    if (written) {
        SetReadOnly(descriptor, true);
        m_descriptorPath = descriptor;
        TakeDescriptorLock();
    }
    // One test covers both a descriptor that was not written and one that could not be opened,
    // because the old lock was released above and is only taken again after a successful write.
    if (!m_descriptorLock.IsValid()) {
        // A full disk is said as such, not as a wrong folder.
        SetErrorFor(kFailDescriptorLock, writeError);
        m_descriptorPath.clear();
        ::rmdir(setFolder.c_str());
        return 0;
    }
    m_baseFolder = baseFolder;
    m_setFolder = setFolder;
    m_manifestPath = JoinPath(setFolder, kManifestName);
    SetLogPrinter(*printer);
    // Closed so that the next OpenSyncHandle opens the new folder; a handle kept from an earlier
    // set could belong to another file system.
    m_syncFd.Close();
    m_nextFileNumber = 1;
    m_setFiles = 0;
    m_setBytes = 0;
    m_linkedFiles = 0;
    m_linkedBytes = 0;
    m_leftOutFd.Close();
    m_leftOutWarnings = 0;
    return 1;
}

// Holds the descriptor open with a shared flock that lasts until the handle is closed. LOCK_NB
// keeps the job from waiting on another holder, and O_NOFOLLOW refuses a symbolic link in the
// descriptor's place.
void CBackupSet::TakeDescriptorLock() {
    m_descriptorLock.Reset(::open(m_descriptorPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (m_descriptorLock.IsValid()) {
        ::flock(m_descriptorLock.Get(), LOCK_SH | LOCK_NB);
    }
}

// Builds the whole descriptor anew from the members each time, so the completed version repeats
// the creation data. Completion keys need a completionDate; an empty hash leaves out the keys of
// its list. On failure it returns false with the cause expected in errno.
bool CBackupSet::WriteDescriptor(const std::string& path, const std::string& completionDate,
                                 const std::string& manifestSha256,
                                 const std::string& leftOutSha256) {
    std::string version;
    std::string description;
    // Missing version information is no failure: the key is written with an empty value.
    if (!GetOwnVersionString("ProductVersion", version)) {
        version.clear();
    }
    if (!GetOwnVersionString("FileDescription", description)) {
        description.clear();
    }
    CIniFile ini;
    const char* section = kDescriptorSection;
    bool filled = ini.Set(section, "Backup.Version", "2") &&
                  ini.Set(section, "Backup.Date", FormatTime(m_createdAt, kDescriptorDateFormat)) &&
                  ini.Set(section, "Backup.Program.Name", description) &&
                  ini.Set(section, "Backup.Program.Version", version) &&
                  ini.Set(section, "Backup.MFP.Name", m_printerName) &&
                  ini.Set(section, "Backup.MFP.IP", m_printerAddress);
    if (filled && !completionDate.empty()) {
        filled =
            ini.Set(section, kKeyCompleteDate, completionDate) &&
            ini.Set(section, kKeyCompleteFiles, std::to_string(m_setFiles)) &&
            ini.Set(section, kKeyCompleteBytes, std::to_string(m_setBytes)) &&
            (manifestSha256.empty() || ini.Set(section, kKeyCompleteManifest, manifestSha256)) &&
            (leftOutSha256.empty() ||
             (ini.Set(section, kKeyCompleteLeftOut, std::to_string(m_leftOutWarnings)) &&
              ini.Set(section, kKeyCompleteLeftOutList, leftOutSha256))) &&
            (!m_countLinks || WriteLinkCounts(ini));
    }
    if (!filled) {
        // ini.Set leaves no system error of its own to rely on here, and callers read errno after
        // a false result.
        errno = EINVAL;
        return false;
    }
    return ini.Save(path);
}

// Downloaded figures are derived, not counted: with 10 files in the set and 7 linked, 3 are
// written as downloaded. This holds because LinkDataFile raises both the set's and the linked
// totals.
bool CBackupSet::WriteLinkCounts(CIniFile& ini) const {
    const char* section = kDescriptorSection;
    return ini.Set(section, kKeyCompleteLinked, std::to_string(m_linkedFiles)) &&
           ini.Set(section, kKeyCompleteLinkedBytes, std::to_string(m_linkedBytes)) &&
           ini.Set(section, kKeyCompleteDownloaded, std::to_string(m_setFiles - m_linkedFiles)) &&
           ini.Set(section, kKeyCompleteDownloadedBytes,
                   std::to_string(m_setBytes - m_linkedBytes)) &&
           (m_linkedFrom.empty() || ini.Set(section, kKeyCompleteLinkedFrom, m_linkedFrom));
}

void CBackupSet::ReleaseDescriptorLock() {
    m_descriptorLock.Close();
}

int CBackupSet::GetBaseFolder(std::string& out) const {
    out = m_baseFolder;
    return 1;
}

int CBackupSet::GetSetFolder(std::string& out) const {
    out = m_setFolder;
    return 1;
}

int CBackupSet::ClusterSize() const {
    if (m_setFolder.empty()) {
        return -1;
    }
    std::string root;
    if (!GetRootFolder(m_setFolder, root)) {
        return -1;
    }
    const int64_t size = GetClusterSize(root);
    // A size that does not fit an int is reported as -1, the same as an unknown one.
    return size > 0 && size <= INT_MAX ? static_cast<int>(size) : -1;
}

int CBackupSet::FreeMegabytes() {
    if (m_baseFolder.empty() || m_setFolder.empty()) {
        return -1;
    }
    uint64_t freeBytes = 0;
    if (!GetFreeBytes(m_setFolder, freeBytes)) {
        SetError(kFailFreeSpace);
        return -1;
    }
    // Shifting by 20 divides by 1048576 and rounds down, so the space is never overstated; huge
    // disks are capped at INT_MAX.
    const uint64_t mebibytes = freeBytes >> 20;
    int result = mebibytes > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(mebibytes);
    std::string baseRoot;
    std::string systemRoot;
    if (GetRootFolder(m_baseFolder, baseRoot) && GetRootFolder("/", systemRoot) &&
        baseRoot == systemRoot) {
        // On the system disk 500 MiB free is reported as 300, and 150 as 0 rather than a negative
        // number, which would look like the -1 of a failure.
        result = result > kSystemReserveMiB ? result - kSystemReserveMiB : 0;
    }
    return result;
}

int CBackupSet::CreateLocalBox(const std::string& box) {
    if (box.empty() || m_setFolder.empty()) {
        return 0;
    }
    // A name whose folder could be another box's is never given one.
    std::string encoded;
    if (!IsHexEncodable(box) || !HexEncodeName(box, encoded)) {
        SetError(kFailLocalBoxCreate);
        return 0;
    }
    // Cleared so that a failure which sets no errno is not reported with the cause of some earlier
    // call.
    errno = 0;
    if (!CreateFolderPath(JoinPath(m_setFolder, encoded))) {
        SetErrorFor(kFailLocalBoxCreate, errno);
        return 0;
    }
    return 1;
}

// --- data files --------------------------------------------------------------

int CBackupSet::OpenDataFile(const std::string& box, const BackupFileEntry* entry) {
    // A second file cannot be opened before the first is closed, as the buffers, hash and counters
    // serve a single file.
    if (m_dataFd.IsValid() || entry == nullptr || entry->name[0] == '\0') {
        return 0;
    }
    const std::size_t nameLength = strnlen(entry->name, sizeof entry->name);
    const std::string localBox = LocalBoxPath(box);
    if (localBox.empty()) {
        return 0;
    }
    if (nameLength > kMaxNameLength) {
        // The header holds at most 30 name bytes; a longer name would make a
        // file no reader accepts.
        SetError(kFailDataHeaderWrite);
        return 0;
    }

    if (!m_syncFd.IsValid()) {
        OpenSyncHandle();
    }
    // The manifest is opened before the data file is made, so that a set which cannot record its
    // files gets no data file either.
    if (!m_manifestFd.IsValid() && !OpenManifest()) {
        return 0;
    }
    std::string path;
    std::string fileName;
    int fd = -1;
    // O_EXCL makes sure an existing file is never overwritten. A taken name only moves on to the
    // next number; any other error ends the attempt.
    while (fd < 0) {
        fileName = NextDataFileName();
        path = JoinPath(localBox, fileName);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            SetFileError(kFailDataFileCreate, errno);
            return 0;
        }
    }
    CUniqueFd file(fd);

    uint8_t header[kHeaderSize];
    BuildHeader(*entry, nameLength, header);
    if (Faulted(SetWriteStep::kHeader) || !WriteAll(file.Get(), header, sizeof header)) {
        // Saved first, because closing and unlinking may change errno. The file is removed so that
        // none stays behind with a partial header.
        const int err = errno;
        file.Close();
        ::unlink(path.c_str());
        SetErrorFor(kFailDataHeaderWrite, err);
        return 0;
    }
    // The members change only once the header is on file, so a failed open leaves no half-open
    // data file for WriteData to accept.
    m_dataFd = std::move(file);
    m_dataPath = path;
    m_dataBytes = 0;
    m_dataWritten = 0;
    m_dataStarted = 0;
    m_dataListedSize = entry->size;
    m_dataBox = box;
    m_dataFileName = fileName;
    m_dataName.assign(entry->name, nameLength);
    m_dataHash.Reset();
    m_dataFailed = 0;
    return 1;
}

// Numbers run through the whole set, not per box, and are used up even when the name turns out to
// be taken. They are printed as eight hex digits: the tenth file is 0000000A.
std::string CBackupSet::NextDataFileName() {
    char name[32];
    std::snprintf(name, sizeof name, "%08X%s", static_cast<unsigned>(m_nextFileNumber),
                  kDataFileExtension);
    ++m_nextFileNumber;
    return name;
}

// Gives the folder of a box, or an empty string with the error set. It never creates the folder,
// so CreateLocalBox must have run for the box.
std::string CBackupSet::LocalBoxPath(const std::string& box) {
    std::string encoded;
    std::string localBox =
        IsHexEncodable(box) && HexEncodeName(box, encoded) && !m_setFolder.empty()
            ? JoinPath(m_setFolder, encoded)
            : "";
    if (localBox.empty() || !IsFolder(localBox)) {
        SetError(kFailLocalBoxMissing);
        return std::string();
    }
    return localBox;
}

// Adds a file of an earlier set by hard link, without copying content. Gives 1 when linked and
// counted, 0 when this file could not be linked, which leaves the new set usable for a download,
// and -1 when the call or the new set itself failed. device and inode identify the file the caller
// checked; line is its manifest entry there.
int CBackupSet::LinkDataFile(const std::string& box, int fromDirFd, const std::string& fromName,
                             dev_t device, ino_t inode, const ManifestEntry& line) {
    if (m_dataFd.IsValid() || fromDirFd < 0 || fromName.empty()) {
        return -1;
    }
    const std::string localBox = LocalBoxPath(box);
    if (localBox.empty()) {
        return -1;
    }
    if (!m_syncFd.IsValid()) {
        OpenSyncHandle();
    }
    if (!m_manifestFd.IsValid() && !OpenManifest()) {
        return -1;
    }
    std::string path;
    std::string fileName;
    for (;;) {
        fileName = NextDataFileName();
        path = JoinPath(localBox, fileName);
        if (::linkat(fromDirFd, fromName.c_str(), AT_FDCWD, path.c_str(), 0) == 0) {
            break;
        }
        if (errno != EEXIST) {
            const int err = errno;
            SetFileError(kFailDataFileCreate, err);
            // Set again after SetFileError so that the caller can read why the link was refused.
            errno = err;
            return 0;
        }
    }
    // The name may have been given to another file since it was checked.
    struct stat st {};
    // Checking the new link rather than the source name leaves no gap: the link stays on its inode
    // even if the source name is reused later. A mismatch is removed and reported as ESTALE.
    if (::lstat(path.c_str(), &st) != 0 || st.st_dev != device || st.st_ino != inode) {
        ::unlink(path.c_str());
        SetFileError(kFailDataFileCreate, ESTALE);
        errno = ESTALE;
        return 0;
    }
    // Name, sizes and hash carry over from the earlier entry; only the box and the new file number
    // differ. The content is not hashed again.
    ManifestEntry copied = line;
    copied.box = box;
    copied.dataFile = fileName;
    // A link without a manifest line would be a file the set does not know, so it is removed.
    // Since the manifest can no longer be trusted to take lines, this is -1 and not 0.
    if (!AppendManifest(FormatManifestLine(copied))) {
        const int err = errno;
        ::unlink(path.c_str());
        SetFileError(kFailDataWrite, err);
        return -1;
    }
    m_lastSha256 = copied.sha256;
    ++m_setFiles;
    m_setBytes += copied.received;
    ++m_linkedFiles;
    m_linkedBytes += copied.received;
    return 1;
}

void CBackupSet::CountLinks(const std::string& linkedFrom) {
    m_countLinks = true;
    m_linkedFrom = linkedFrom;
}

bool CBackupSet::OpenManifest() {
    // Made once per set: a set already marked complete takes no more files.
    CUniqueFd fd(
        ::open(m_manifestPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.IsValid()) {
        SetFileError(kFailDataFileCreate, errno);
        return false;
    }
    m_manifestFd = std::move(fd);
    m_manifestHash.Reset();
    // The hash is reset before the header text is appended, so it covers the file from its first
    // byte. If that write fails the file is removed, as O_EXCL would otherwise block the next
    // attempt.
    if (!AppendManifest(ManifestHeaderText())) {
        const int err = errno;
        m_manifestFd.Close();
        ::unlink(m_manifestPath.c_str());
        SetFileError(kFailDataFileCreate, err);
        return false;
    }
    return true;
}

// Updates the hash only after a complete write, which keeps it equal to the hash of the bytes on
// disk. m_manifestFd must be open.
bool CBackupSet::AppendManifest(const std::string& text) {
    if (Faulted(SetWriteStep::kManifest) ||
        !WriteAll(m_manifestFd.Get(), text.data(), text.size())) {
        return false;
    }
    m_manifestHash.Update(text.data(), text.size());
    return true;
}

void CBackupSet::CloseManifest() {
    m_manifestFd.Close();
    m_manifestHash.Reset();
}

// Gathers received bytes and hands a block over only when more arrive after it is full. With 600
// KiB, two blocks of 256 KiB go to the stages and 88 KiB wait for CloseDataFile. A return of 1
// therefore means accepted, not written; once a write has failed, further calls give 0.
int CBackupSet::WriteData(const void* bytes, std::size_t n) {
    if (!m_dataFd.IsValid() || bytes == nullptr || n == 0 || m_dataFailed) {
        return 0;
    }
    try {
        m_pending.reserve(kDataBufferSize);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    std::size_t left = n;
    while (left > 0) {
        if (m_pending.size() == m_pending.capacity() && HandOverDataBuffer() != 0) {
            return 0;
        }
        const std::size_t take = std::min(left, m_pending.capacity() - m_pending.size());
        m_pending.insert(m_pending.end(), in, in + take); // within capacity: never allocates
        in += take;
        left -= take;
        // Counted when gathered, before the write; WaitForWriter and MarkDataFailed take back what
        // did not reach the file.
        m_dataBytes += static_cast<int64_t>(take);
    }
    return 1;
}

// Hashes, scrambles and writes one block of content in place; 0 or the
// errno of the failure.
int CBackupSet::WriteBlock(std::vector<uint8_t>& block) {
    // The hash is taken before scrambling, so it describes the content as received. Swapping these
    // steps would give blocks written here a different hash from those of the threaded path.
    m_dataHash.Update(block.data(), block.size());
    ScrambleBytes(block.data(), block.data(), block.size(), kScrambleDataKey);
    return WriteContent(block.data(), block.size());
}

// Writes scrambled content and starts its write-back when due; 0 or errno.
int CBackupSet::WriteContent(const uint8_t* bytes, std::size_t n) {
    if (Faulted(SetWriteStep::kContent) || !WriteAll(m_dataFd.Get(), bytes, n)) {
        return errno;
    }
    m_dataWritten += static_cast<int64_t>(n);
    StartWriteBack(kWriteBackStep);
    return 0;
}

// Gives the full buffer to the two stages and takes the one they had
// before, so that the next bytes arrive while these are hashed on one
// thread and scrambled into a copy and written on another (the block is only
// read by both). 0 or the errno of the block written before (see
// WaitForWriter).
int CBackupSet::HandOverDataBuffer() {
    // Waiting first keeps blocks in file order and in hash order, and frees m_writing for the
    // swap. Without it both threads could still be reading the buffer.
    if (const int err = WaitForWriter(); err != 0) {
        return err;
    }
    try {
        m_writing.reserve(kDataBufferSize);
        m_scrambled.resize(kDataBufferSize);
    } catch (const std::bad_alloc&) {
        return FlushDataBuffer(); // no second buffer: written here
    }
    std::swap(m_pending, m_writing);
    m_pending.clear();
    // From here until WaitForWriter returns, m_writing, m_scrambled, the hash and m_dataWritten
    // belong to the stages and must not be touched by the caller.
    m_hasher.Start([this] { m_dataHash.Update(m_writing.data(), m_writing.size()); });
    m_writer.Start([this] {
        ScrambleBytes(m_scrambled.data(), m_writing.data(), m_writing.size(), kScrambleDataKey);
        m_writeError = WriteContent(m_scrambled.data(), m_writing.size());
    });
    return 0;
}

// Waits for the block the stages hold; 0 or the errno of its write. A
// failed block's bytes are not counted as kept, the error is recorded and
// the data file takes no more bytes.
int CBackupSet::WaitForWriter() {
    // Both stages must be finished before m_writing is cleared, even when the write failed,
    // because the hasher reads the same block.
    m_hasher.Wait();
    m_writer.Wait();
    const int err = m_writeError;
    if (err != 0) {
        m_dataBytes -= static_cast<int64_t>(m_writing.size());
        MarkDataFailed(err);
    }
    m_writeError = 0;
    m_writing.clear();
    return err;
}

// Drops the gathered bytes along with the failed block. If the first 256 KiB block fails while a
// second is full, m_dataBytes goes from 512 KiB to 0: WaitForWriter takes off one block and this
// the other.
void CBackupSet::MarkDataFailed(int err) {
    m_dataFailed = err;
    m_dataBytes -= static_cast<int64_t>(m_pending.size());
    m_pending.clear();
    SetFileError(kFailDataWrite, err);
}

// Writes the gathered bytes here; 0 or the errno of the failure (then as
// WaitForWriter's).
int CBackupSet::FlushDataBuffer() {
    if (m_pending.empty()) {
        return 0;
    }
    const int err = WriteBlock(m_pending);
    if (err != 0) {
        MarkDataFailed(err);
    }
    m_pending.clear();
    return err;
}

// Starts the write-back of the content written since the last start once
// there is at least minimum of it, so that the disk works while more arrives
// and the final sync finds little left to do. Only a hint: durability still
// comes from that sync, so its result is ignored.
void CBackupSet::StartWriteBack(int64_t minimum) {
    // Both counters leave out the header, which is why kHeaderSize is added to the file offset
    // below. With blocks of 256 KiB, the 8 MiB step is reached after 32 of them.
    const int64_t waiting = m_dataWritten - m_dataStarted;
    if (waiting == 0 || waiting < minimum) {
        return;
    }
    ::sync_file_range(m_dataFd.Get(), static_cast<off_t>(kHeaderSize + m_dataStarted),
                      static_cast<off_t>(waiting), SYNC_FILE_RANGE_WRITE);
    m_dataStarted = m_dataWritten;
}

// Finishes the open file: drains the buffers, corrects the header, then adds the manifest line.
// The line comes last, so a file whose write failed is neither listed nor counted. With no file
// open there is nothing to do and the result is 1.
int CBackupSet::CloseDataFile() {
    if (!m_dataFd.IsValid()) {
        return 1;
    }
    // The last block is written here: handing it over would only wait.
    int err = WaitForWriter();
    if (err == 0) {
        // WaitForWriter clears its error once reported, so a failure met during an earlier
        // WriteData is found only in m_dataFailed.
        err = m_dataFailed != 0 ? m_dataFailed : FlushDataBuffer();
    }
    if (err == 0) {
        StartWriteBack(kWriteBackAtClose);
    }
    // The listed size may be wrong; the header must describe what was kept.
    if (m_dataBytes != m_dataListedSize) {
        uint8_t size[kSizeFieldSize];
        PutLittleEndian(size, static_cast<uint64_t>(m_dataBytes), sizeof size);
        if (!WriteAllAt(m_dataFd.Get(), size, sizeof size, kSizeOffset) && err == 0) {
            err = errno;
        }
    }
    // A close can be where a delayed write error first shows, on network file systems for
    // instance, so its result counts.
    if (!m_dataFd.Close() && err == 0) {
        err = errno;
    }
    if (err != 0) {
        SetFileError(kFailDataWrite, err);
        return 0;
    }
    SetReadOnly(m_dataPath, true);
    ManifestEntry line;
    line.box = m_dataBox;
    line.dataFile = m_dataFileName;
    line.name = m_dataName;
    line.listed = m_dataListedSize;
    line.received = m_dataBytes;
    line.sha256 = m_dataHash.FinalHex();
    m_lastSha256 = line.sha256;
    if (line.sha256.empty()) { // libcrypto ran out of memory
        SetFileError(kFailDataWrite, ENOMEM);
        return 0;
    }
    if (!m_manifestFd.IsValid() || !AppendManifest(FormatManifestLine(line))) {
        SetFileError(kFailDataWrite, m_manifestFd.IsValid() ? errno : EBADF);
        return 0;
    }
    ++m_setFiles;
    m_setBytes += m_dataBytes;
    return 1;
}

// Marks the set complete. Data files are not flushed here, so SyncAll has to succeed beforehand;
// otherwise a crash could leave a complete-looking set with missing content. No data file may be
// open.
int CBackupSet::WriteCompletionRecord() {
    if (m_setFolder.empty() || m_descriptorPath.empty() || m_dataFd.IsValid()) {
        return 0;
    }
    std::string manifestSha256;
    if (m_manifestFd.IsValid()) {
        // The manifest must be on disk before the descriptor that carries its hash, or a crash
        // could leave a hash with no matching file.
        if (Faulted(SetWriteStep::kSync) || ::fsync(m_manifestFd.Get()) != 0 ||
            !m_manifestFd.Close()) {
            SetFileError(kFailDataWrite, errno);
            return 0;
        }
        SetReadOnly(m_manifestPath, true);
        manifestSha256 = m_manifestHash.FinalHex();
        if (manifestSha256.empty()) {
            SetFileError(kFailDataWrite, ENOMEM);
            return 0;
        }
    }
    std::string leftOutSha256;
    // The list exists only when something was left out; without it the descriptor gets neither the
    // count nor the hash.
    if (m_leftOutFd.IsValid()) {
        if (Faulted(SetWriteStep::kSync) || ::fsync(m_leftOutFd.Get()) != 0 ||
            !m_leftOutFd.Close()) {
            SetFileError(kFailDataWrite, errno);
            return 0;
        }
        SetReadOnly(JoinPath(m_setFolder, kLeftOutName), true);
        leftOutSha256 = m_leftOutHash.FinalHex();
    }
    // Written to a temporary file, flushed and renamed over Backup.inf, the
    // folder flushed too: a crash leaves the old descriptor or the new one.
    if (Faulted(SetWriteStep::kDescriptor) ||
        !WriteDescriptor(m_descriptorPath, FormatTime(Now(), kDescriptorDateFormat), manifestSha256,
                         leftOutSha256)) {
        SetFileError(kFailDataWrite, errno);
        return 0;
    }
    // The rename put a new file in the descriptor's place, and the old handle still locks the
    // replaced one. Opening again moves the lock to the current file.
    ReleaseDescriptorLock();
    TakeDescriptorLock();
    return 1;
}

// Appends one left-out file to the list, which is created with its header at the first call. The
// hash follows each successful write, as for the manifest.
int CBackupSet::RecordLeftOut(const LeftOutEntry& entry) {
    if (m_setFolder.empty()) {
        return 0;
    }
    if (!m_leftOutFd.IsValid()) {
        // The folder handle is opened before the set's first file of any kind, so that the later
        // syncfs also sees write-back errors of this list.
        if (!m_syncFd.IsValid()) {
            OpenSyncHandle();
        }
        const std::string path = JoinPath(m_setFolder, kLeftOutName);
        CUniqueFd fd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        const std::string header = LeftOutHeaderText();
        if (!fd.IsValid() || Faulted(SetWriteStep::kManifest) ||
            !WriteAll(fd.Get(), header.data(), header.size())) {
            SetFileError(kFailDataWrite, errno);
            return 0;
        }
        m_leftOutFd = std::move(fd);
        m_leftOutHash.Reset();
        m_leftOutHash.Update(header.data(), header.size());
    }
    const std::string line = FormatLeftOutLine(entry);
    if (Faulted(SetWriteStep::kManifest) ||
        !WriteAll(m_leftOutFd.Get(), line.data(), line.size())) {
        SetFileError(kFailDataWrite, errno);
        return 0;
    }
    m_leftOutHash.Update(line.data(), line.size());
    // Empty files are listed but do not count as warnings.
    if (entry.reason != kLeftOutEmpty) {
        ++m_leftOutWarnings;
    }
    return 1;
}

int CBackupSet::SyncAll() {
    // Without a set there is nothing to flush, which counts as success.
    if (m_setFolder.empty()) {
        return 1;
    }
    // syncfs reports the write-back errors seen since its descriptor was
    // opened, so the one opened before the first data file is preferred.
    if (!m_syncFd.IsValid()) {
        OpenSyncHandle();
    }
    if (Faulted(SetWriteStep::kSync) || !m_syncFd.IsValid() || ::syncfs(m_syncFd.Get()) != 0) {
        SetFileError(kFailDataWrite, errno);
        return 0;
    }
    return 1;
}

void CBackupSet::OpenSyncHandle() {
    m_syncFd.Reset(::open(m_setFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Drops the open file without reporting errors, for the destructor and DeleteAll. The stages are
// waited for first, since the writer uses m_dataFd and the buffers. The file gets no manifest
// line, so it does not become part of the set's record.
void CBackupSet::CloseDataFileQuietly() {
    m_hasher.Wait();
    m_writer.Wait();
    m_writeError = 0;
    m_writing.clear();
    if (m_dataFd.IsValid() && !m_pending.empty() && m_dataFailed == 0) {
        ScrambleBytes(m_pending.data(), m_pending.data(), m_pending.size(), kScrambleDataKey);
        (void)WriteAll(m_dataFd.Get(), m_pending.data(), m_pending.size()); // best effort
    }
    m_pending.clear();
    m_dataFd.Close();
}

int CBackupSet::DeleteAll() {
    // Every handle into the set is closed, and the writer stopped, before the tree is removed, so
    // nothing is written into it during the deletion.
    ReleaseDescriptorLock();
    CloseDataFileQuietly();
    CloseManifest();
    m_leftOutFd.Close();
    m_syncFd.Close();
    if (!DeleteFolderTree(m_setFolder)) {
        SetError(kFailDeleteSet);
        return 0;
    }
    // The paths are cleared only after a successful deletion. A failed one keeps m_setFolder, so
    // the call can be repeated; afterwards the empty path makes the other methods refuse work.
    m_baseFolder.clear();
    m_setFolder.clear();
    m_descriptorPath.clear();
    return 1;
}
