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
#include "config/IniFile.h"
#include "config/PrinterEntry.h"
#include "util/DiskSpace.h"
#include "util/FileSystem.h"
#include "util/FolderTree.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/SystemInfo.h"

namespace {

inline constexpr uint32_t kMsgCreateBaseFolder = 2364;
inline constexpr int kMaxSetNumber = 99;
inline constexpr int kSystemReserveMiB = 200;
// Content is written in blocks of this size rather than per received chunk.
inline constexpr std::size_t kDataBufferSize = 256 * 1024;

std::tm LocalTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

// A fixed-size text field of a record, up to its first NUL.
template <std::size_t N> std::string CopyOf(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

std::string FormatTime(std::time_t t, const char* format) {
    const std::tm local = LocalTime(t);
    char text[64];
    if (std::strftime(text, sizeof text, format, &local) == 0) {
        return std::string();
    }
    return text;
}

void PutLittleEndian(uint8_t* out, uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void BuildHeader(const BackupFileEntry& entry, std::size_t nameLength,
                 uint8_t (&header)[kHeaderSize]) {
    std::memset(header, 0, sizeof header);
    std::memcpy(header + kMagicOffset, kHeaderMagic, sizeof kHeaderMagic);
    PutLittleEndian(header + kVersionOffset, static_cast<uint16_t>(kHeaderVersion), kVersionSize);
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

CBackupSet::~CBackupSet() {
    CloseDataFileQuietly();
    ReleaseDescriptorLock();
}

void CBackupSet::SetClock(std::function<std::time_t()> clock) {
    m_clock = std::move(clock);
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
    if (absolute != baseFolder) {
        SetError(kFailNotFullPath);
        return 0;
    }
    const int driveType = GetPathDriveType(baseFolder);
    for (const DriveRefusal& refusal : kBackupDriveRefusals) {
        if (refusal.driveType == driveType) {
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
    if (!IsFolder(baseFolder) && AskText(kMsgCreateBaseFolder, kStyleOkCancel) != kButtonOk) {
        return -1;
    }

    const std::time_t now = Now();
    const std::string stem = printerName + "_" + FormatTime(now, "%Y%m%d_%H%M");
    CreateFolderPath(baseFolder);
    std::string setFolder;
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
        }
    }
    if (setFolder.empty()) {
        SetError(kFailNoFreeSetName);
        return 0;
    }

    ReleaseDescriptorLock();
    const std::string descriptor = JoinPath(setFolder, kDescriptorName);
    const bool written = WriteDescriptor(descriptor, *printer);
    if (written) {
        SetReadOnly(descriptor, true);
        const int fd = ::open(descriptor.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            m_descriptorLock = CUniqueFd(fd);
            ::flock(fd, LOCK_SH | LOCK_NB);
        }
    }
    if (!m_descriptorLock.IsValid()) {
        SetError(kFailDescriptorLock);
        ::rmdir(setFolder.c_str());
        return 0;
    }
    m_descriptorPath = descriptor;
    m_baseFolder = baseFolder;
    m_setFolder = setFolder;
    SetLogPrinter(*printer);
    m_syncFd.Close();
    m_nextFileNumber = 1;
    return 1;
}

bool CBackupSet::WriteDescriptor(const std::string& path, const PrinterEntry& printer) {
    std::string version;
    std::string description;
    if (!GetOwnVersionString("ProductVersion", version)) {
        version.clear();
    }
    if (!GetOwnVersionString("FileDescription", description)) {
        description.clear();
    }
    CIniFile ini;
    const char* section = "BACKUP";
    const bool filled = ini.Set(section, "Backup.Version", "2") &&
                        ini.Set(section, "Backup.Date", FormatTime(Now(), "%Y-%m-%d  %H:%M:%S")) &&
                        ini.Set(section, "Backup.Program.Name", description) &&
                        ini.Set(section, "Backup.Program.Version", version) &&
                        ini.Set(section, "Backup.MFP.Name", CopyOf(printer.name)) &&
                        ini.Set(section, "Backup.MFP.IP", CopyOf(printer.address));
    return filled && ini.Save(path);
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
    const uint64_t mebibytes = freeBytes >> 20;
    int result = mebibytes > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(mebibytes);
    std::string baseRoot;
    std::string systemRoot;
    if (GetRootFolder(m_baseFolder, baseRoot) && GetRootFolder("/", systemRoot) &&
        baseRoot == systemRoot) {
        result = result > kSystemReserveMiB ? result - kSystemReserveMiB : 0;
    }
    return result;
}

int CBackupSet::CreateLocalBox(const std::string& box) {
    if (box.empty() || m_setFolder.empty()) {
        return 0;
    }
    std::string encoded;
    if (!HexEncodeName(box, encoded) || !CreateFolderPath(JoinPath(m_setFolder, encoded))) {
        SetError(kFailLocalBoxCreate);
        return 0;
    }
    return 1;
}

// --- data files --------------------------------------------------------------

int CBackupSet::OpenDataFile(const std::string& box, const BackupFileEntry* entry) {
    if (m_dataFd.IsValid() || entry == nullptr || entry->name[0] == '\0') {
        return 0;
    }
    const std::size_t nameLength = strnlen(entry->name, sizeof entry->name);
    std::string encoded;
    const std::string localBox =
        HexEncodeName(box, encoded) && !m_setFolder.empty() ? JoinPath(m_setFolder, encoded) : "";
    if (localBox.empty() || !IsFolder(localBox)) {
        SetError(kFailLocalBoxMissing);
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
    std::string path;
    int fd = -1;
    while (fd < 0) {
        char name[32];
        std::snprintf(name, sizeof name, "%08X%s", static_cast<unsigned>(m_nextFileNumber),
                      kDataFileExtension);
        ++m_nextFileNumber;
        path = JoinPath(localBox, name);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            SetFileError(kFailDataFileCreate, errno);
            return 0;
        }
    }
    CUniqueFd file(fd);

    uint8_t header[kHeaderSize];
    BuildHeader(*entry, nameLength, header);
    if (!WriteAll(file.Get(), header, sizeof header)) {
        file.Close();
        ::unlink(path.c_str());
        SetError(kFailDataHeaderWrite);
        return 0;
    }
    m_dataFd = std::move(file);
    m_dataPath = path;
    m_dataBytes = 0;
    m_dataListedSize = entry->size;
    return 1;
}

int CBackupSet::WriteData(const void* bytes, std::size_t n) {
    if (!m_dataFd.IsValid() || bytes == nullptr || n == 0) {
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
        if (m_pending.size() == m_pending.capacity() && FlushDataBuffer() != 0) {
            return 0;
        }
        const std::size_t take = std::min(left, m_pending.capacity() - m_pending.size());
        const std::size_t at = m_pending.size();
        m_pending.resize(at + take); // within capacity: never allocates
        ScrambleBytes(m_pending.data() + at, in, take, kScrambleDataKey);
        in += take;
        left -= take;
        m_dataBytes += static_cast<int64_t>(take);
    }
    return 1;
}

// Writes the gathered bytes; 0 or the errno of the failure. On failure they
// are dropped and no longer counted as kept, and the error is recorded.
int CBackupSet::FlushDataBuffer() {
    if (m_pending.empty()) {
        return 0;
    }
    const int err = WriteAll(m_dataFd.Get(), m_pending.data(), m_pending.size()) ? 0 : errno;
    if (err != 0) {
        m_dataBytes -= static_cast<int64_t>(m_pending.size());
        SetFileError(kFailDataWrite, err);
    }
    m_pending.clear();
    return err;
}

int CBackupSet::CloseDataFile() {
    if (!m_dataFd.IsValid()) {
        return 1;
    }
    int err = FlushDataBuffer();
    // The listed size may be wrong; the header must describe what was kept.
    if (m_dataBytes != m_dataListedSize) {
        uint8_t size[kSizeFieldSize];
        PutLittleEndian(size, static_cast<uint64_t>(m_dataBytes), sizeof size);
        if (!WriteAllAt(m_dataFd.Get(), size, sizeof size, kSizeOffset) && err == 0) {
            err = errno;
        }
    }
    if (!m_dataFd.Close() && err == 0) {
        err = errno;
    }
    if (err != 0) {
        SetFileError(kFailDataWrite, err);
        return 0;
    }
    SetReadOnly(m_dataPath, true);
    return 1;
}

int CBackupSet::SyncAll() {
    if (m_setFolder.empty()) {
        return 1;
    }
    // syncfs reports the write-back errors seen since its descriptor was
    // opened, so the one opened before the first data file is preferred.
    if (!m_syncFd.IsValid()) {
        OpenSyncHandle();
    }
    if (!m_syncFd.IsValid() || ::syncfs(m_syncFd.Get()) != 0) {
        SetFileError(kFailDataWrite, errno);
        return 0;
    }
    return 1;
}

void CBackupSet::OpenSyncHandle() {
    m_syncFd.Reset(::open(m_setFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void CBackupSet::CloseDataFileQuietly() {
    if (m_dataFd.IsValid() && !m_pending.empty()) {
        WriteAll(m_dataFd.Get(), m_pending.data(), m_pending.size()); // best effort
    }
    m_pending.clear();
    m_dataFd.Close();
}

int CBackupSet::DeleteAll() {
    ReleaseDescriptorLock();
    CloseDataFileQuietly();
    m_syncFd.Close();
    if (!DeleteFolderTree(m_setFolder)) {
        SetError(kFailDeleteSet);
        return 0;
    }
    m_baseFolder.clear();
    m_setFolder.clear();
    m_descriptorPath.clear();
    return 1;
}
