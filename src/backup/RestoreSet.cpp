#include "backup/RestoreSet.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/BackupFormat.h"
#include "config/PrinterEntry.h"
#include "ftp/FtpClient.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/Paths.h"

namespace {

// Content is read from the disk in blocks of this size, whatever the
// callers ask for at a time.
inline constexpr std::size_t kReadAheadSize = 64 * 1024;
// Content from this size on is hashed on a thread of its own; below it the
// hand-over would cost more than it saves.
inline constexpr int64_t kBackgroundHashSize = 1024 * 1024;

// Splits a path into its folder ("." for a bare name) and last element.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    // Cuts at the last slash: "a/b/c" gives "a/b" and "c", and "a/" gives "a" with an empty name,
    // which ReadHeader refuses.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
        return;
    }
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

} // namespace

CRestoreSet::CRestoreSet() : CJobLogOwner(kFailRestoreLogOpen, kFailRestoreLogWrite) {}

CRestoreSet::~CRestoreSet() = default;

// --- set folder --------------------------------------------------------------

int CRestoreSet::Open(const std::string& folder, const PrinterEntry* printer) {
    if (folder.empty() || printer == nullptr || printer->name[0] == '\0') {
        return 0;
    }
    const int driveType = GetPathDriveType(folder);
    // The drive type comes before the folder test, so a network path that cannot be reached gets
    // the network refusal rather than kFailRestoreFolderMissing.
    for (const DriveRefusal& refusal : kRestoreDriveRefusals) {
        if (refusal.driveType == driveType) {
            SetError(refusal.failure);
            return 0;
        }
    }
    if (!IsFolder(folder)) {
        SetError(kFailRestoreFolderMissing);
        return 0;
    }
    // Set before the search because ListLocalBoxes and LocalBoxPath give up while m_restoreFolder
    // is empty; a folder with nothing to restore clears it again, so that later calls find no set
    // open.
    m_restoreFolder = folder;
    if (HasRestorableFiles() == 0) {
        SetError(kFailNothingToRestore);
        m_restoreFolder.clear();
        return 0;
    }
    SetLogPrinter(*printer);
    return 1;
}

int CRestoreSet::LoadSetRecords(std::string& why) {
    // m_listed points at a manifest entry that m_rule hands out, so it goes before the rule is
    // cleared; listed pointers kept from an earlier CheckLocalFiles should not be used past this
    // call either.
    m_listed = nullptr;
    m_rule.Clear();
    why.clear();
    const CUniqueFd setFd = OpenSetFolder(m_restoreFolder);
    if (!setFd.IsValid()) {
        why = "the set folder cannot be opened";
        SetError(kFailSetRefused);
        return 0;
    }
    if (!m_rule.Load(setFd.Get(), why)) {
        SetError(kFailSetRefused);
        return 0;
    }
    return 1;
}

// The answer is complete only after CheckLocalFiles has gone through each box: a file that has not
// been judged yet still counts as missing. The manifest entry has the box's own name, while the
// folder on disk has its hex form, hence the encoding.
std::vector<std::string> CRestoreSet::MissingDataFiles() const {
    std::vector<std::string> missing;
    for (const ManifestEntry* entry : m_rule.Unmet()) {
        missing.push_back(HexEncodeName(entry->box) + "/" + entry->dataFile);
    }
    return missing;
}

bool CRestoreSet::LocalBoxFolder(const std::string& box, std::string& out) const {
    // The folder ListLocalBoxes found for the box, whatever the case of its
    // digits; else the name a backup gives it.
    const auto found = m_boxFolders.find(box);
    if (found != m_boxFolders.end()) {
        out = found->second;
        return true;
    }
    return IsHexEncodable(box) && HexEncodeName(box, out);
}

bool CRestoreSet::LocalBoxPath(const std::string& box, std::string& out) {
    std::string encoded;
    if (m_restoreFolder.empty() || !LocalBoxFolder(box, encoded)) {
        return false;
    }
    out = JoinPath(m_restoreFolder, encoded);
    return !out.empty();
}

