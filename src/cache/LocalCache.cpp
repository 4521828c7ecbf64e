/*
 * Keeps local copies of box files in a folder tree, tells whether a copy is still current, and
 * deletes copies by age, total size or lists of names to keep. SetCurrent picks the device and box
 * for the box-level methods, so it must come before them. Cache paths run root, user, device, box,
 * file, each element below the root being hex-encoded; a second tree for temporary files lies in
 * the user's own temp folder. Single copies are checked, renamed and deleted through an opened
 * CContainedFolder, so links are not followed. Pruning is best effort and its failures are
 * dropped.
 */
#include "cache/LocalCache.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/ProfileIO.h"
#include "config/SettingsPaths.h"
#include "ftp/BoxFileEntry.h"
#include "util/ContainedFolder.h"
#include "util/DiskSpace.h"
#include "util/FileSystem.h"
#include "util/FolderTree.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/TempNames.h"
#include "util/UniqueFd.h"

namespace {

constexpr const char* kCacheRootName = "ARKLETO";
constexpr const char* kTempRootName = "ARKLETMP";
// These keys name the stored settings, so Load no longer finds values saved earlier once a key
// changes.
constexpr const char* kKeyFolder = "Temp.Dir";
constexpr const char* kKeyMode = "Temp.Cache.Mode";
constexpr const char* kKeyMaxSize = "Temp.Max.Avail.Size";
// The size limit stays between these bounds in MB, and the upper end offered for a disk is a
// multiple of the step.
constexpr int kMinMaxSizeMB = 100;
constexpr int kMaxMaxSizeMB = 800;
constexpr int kMaxSizeStepMB = 100;
// Ages in days: the startup cleaning removes cached copies by the first and temporary files by the
// second, while Trim begins at kTrimStartDays and counts down.
constexpr int kOldCacheDays = 5;
constexpr int kOldTempDays = 2;
constexpr int kTrimStartDays = 5;
// Counted in bytes of the plain name, before encoding. A copy with a longer name never counts as
// current in IsCached.
constexpr std::size_t kMaxCachedNameLength = 30;

bool IsUsableDeviceName(const std::string& name) {
    return !name.empty() && FindForbiddenChar(name, false) < 0;
}

bool IsUsableBoxName(const std::string& name) {
    int code = 0;
    return CheckBoxName(name.c_str(), code);
}

// Every variable element of both trees: a name whose hexadecimal form could
// be another name's (a byte below 0x10) gets no folder or file at all, so no
// two names ever share one.
bool EncodeElement(const std::string& name, std::string& out) {
    return IsHexEncodable(name) && HexEncodeName(name, out);
}

unsigned CurrentUid() {
    return static_cast<unsigned>(::geteuid());
}

// lstat on a path ending in a slash would follow a link to its target, so the slash is cut first;
// "/" alone is kept. A link to a folder therefore gives false.
bool IsRealFolder(const std::string& path) {
    struct stat st {};
    const std::string bare = path.size() > 1 ? SetTrailingSlash(path, false) : path;
    return ::lstat(bare.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Deletes the entry when it is a file or a link (never a folder, never a
// link's target). 1 when deleted or when there is nothing.
int DeleteFileEntry(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 1 : 0;
    }
    // A folder stays in place but still counts as success, so callers can't take 1 as proof that
    // the name is free.
    if (S_ISDIR(st.st_mode)) {
        return 1;
    }
    return ::unlinkat(dirFd, name.c_str(), 0) == 0 ? 1 : 0;
}

} // namespace

CLocalCache::CLocalCache() {
    Reset();
}

CLocalCache::~CLocalCache() = default;

std::string CLocalCache::DefaultFolder() {
    return GetXdgCacheHome();
}

// The clock given to SetClock survives a reset, as does CopyFrom on the receiving object.
int CLocalCache::Reset() {
    m_folder = DefaultFolder();
    m_mode = kModeLasting;
    m_maxSizeMB = kDefaultMaxSizeMB;
    m_deviceName.clear();
    m_boxName.clear();
    return 1;
}

int CLocalCache::CopyFrom(const CLocalCache& other) {
    Reset();
    m_folder = other.m_folder;
    m_mode = other.m_mode;
    m_deviceName = other.m_deviceName;
    m_boxName = other.m_boxName;
    m_maxSizeMB = other.m_maxSizeMB;
    return 1;
}

// Starts from the defaults, so a stored folder that no longer exists leaves the default folder in
// place. Bad values are corrected rather than refused; 0 comes back only for an empty file name or
// a null section.
int CLocalCache::Load(const std::string& settingsFile, const char* section) {
    if (settingsFile.empty() || section == nullptr) {
        return 0;
    }
    Reset();
    const CProfileIO profile(settingsFile);
    std::string folder;
    if (profile.ReadString(section, kKeyFolder, folder) && IsFolder(folder)) {
        m_folder = folder;
    }
    int mode = m_mode;
    profile.ReadInt(section, kKeyMode, mode);
    // A mode outside kModeNone to kModeLasting becomes kModeLasting.
    m_mode = mode >= kModeNone && mode <= kModeLasting ? mode : kModeLasting;
    int maxSize = m_maxSizeMB;
    profile.ReadInt(section, kKeyMaxSize, maxSize);
    int low = 0;
    int high = 0;
    // The range depends on the disk of the folder, so this has to follow the choice of m_folder.
    // With a range of 100 to 600, a stored 750 becomes 600 and a stored 20 becomes 100.
    GetMaxSizeRange(m_folder, low, high);
    m_maxSizeMB = maxSize < low ? low : (maxSize > high ? high : maxSize);
    return 1;
}

int CLocalCache::Save(const std::string& settingsFile, const char* section) const {
    if (settingsFile.empty() || section == nullptr) {
        return 0;
    }
    CProfileIO profile(settingsFile);
    if (!profile.BeginUpdate()) {
        return 0;
    }
    // The first write that fails skips the remaining ones.
    const bool written = profile.WriteString(section, kKeyFolder, m_folder.c_str()) &&
                         profile.WriteInt(section, kKeyMode, m_mode) &&
                         profile.WriteInt(section, kKeyMaxSize, m_maxSizeMB);
    // EndUpdate runs even after a failed write, so that each successful BeginUpdate is matched;
    // the result is 1 only when both the writes and this call succeed.
    const bool saved = profile.EndUpdate();
    return written && saved ? 1 : 0;
}

int CLocalCache::GetFolder(std::string& out) const {
    out = m_folder;
    return 1;
}

// An empty path goes back to the default folder. Another path must be an existing folder on a
// fixed drive whose size can be read, otherwise nothing changes.
int CLocalCache::SetFolder(const std::string& path) {
    if (path.empty()) {
        m_folder = DefaultFolder();
        return 1;
    }
    if (!IsFolder(path) || GetPathDriveType(path) != kDriveFixed || GetDiskSizeKB(path) < 0) {
        return 0;
    }
    int low = 0;
    int high = 0;
    GetMaxSizeRange(path, low, high);
    // The limit is fitted to the new disk before the folder changes: 800 becomes 500 when the new
    // range ends at 500.
    m_maxSizeMB = m_maxSizeMB < low ? low : (m_maxSizeMB > high ? high : m_maxSizeMB);
    m_folder = path;
    return 1;
}

int CLocalCache::SetMode(int mode) {
    if (mode < kModeNone || mode > kModeLasting) {
        return 0;
    }
    m_mode = mode;
    return 1;
}

// Refuses a value outside the range of the current folder, where Load would clamp it. Values
// between the steps are accepted, such as 150.
int CLocalCache::SetMaxSize(int megabytes) {
    int low = 0;
    int high = 0;
    GetMaxSizeRange(m_folder, low, high);
    if (megabytes < low || megabytes > high) {
        return 0;
    }
    m_maxSizeMB = megabytes;
    return 1;
}

// Disks are capped at 800 MB and raised to at least 100, then rounded down to a full step: 650
// gives 600, 5000 gives 800 and 40 gives 100. An unreadable size counts as 0, so high is never
// below low.
int CLocalCache::GetMaxSizeRange(const std::string& folder, int& low, int& high) {
    const int64_t kilobytes = GetDiskSizeKB(folder);
    int64_t megabytes = kilobytes < 0 ? 0 : kilobytes / 1024;
    if (megabytes > kMaxMaxSizeMB) {
        megabytes = kMaxMaxSizeMB;
    }
    if (megabytes < kMinMaxSizeMB) {
        megabytes = kMinMaxSizeMB;
    }
    low = kMinMaxSizeMB;
    high = static_cast<int>(megabytes / kMaxSizeStepMB * kMaxSizeStepMB);
    return 1;
}

// Null becomes an empty name. Names are not checked here but when a path is built from them, so 1
// does not mean that they are usable.
int CLocalCache::SetCurrent(const char* deviceName, const char* boxName) {
    m_deviceName = deviceName != nullptr ? deviceName : "";
    m_boxName = boxName != nullptr ? boxName : "";
    return 1;
}

int CLocalCache::GetCacheRoot(std::string& out) const {
    out = JoinPath(m_folder, kCacheRootName);
    return out.empty() ? 0 : 1;
}

// The path holds a folder for the effective user id, which is why the temp tree needs no user
// element as the cache tree does.
int CLocalCache::GetTempRoot(std::string& out) const {
    out = JoinPath(UserTempFolderPath(GetSystemTempFolder(), CurrentUid()), kTempRootName);
    return out.empty() ? 0 : 1;
}

// Both the user's folder and the root in it must pass EnsurePrivateFolder, the outer one first.
// Without create, a root that is missing or is a link gives false before either call, so cleaning
// does not go further.
bool CLocalCache::IsOwnTempRoot(const std::string& root, bool create) const {
    std::string userFolder;
    if (!GetFolderPart(SetTrailingSlash(root, false), userFolder)) {
        return false;
    }
    // Without the check a folder or link someone else planted there would
    // be filled, or emptied, on our behalf.
    if (!create && !IsRealFolder(root)) {
        return false;
    }
    return EnsurePrivateFolder(userFolder, CurrentUid()) && EnsurePrivateFolder(root, CurrentUid());
}

// The account name forms the first level below the cache root, which separates the copies of
// accounts that share one cache folder.
bool CLocalCache::UserElement(std::string& out) const {
    std::string account;
    return GetAccountName(account) && EncodeElement(account, out);
}

// Only composes the path and creates nothing; out is untouched on failure.
int CLocalCache::GetDeviceFolder(std::string& out, const std::string& deviceName) const {
    std::string root;
    std::string user;
    std::string device;
    if (!IsUsableDeviceName(deviceName) || !GetCacheRoot(root) || !UserElement(user) ||
        !EncodeElement(deviceName, device)) {
        return 0;
    }
    out = JoinPath(JoinPath(root, user), device);
    return 1;
}

int CLocalCache::GetBoxFolder(std::string& out, const std::string& deviceName,
                              const std::string& boxName) const {
    std::string deviceFolder;
    std::string box;
    if (!IsUsableBoxName(boxName) || !GetDeviceFolder(deviceFolder, deviceName) ||
        !EncodeElement(boxName, box)) {
        return 0;
    }
    out = JoinPath(deviceFolder, box);
    return 1;
}

// The elements below the cache root that lead to the current box folder.
bool CLocalCache::BoxParts(std::vector<std::string>& parts) const {
    std::string user;
    std::string device;
    std::string box;
    if (!IsUsableDeviceName(m_deviceName) || !IsUsableBoxName(m_boxName) || !UserElement(user) ||
        !EncodeElement(m_deviceName, device) || !EncodeElement(m_boxName, box)) {
        return false;
    }
    // The order must match the path built by GetBoxFolder: IsCached takes the file name from that
    // path but looks it up in the folder opened from these parts.
    parts = {user, device, box};
    return true;
}

bool CLocalCache::TempBoxParts(std::vector<std::string>& parts) const {
    std::string device;
    std::string box;
    if (!IsUsableDeviceName(m_deviceName) || !IsUsableBoxName(m_boxName) ||
        !EncodeElement(m_deviceName, device) || !EncodeElement(m_boxName, box)) {
        return false;
    }
    parts = {device, box};
    return true;
}

// Empty names are skipped, so a caller can ask about the device and box alone by passing an empty
// file name, as GetTempBoxFolder does.
int CLocalCache::CanName(const std::string& fileName) const {
    for (const std::string* name : {&m_deviceName, &m_boxName, &fileName}) {
        if (!name->empty() && !IsHexEncodable(*name)) {
            return 0;
        }
    }
    return 1;
}

// The path is returned whether or not the file exists. Only a create of exactly 1 makes the
// folders down to the box, and out is set only once that has worked.
int CLocalCache::GetCachedPath(std::string& out, const std::string& fileName, int create) const {
    std::string boxFolder;
    std::string encoded;
    if (CanName(fileName) != 1 || !GetBoxFolder(boxFolder, m_deviceName, m_boxName) ||
        !EncodeElement(fileName, encoded)) {
        return 0;
    }
    if (create == 1) {
        std::vector<std::string> parts;
        std::string root;
        CContainedFolder folder;
        if (!BoxParts(parts) || !GetCacheRoot(root) || !folder.Open(root, parts, true)) {
            return 0;
        }
    }
    out = JoinPath(boxFolder, encoded);
    return 1;
}

int CLocalCache::IsCached(const BoxFileEntry& entry, int deleteStale) const {
    // The name is read up to the size of its array, so one that fills the array without a closing
    // zero is not read past its end.
    const std::string name(entry.name, strnlen(entry.name, sizeof entry.name));
    return IsCached(name, entry.size, entry.time, deleteStale);
}

// Asks for the path with create 1, so even a plain lookup makes the box folder when it is missing.
int CLocalCache::IsCached(const std::string& fileName, int64_t size, int64_t time,
                          int deleteStale) const {
    std::string path;
    if (!GetCachedPath(path, fileName, 1)) {
        return 0;
    }
    std::vector<std::string> parts;
    std::string root;
    CContainedFolder folder;
    if (!BoxParts(parts) || !GetCacheRoot(root) || !folder.Open(root, parts, false)) {
        return 0;
    }
    const std::string encoded = GetFileName(path);
    struct stat st {};
    if (::fstatat(folder.Fd(), encoded.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return 0;
    }
    // A copy is current only when it is a regular file and its size and modification time in whole
    // seconds equal the given ones exactly. A newer copy is as stale as an older one: with time
    // 1000, a file stamped 1001 does not match.
    const bool current = S_ISREG(st.st_mode) && fileName.size() <= kMaxCachedNameLength &&
                         static_cast<int64_t>(st.st_size) == size &&
                         static_cast<int64_t>(st.st_mtime) == time;
    if (current) {
        return 1;
    }
    // Whatever failed the test is removed here, including a link or a copy with too long a name,
    // but not a folder. The answer stays 0 whether or not the deletion works.
    if (deleteStale == 1) {
        DeleteFileEntry(folder.Fd(), encoded);
    }
    return 0;
}

// Having no copy under the old name is a success, since there is nothing to move. An existing file
// under the new name is replaced by the rename.
int CLocalCache::RenameCached(const std::string& oldName, const std::string& newName) const {
    std::string oldEncoded;
    std::string newEncoded;
    std::vector<std::string> parts;
    std::string root;
    if (!EncodeElement(oldName, oldEncoded) || !EncodeElement(newName, newEncoded) ||
        !BoxParts(parts) || !GetCacheRoot(root)) {
        return 0;
    }
    CContainedFolder folder;
    if (!folder.Open(root, parts, false)) {
        return 1; // no box folder, so no old copy
    }
    struct stat st {};
    if (::fstatat(folder.Fd(), oldEncoded.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
        return 1;
    }
    if (::renameat(folder.Fd(), oldEncoded.c_str(), folder.Fd(), newEncoded.c_str()) != 0) {
        return 0;
    }
    // IsCached compares the modification time exactly, so a copy that lost its old time would
    // count as stale.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(folder.Fd(), newEncoded.c_str(), times, AT_SYMLINK_NOFOLLOW);
    // The copy is renamed either way; its old mode is a courtesy.
    [[maybe_unused]] const int modeKept =
        ::fchmodat(folder.Fd(), newEncoded.c_str(), st.st_mode & 07777, 0);
    return 1;
}

int CLocalCache::DeleteCached(const std::string& fileName) const {
    std::string encoded;
    std::vector<std::string> parts;
    std::string root;
    if (!EncodeElement(fileName, encoded) || !BoxParts(parts) || !GetCacheRoot(root)) {
        return 0;
    }
    CContainedFolder folder;
    if (!folder.Open(root, parts, false)) {
        return 1;
    }
    return DeleteFileEntry(folder.Fd(), encoded);
}

int CLocalCache::ClearBox() const {
    return PurgeBox({});
}

// Keeps the files whose decoded names are in keepNames and deletes the others, also those whose
// names can't be decoded. An empty list keeps no file, which is how ClearBox works. Sub-folders
// stay, and single failures don't change the result.
int CLocalCache::PurgeBox(const std::vector<std::string>& keepNames) const {
    std::vector<std::string> parts;
    std::string root;
    if (!BoxParts(parts) || !GetCacheRoot(root)) {
        return 0;
    }
    CContainedFolder folder;
    if (!folder.Open(root, parts, false)) {
        return 1;
    }
    for (const std::string& name : ListEntryNames(folder.Fd())) {
        std::string decoded;
        bool keep = false;
        if (!keepNames.empty() && HexDecodeName(name, decoded)) {
            for (const std::string& wanted : keepNames) {
                if (wanted == decoded) {
                    keep = true;
                    break;
                }
            }
        }
        if (!keep) {
            DeleteFileEntry(folder.Fd(), name);
        }
    }
    return 1;
}

// Prunes the whole cache root with an age of 0 days and passes the current box folder as the part
// to keep. The boxes of other devices and accounts below that root are covered too.
int CLocalCache::ClearOtherBoxes() const {
    std::string root;
    std::string boxFolder;
    if (m_deviceName.empty() || m_boxName.empty() || !GetCacheRoot(root) ||
        !GetBoxFolder(boxFolder, m_deviceName, m_boxName)) {
        return 0;
    }
    DeleteFilesOlderThan(root, 0, boxFolder, 0);
    return 1;
}

// The list holds plain names, not encoded ones. The result is 1 even when no folder could be
// opened, so it says nothing about what was removed.
int CLocalCache::PurgeBoxes(const std::vector<std::string>& boxNames) const {
    std::string root;
    std::string user;
    std::string device;
    if (!IsUsableDeviceName(m_deviceName) || !GetCacheRoot(root) || !UserElement(user) ||
        !EncodeElement(m_deviceName, device)) {
        return 1;
    }
    CContainedFolder folder;
    if (folder.Open(root, {user, device}, false)) {
        RemoveUnlistedFolders(folder.Fd(), JoinPath(JoinPath(root, user), device), boxNames);
    }
    return 1;
}

// Works one level higher than PurgeBoxes and needs no current device. An empty list removes each
// device folder of this account that can be emptied.
int CLocalCache::PurgeDevices(const std::vector<std::string>& deviceNames) const {
    std::string root;
    std::string user;
    if (!GetCacheRoot(root) || !UserElement(user)) {
        return 1;
    }
    CContainedFolder folder;
    if (folder.Open(root, {user}, false)) {
        RemoveUnlistedFolders(folder.Fd(), JoinPath(root, user), deviceNames);
    }
    return 1;
}

// Entries that don't decode, and those that aren't real folders, are left alone, unlike in
// PurgeBox. An unlisted folder is emptied first, because AT_REMOVEDIR removes only empty folders;
// if something remains inside, the folder stays as well.
void CLocalCache::RemoveUnlistedFolders(int parentFd, const std::string& parentPath,
                                        const std::vector<std::string>& keepNames) {
    for (const std::string& name : ListEntryNames(parentFd)) {
        std::string decoded;
        struct stat st {};
        if (!HexDecodeName(name, decoded) ||
            ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode)) {
            continue;
        }
        bool listed = false;
        for (const std::string& keep : keepNames) {
            if (keep == decoded) {
                listed = true;
                break;
            }
        }
        if (listed) {
            continue;
        }
        // O_NOFOLLOW makes the open fail if the entry has become a link since fstatat looked at
        // it, so pruning can't move to the link's target.
        const CUniqueFd childFd(
            ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (childFd.IsValid()) {
            // Best effort: what stays is pruned the next time.
            (void)PruneFolderAt(childFd.Get(), JoinPath(parentPath, name), PruneRule{});
        }
        ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
    }
}

// With removeRoot 1 the result is that of rmdir, which fails while anything is left in the root.
// Otherwise 1 is returned even if some files could not be deleted.
int CLocalCache::ClearAll(int removeRoot) const {
    std::string root;
    if (!GetCacheRoot(root)) {
        return 0;
    }
    DeleteFilesOlderThan(root, 0, "", 0);
    if (removeRoot == 1 && IsRealFolder(root)) {
        return ::rmdir(root.c_str()) == 0 ? 1 : 0;
    }
    return 1;
}

int CLocalCache::DeleteOldCache() const {
    std::string root;
    if (!GetCacheRoot(root)) {
        return 0;
    }
    DeleteFilesOlderThan(root, kOldCacheDays, "", Now());
    return 1;
}

int CLocalCache::DeleteOldTemp() const {
    std::string root;
    if (!GetTempRoot(root)) {
        return 0;
    }
    // The temp tree is pruned only after the ownership check; when that fails the tree is left
    // alone and the result is still 1.
    if (IsOwnTempRoot(root, false)) {
        DeleteFilesOlderThan(root, kOldTempDays, "", Now());
    }
    return 1;
}

// Lowers the age limit day by day until the cache is below its maximum, so the oldest copies go
// first. With a maximum of 300 and 450 in use, it prunes at 5 days, measures again, then tries 4,
// and so on down to 0. A size equal to the maximum still prunes. The result is 1 even if the cache
// stays too large.
int CLocalCache::Trim() const {
    std::string root;
    if (!GetCacheRoot(root)) {
        return 0;
    }
    int size = GetCacheSizeMB(root);
    for (int days = kTrimStartDays; days >= 0 && size >= m_maxSizeMB; --days) {
        DeleteFilesOlderThan(root, days, "", Now());
        size = GetCacheSizeMB(root);
    }
    return 1;
}

int CLocalCache::GetCacheSizeMB(const std::string& folder) {
    if (!IsRealFolder(folder)) {
        return 0;
    }
    CContainedFolder open;
    if (!open.Open(folder, {}, false)) {
        return 0;
    }
    const long long size = FolderSizeMB(open.Fd());
    // The cap keeps a huge sum from turning into a wrong or negative int.
    return size > INT32_MAX ? INT32_MAX : static_cast<int>(size);
}

// An overfull cache gives 0 instead of a negative number: a maximum of 300 with 320 used leaves 0.
// The mode kModeNone also gives 0, without measuring.
int CLocalCache::GetFreeMB() const {
    std::string root;
    if (m_mode == kModeNone || !GetCacheRoot(root)) {
        return 0;
    }
    const int free = m_maxSizeMB - GetCacheSizeMB(root);
    return free > 0 ? free : 0;
}

int CLocalCache::GetTempBoxFolder(std::string& out, int create) const {
    std::string root;
    std::vector<std::string> parts;
    if (CanName("") != 1 || !GetTempRoot(root) || !TempBoxParts(parts)) {
        return 0;
    }
    out = JoinPath(JoinPath(root, parts[0]), parts[1]);
    if (create == 1) {
        CContainedFolder folder;
        // The ownership check has to come before Open, which would otherwise create folders below
        // a root not yet known to belong to this user.
        if (!IsOwnTempRoot(root, true) || !folder.Open(root, parts, true)) {
            return 0;
        }
    }
    return 1;
}

// Creates the box's temp folder in either case. A given name is only joined to it, and the file is
// not made here; a null or empty name has MakeTempFile supply the path.
int CLocalCache::GetTempPath(std::string& out, const char* name, int type) const {
    std::string folder;
    if (!GetTempBoxFolder(folder, 1)) {
        return 0;
    }
    if (name != nullptr && name[0] != '\0') {
        // A name that is not a plain file name is refused, since joining it could lead out of the
        // temp folder.
        if (!IsPlainFileName(name)) {
            return 0;
        }
        out = JoinPath(folder, name);
        return 1;
    }
    return MakeTempFile(folder, type, out) ? 1 : 0;
}

// Works on the folder passed in, not on m_folder, and makes only the root, without the user,
// device and box levels.
int CLocalCache::EnsureCacheRoot(const std::string& folder) {
    const std::string root = JoinPath(folder, kCacheRootName);
    return !root.empty() && CreateFolderPath(root) ? 1 : 0;
}

// Removing by age comes first, so Trim measures only what is left. Only Trim's result is returned.
int CLocalCache::CleanAtStartup() const {
    DeleteOldCache();
    DeleteOldTemp();
    return Trim();
}

// Copies outlive the session only in kModeLasting, where they are trimmed to the limit. The other
// modes empty the cache but leave its root folder.
int CLocalCache::CleanAtExit() const {
    if (m_mode == kModeLasting) {
        return Trim();
    }
    return ClearAll(0);
}

void CLocalCache::DeleteFilesOlderThan(const std::string& folder, int days, const std::string& keep,
                                       int64_t now) {
    // Nothing is done when the folder itself is keep or lies under it, or when it is missing or a
    // link.
    if (IsSameOrUnder(folder, keep) || !IsRealFolder(folder)) {
        return;
    }
    CContainedFolder open;
    if (!open.Open(folder, {}, false)) {
        return;
    }
    PruneRule rule;
    rule.days = days;
    rule.now = now;
    rule.keep = keep;
    // Best effort: what stays is pruned the next time.
    (void)PruneFolderAt(open.Fd(), SetTrailingSlash(folder, false), rule);
}

// Replaces the time source for the age checks; an empty function brings back the system time. The
// clock must return seconds, like std::time.
void CLocalCache::SetClock(std::function<int64_t()> clock) {
    m_clock = std::move(clock);
}

int64_t CLocalCache::Now() const {
    return m_clock ? m_clock() : static_cast<int64_t>(std::time(nullptr));
}