CUniqueFd CRestoreSet::OpenLocalBox(const std::string& box) {
    std::string encoded;
    if (m_restoreFolder.empty() || !LocalBoxFolder(box, encoded)) {
        errno = ENOENT;
        return CUniqueFd();
    }
    const CUniqueFd setFd = OpenSetFolder(m_restoreFolder);
    if (!setFd.IsValid()) {
        return CUniqueFd();
    }
    return OpenLocalBoxAt(setFd.Get(), encoded);
}

int CRestoreSet::ListLocalBoxes(std::vector<std::string>& names,
                                std::vector<std::string>* refused) {
    names.clear();
    m_boxFolders.clear();
    if (refused != nullptr) {
        refused->clear();
    }
    if (m_restoreFolder.empty()) {
        return 0;
    }
    const CUniqueFd setFd = OpenSetFolder(m_restoreFolder);
    if (!setFd.IsValid()) {
        SetError(kFailBoxesFolderMissing);
        return 0;
    }
    try {
        for (const LocalBoxEntry& entry : ListLocalBoxEntries(setFd.Get())) {
            if (entry.isFolder) {
                names.push_back(entry.box);
                m_boxFolders.emplace(entry.box, entry.folderName);
            } else if (refused != nullptr) {
                refused->push_back(entry.folderName);
            }
        }
    } catch (const std::bad_alloc&) {
        names.clear();
        m_boxFolders.clear();
        SetError(kFailBoxListMemory);
        return 0;
    }
    if (names.empty()) {
        SetError(kFailNoLocalBox);
        return 0;
    }
    return static_cast<int>(names.size());
}

int CRestoreSet::CheckLocalFiles(const std::string& box, std::vector<LocalFileCheck>& files,
                                 CFtpClient* client) {
    files.clear();
    if (m_restoreFolder.empty() || box.empty()) {
        return 0;
    }
    std::string localBox;
    if (!LocalBoxPath(box, localBox)) {
        SetError(kFailLocalBoxPath);
        return 0;
    }
    const CUniqueFd boxFd = OpenLocalBox(box);
    if (!boxFd.IsValid()) {
        return 0;
    }
    std::string folder;
    if (!LocalBoxFolder(box, folder)) {
        return 0;
    }
    auto noted = std::chrono::steady_clock::now();
    for (const std::string& name : ListDataFileCandidates(boxFd.Get())) {
        LocalFileCheck check;
        check.name = name;
        CUniqueFd file;
        int err = 0;
        check.verdict = OpenDataFileAt(boxFd.Get(), name, file, err);
        BackupFileEntry entry;
        if (check.verdict == DataFileVerdict::kSound) {
            check.verdict = CheckDataFile(file.Get(), entry);
        }
        check.verdict = m_rule.Judge(folder, name, entry, check.verdict, &check.listed);
        check.unfinished = m_rule.IsUnfinished(name, check.listed, check.verdict);
        check.storedName = entry.name;
        const bool accepted = check.verdict == DataFileVerdict::kSound;
        files.push_back(std::move(check));
        if (accepted && client != nullptr &&
            std::chrono::steady_clock::now() - noted > std::chrono::milliseconds(m_keepAliveMs)) {
            if (client->Noop() == 0) {
                client->CopyLastError(MutableError());
                return -1;
            }
            noted = std::chrono::steady_clock::now();
        }
    }
    return static_cast<int>(files.size());
}

int CRestoreSet::ListLocalFiles(const std::string& box, std::vector<std::string>& names,
                                CFtpClient* client) {
    names.clear();
    std::vector<LocalFileCheck> files;
    const int checked = CheckLocalFiles(box, files, client);
    if (checked <= 0) {
        return checked;
    }
    for (const LocalFileCheck& file : files) {
        if (file.verdict == DataFileVerdict::kSound) {
            names.push_back(file.name);
        }
    }
    return static_cast<int>(names.size());
}

int CRestoreSet::ReadFileInfo(const std::string& box, const std::string& fileName,
                              BackupFileEntry* entry) {
    std::string localBox;
    if (!LocalBoxPath(box, localBox)) {
        SetError(kFailLocalBoxPath);
        return 0;
    }
    if (fileName.empty() || entry == nullptr) {
        return 0;
    }
    *entry = BackupFileEntry{};
    const CUniqueFd boxFd = OpenLocalBox(box);
    if (!boxFd.IsValid()) {
        SetError(kFailHeaderNoFile);
        return 0;
    }
    return ReadHeaderAt(boxFd.Get(), fileName, entry);
}

int CRestoreSet::ReadHeader(const std::string& path, BackupFileEntry* entry) {
    if (path.empty() || entry == nullptr) {
        return 0;
    }
    *entry = BackupFileEntry{};
    std::string folder;
    std::string name;
    SplitPath(path, folder, name);
    const CUniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.IsValid() || name.empty()) {
        SetError(kFailHeaderNoFile);
        return 0;
    }
    return ReadHeaderAt(folderFd.Get(), name, entry);
}

int CRestoreSet::ReadHeaderAt(int folderFd, const std::string& name, BackupFileEntry* entry) {
    CUniqueFd file;
    int err = 0;
    const DataFileVerdict opened = OpenDataFileAt(folderFd, name, file, err);
    // ENOENT and ENOTDIR mean that nothing is there to open, so they share the error of a
    // non-regular file; another cause, such as EACCES, is recorded with its errno below.
    if (opened == DataFileVerdict::kNotRegular ||
        (opened == DataFileVerdict::kUnreadable && (err == ENOENT || err == ENOTDIR))) {
        SetError(kFailHeaderNoFile);
        return 0;
    }
    if (opened != DataFileVerdict::kSound) {
        SetFileError(kFailHeaderOpen, err);
        return 0;
    }
    uint8_t header[kHeaderSize];
    if (ReadUpTo(file.Get(), header, sizeof header) != static_cast<ssize_t>(sizeof header)) {
        return 0;
    }
    BackupFileEntry decoded;
    if (DecodeDataFileHeader(header, decoded) != DataFileVerdict::kSound) {
        return 0;
    }
    *entry = decoded;
    return 1;
}

int CRestoreSet::OpenDataFile(const std::string& box, const std::string& fileName) {
    std::string localBox;
    if (fileName.empty() || m_dataFd.IsValid() || !LocalBoxPath(box, localBox)) {
        return 0;
    }
    const CUniqueFd boxFd = OpenLocalBox(box);
    if (!boxFd.IsValid()) {
        SetError(kFailHeaderRejected);
        return 0;
    }
    CUniqueFd file;
    int err = 0;
    const DataFileVerdict opened = OpenDataFileAt(boxFd.Get(), fileName, file, err);
    if (opened == DataFileVerdict::kUnreadable && err != ENOENT && err != ENOTDIR) {
        SetFileError(kFailDataFileOpen, err);
        return 0;
    }
    BackupFileEntry entry;
    const ManifestEntry* listed = nullptr;
    std::string folder;
    if (opened != DataFileVerdict::kSound || !LocalBoxFolder(box, folder) ||
        m_rule.Judge(folder, fileName, entry, CheckDataFile(file.Get(), entry), &listed) !=
            DataFileVerdict::kSound) {
        SetError(kFailHeaderRejected);
        return 0;
    }
    uint8_t header[kHeaderSize];
    const ssize_t got = ReadUpTo(file.Get(), header, sizeof header);
    if (got != static_cast<ssize_t>(sizeof header)) {
        // A read error, or a file cut short since its header was checked.
        SetError(kFailHeaderRead);
        return 0;
    }
    m_dataFd = std::move(file);
    m_readLen = 0;
    m_readPos = 0;
    m_readEnded = false;
    m_listed = listed;
    m_hashInBackground = listed != nullptr && entry.size >= kBackgroundHashSize;
    m_digest.Reset();
    m_backgroundDigest.Reset();
    return 1;
}

DataFileVerdict CRestoreSet::ContentVerdict() {
    // Takes the digest that FillReadAhead fed. It covers whole blocks as they were read, so it is
    // final only once the last block has been loaded.
    const std::string sha256 =
        m_hashInBackground ? m_backgroundDigest.FinalHex() : m_digest.FinalHex();
    return CDataFileRule::JudgeContent(m_listed, sha256);
}

int CRestoreSet::ReadData(void* buffer, std::size_t n) {
    if (buffer == nullptr) {
        return -1;
    }
    if (n == 0 || !m_dataFd.IsValid()) {
        return 0;
    }
    if (n > static_cast<std::size_t>(INT32_MAX)) {
        n = static_cast<std::size_t>(INT32_MAX);
    }
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    // One request may span blocks: 100000 bytes at the start of a large file take 65536 from the
    // first block and 34464 from the second, whose other 31072 wait for the next call. If a read
    // fails midway, the bytes already copied are returned and the next call tries the block again.
    while (done < n) {
        if (m_readPos == m_readLen && !FillReadAhead()) {
            break;
        }
        const std::size_t take = std::min(n - done, m_readLen - m_readPos);
        std::memcpy(out + done, m_readData + m_readPos, take);
        m_readPos += take;
        done += take;
    }
    if (done == 0 && m_readFailed != 0) {
        // Without memory for the buffer nothing was read and nothing failed.
        if (m_readFailed != ENOMEM) {
            SetFileError(kFailDataRead, m_readFailed);
        }
        m_readFailed = 0;
        return 0;
    }
    return static_cast<int>(done);
}

// Reads the next block of the data file into the read-ahead buffer. False
// at the end of the file and on a read error (kept in m_readFailed for the
// caller that finds nothing left to hand out).
bool CRestoreSet::FillReadAhead() {
    m_readLen = 0;
    m_readPos = 0;
    if (m_readEnded) {
        return false;
    }
    // Sized once and kept: a fresh fill of zeros per block costs as much as
    // the copy it feeds.
    if (m_readAhead.size() != kReadAheadSize) {
        try {
            m_readAhead.resize(kReadAheadSize);
        } catch (const std::bad_alloc&) {
            m_readAhead.clear();
            m_readFailed = ENOMEM;
            return false;
        }
    }
    const ssize_t got = ReadUpTo(m_dataFd.Get(), m_readAhead.data(), kReadAheadSize);
    if (got <= 0) {
        // A read error leaves m_readEnded false, so a later call reads again; errno is saved at
        // once, before another call can change it.
        m_readEnded = got == 0;
        m_readFailed = got < 0 ? errno : 0;
        return false;
    }
    // ReadUpTo stops short only at the end of the file.
    m_readEnded = static_cast<std::size_t>(got) < kReadAheadSize;
    m_readLen = static_cast<std::size_t>(got);
    // Unscrambled and hashed once per block: the content is read only once.
    ScrambleBytes(m_readAhead.data(), m_readAhead.data(), m_readLen, kScrambleDataKey);
    m_readData = m_readAhead.data();
    if (m_hashInBackground) {
        // The hasher reads the block where it is; its bytes stay put (and
        // are handed out from there) until the next block is handed over.
        m_readAhead.resize(m_readLen);
        // Shrinking and moving a vector keep its heap buffer, so m_readData stays on this block
        // while m_readAhead takes another vector, which the next fill resizes if needed.
        m_readAhead = m_backgroundDigest.UpdateOwned(std::move(m_readAhead));
    } else if (m_listed != nullptr) {
        m_digest.Update(m_readData, m_readLen);
    }
    return true;
}

int CRestoreSet::CloseDataFile() {
    // The read-ahead buffer is kept for the next file. Clearing m_readFailed matters because
    // OpenDataFile does not do it, and an old error could otherwise be reported against the next
    // file.
    m_dataFd.Close();
    m_listed = nullptr;
    m_readLen = 0;
    m_readPos = 0;
    m_readEnded = false;
    m_readFailed = 0;
    return 1;
}

int CRestoreSet::HasRestorableFiles() {
    std::vector<std::string> boxes;
    if (ListLocalBoxes(boxes) <= 0) {
        return 0;
    }
    for (const std::string& box : boxes) {
        std::vector<std::string> files;
        if (ListLocalFiles(box, files, nullptr) > 0) {
            return 1;
        }
    }
    return 0;
}
