/*
 * Answers questions about files, folders and mounts with direct POSIX calls, and creates folders
 * and probe files. Most queries go through StatPath, which follows symbolic links; ResolveShortcut
 * and EnsurePrivateFolder deliberately look at the link itself. Both listing functions share
 * ListEntries and differ only in the filter they pass to it. Drive types come from a replaceable
 * source held in a process-wide pointer, and GetPathDriveType resolves a shortcut before asking
 * it.
 */
#include "util/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "util/Paths.h"
#include "util/UniqueFd.h"

namespace {

// An empty path fails without a system call and leaves errno as it was; after any other failure
// errno is the one stat set, which DriveTypeOf relies on.
bool StatPath(const std::string& path, struct stat& st) {
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool MakeOneFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // The name may have appeared between the caller's IsFolder check and mkdir; that is fine as
    // long as it is a folder.
    return errno == EEXIST && IsFolder(path);
}

// "*.*" and null mean every name, as on the other platform.
bool MatchesPattern(const char* pattern, const char* name) {
    if (!pattern || std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0)
        return true;
    return fnmatch(pattern, name, 0) == 0;
}

bool IsDirectoryEntry(const std::string& folder, const dirent* entry) {
    if (entry->d_type == DT_DIR)
        return true;
    // Some file systems report DT_UNKNOWN, and DT_LNK says nothing about the target, so both need
    // the stat below. A link to a folder therefore counts as a folder, while a dangling link does
    // not and is listed among the files.
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    struct stat st {};
    return StatPath(JoinPath(folder, entry->d_name), st) && S_ISDIR(st.st_mode);
}

// The accept callback returns the string to store, or nullopt to skip the entry. A path that is
// not a folder leaves out untouched, whereas a failing opendir leaves it empty; both return -1.
template <typename Accept>
int ListEntries(const std::string& folder, const char* pattern, std::vector<std::string>& out,
                Accept accept) {
    if (!IsFolder(folder))
        return -1;
    out.clear();
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir)
        return -1;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir.get())) {
        if (!MatchesPattern(pattern, entry->d_name))
            continue;
        if (auto item = accept(entry))
            found.push_back(std::move(*item));
    }
    // readdir order is arbitrary; callers and tests want a stable one.
    std::sort(found.begin(), found.end());
    out = std::move(found);
    return static_cast<int>(out.size());
}

class CMountDriveTypeSource : public IDriveTypeSource {
public:
    int DriveTypeOf(const std::string& path) override {
        std::vector<MountEntry> mounts;
        if (!ReadMountTable(mounts))
            return kDriveUnknown;
        // The mount table is matched by path, so links are resolved first; otherwise a link into
        // another mount would be judged by the mount it sits on. When realpath fails, for instance
        // on a missing file, the path is used as given.
        std::string resolved = path;
        if (char* real = realpath(path.c_str(), nullptr)) {
            resolved = real;
            std::free(real);
        }
        const MountEntry* mount = FindMountFor(mounts, resolved);
        if (!mount)
            return kDriveNoRootDir;
        const bool network = IsNetworkFsType(mount->fsType);
        struct stat st {};
        if (!StatPath(mount->mountPoint, st))
            return network ? kDriveMissingNetworkPath : kDriveNoRootDir;
        // ENOENT counts as an answer from the share: a missing name on a reachable network mount
        // still yields kDriveRemote. The errno test must directly follow StatPath, before another
        // call can overwrite it.
        if (network && !StatPath(path, st) && errno != ENOENT)
            return kDriveMissingNetworkPath; // stale handle, host down, ...
        return DriveTypeFromFsType(mount->fsType,
                                   IsRemovableBlockDevice(mount->major, mount->minor));
    }
};

CMountDriveTypeSource g_defaultDriveTypes;
// Null means that g_defaultDriveTypes is in use; an installed source is borrowed and has to stay
// alive until it is replaced.
IDriveTypeSource* g_driveTypes = nullptr;

} // namespace

bool IsFolder(const std::string& path) {
    if (path.empty())
        return false;
    struct stat st {};
    // The trailing slash makes the system resolve a final link and refuse anything that is not a
    // directory.
    return StatPath(SetTrailingSlash(path, true), st) && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

// Builds the path one component at a time and checks each prefix before creating it. For "/a//b"
// it handles "/a", skips the empty component between the slashes, then handles "/a/b". Folders
// created before a failure are left in place.
bool CreateFolderPath(const std::string& path) {
    if (IsFolder(path))
        return true;
    if (path.size() <= 2 || path.front() != '/')
        return false;
    std::string current = "/";
    size_t pos = 1;
    while (pos < path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        if (next > pos) {
            current += path.substr(pos, next - pos);
            if (!IsFolder(current) && !MakeOneFolder(current))
                return false;
            current += '/';
        }
        pos = next + 1;
    }
    return IsFolder(path);
}

bool GetFileLength(const std::string& path, uint32_t& out) {
    // The size is read through an open descriptor, so a file this user cannot read fails here even
    // though stat alone would succeed.
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // UINT32_MAX itself (4294967295 bytes) still fits; one byte more is refused instead of being
    // truncated by the cast.
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > UINT32_MAX)
        return false;
    out = static_cast<uint32_t>(st.st_size);
    return true;
}

bool IsReadOnly(const std::string& path, bool& out) {
    struct stat st {};
    if (!StatPath(path, st))
        return false;
    out = (st.st_mode & 0222) == 0;
    return true;
}

bool SetReadOnly(const std::string& path, bool on) {
    struct stat st {};
    if (!StatPath(path, st))
        return false;
    // Turning the flag on and off is not a round trip: 0666 becomes 0444, and switching it off
    // gives 0644, because only the owner's write bit comes back. The 07777 mask below strips the
    // file type bits that st_mode also carries.
    const mode_t mode = on ? (st.st_mode & ~static_cast<mode_t>(0222)) : (st.st_mode | S_IWUSR);
    return ::chmod(path.c_str(), mode & 07777) == 0;
}

bool GetCreationTime(const std::string& path, int64_t& out) {
    struct stat st {};
    if (!StatPath(path, st))
        return false;
    out = static_cast<int64_t>(st.st_mtime);
    return true;
}

bool SetCreationTime(const std::string& path, int64_t t) {
    if (path.empty())
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time unchanged; only the second entry, the modification time, is written.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(t);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

int ListFiles(const std::string& folder, const char* pattern, std::vector<std::string>& out) {
    return ListEntries(folder, pattern, out,
                       [&](const dirent* entry) -> std::optional<std::string> {
                           // This also drops "." and "..", since both are directories.
                           if (IsDirectoryEntry(folder, entry))
                               return std::nullopt;
                           return JoinPath(folder, entry->d_name);
                       });
}

int ListSubfolders(const std::string& folder, const char* pattern, std::vector<std::string>& out) {
    return ListEntries(folder, pattern, out,
                       [&](const dirent* entry) -> std::optional<std::string> {
                           const std::string name = entry->d_name;
                           if (name == "." || name == ".." || !IsDirectoryEntry(folder, entry))
                               return std::nullopt;
                           return name;
                       });
}

// Resolves one step only: if the target is itself a link or a .desktop file, it is returned
// unresolved. The target's existence is not checked either, and out is written only on success.
bool ResolveShortcut(const std::string& path, std::string& out) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> buffer(PATH_MAX + 1);
        // readlink does not add a terminating zero, so the string below is built from the returned
        // length.
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
        if (length <= 0)
            return false;
        std::string target(buffer.data(), static_cast<size_t>(length));
        // A relative link target counts from the folder that holds the link, not from the current
        // directory.
        if (target.front() != '/') {
            std::string folder;
            if (!GetFolderPart(path, folder))
                folder = "./";
            target = JoinPath(folder, target);
        }
        out = target;
        return true;
    }
    // ".desktop" has 8 characters, so the length test must come before the compare, whose start
    // position would otherwise wrap around. The size limit of 65536 bytes bounds the reading
    // below.
    if (!S_ISREG(st.st_mode) || path.size() < 8 ||
        path.compare(path.size() - 8, 8, ".desktop") != 0 || st.st_size > 65536)
        return false;
    std::ifstream in(path);
    std::string line;
    bool isLink = false;
    std::string url;
    // The two keys may come in either order, and the last URL line wins. Both must start at the
    // first column and match exactly.
    while (std::getline(in, line)) {
        if (line == "Type=Link")
            isLink = true;
        else if (line.rfind("URL=", 0) == 0)
            url = line.substr(4);
    }
    if (!isLink)
        return false;
    if (url.rfind("file://", 0) == 0)
        url = url.substr(7);
    if (url.empty() || url.front() != '/')
        return false;
    out = url;
    return true;
}

bool IsNetworkFsType(const std::string& fsType) {
    static constexpr std::array<const char*, 9> kNetwork = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p", "afs"};
    if (std::find_if(kNetwork.begin(), kNetwork.end(),
                     [&](const char* name) { return fsType == name; }) != kNetwork.end())
        return true;
    // Other FUSE file systems (fuse.rclone, fuse.gvfsd-fuse, ...) are remote
    // in practice; local FUSE images are rare on a desktop.
    return fsType.rfind("fuse.", 0) == 0;
}

// The order decides overlapping cases: an iso9660 disc in a removable drive is reported as a
// CD-ROM, and a network type wins over everything else.
int DriveTypeFromFsType(const std::string& fsType, bool removableDevice) {
    if (IsNetworkFsType(fsType))
        return kDriveRemote;
    if (fsType == "iso9660" || fsType == "udf")
        return kDriveCdRom;
    if (fsType == "tmpfs" || fsType == "ramfs")
        return kDriveRamDisk;
    if (removableDevice)
        return kDriveRemovable;
    return kDriveFixed;
}

void SetDriveTypeSource(IDriveTypeSource* source) {
    g_driveTypes = source;
}

IDriveTypeSource& GetDriveTypeSource() {
    return g_driveTypes ? *g_driveTypes : g_defaultDriveTypes;
}

int GetPathDriveType(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return kDriveUnknown;
    std::string target = path;
    std::string resolved;
    // A path that is not a shortcut makes this return false, and the path itself is then looked
    // up.
    if (ResolveShortcut(path, resolved))
        target = resolved;
    if (target.empty() || target.front() != '/')
        return kDriveUnknown;
    return GetDriveTypeSource().DriveTypeOf(target);
}

bool MakeProbeFile(const std::string& folder, std::string& out) {
    if (!CreateFolderPath(folder))
        return false;
    for (int counter = 0; counter < 999999; ++counter) {
        char name[32];
        std::snprintf(name, sizeof name, "U%07d.tmp", counter);
        const std::string path = JoinPath(folder, name);
        if (IsFile(path))
            continue;
        // O_EXCL makes the creation itself the deciding test, so two processes cannot both get the
        // same name. The IsFile check above only saves attempts; a folder or dangling link of that
        // name passes it and is caught here as EEXIST.
        CUniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.Get() < 0) {
            if (errno == EEXIST)
                continue;
            // Other errors, such as a missing write permission, would most likely recur with the
            // next number, so the search stops at once.
            return false;
        }
        if (!fd.Close())
            return false;
        out = path;
        return true;
    }
    return false;
}

bool EnsurePrivateFolder(const std::string& path, unsigned uid) {
    if (path.empty())
        return false;
    // With a trailing slash the system would follow a final link despite O_NOFOLLOW, so the slash
    // is removed before the folder is made and opened.
    const std::string bare = path.size() > 1 ? SetTrailingSlash(path, false) : path;
    // EEXIST is no failure yet: the checks on the opened folder decide whether an existing one is
    // acceptable.
    if (::mkdir(bare.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // Checked and narrowed through one descriptor, so a swap between the
    // check and the chmod changes nothing.
    CUniqueFd fd(::open(bare.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsValid() || ::fstat(fd.Get(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != static_cast<uid_t>(uid))
        return false;
    // Mode 0755 has group and other bits (0755 & 077 = 055) and is narrowed; 0700 has none and
    // needs no chmod.
    return (st.st_mode & 077) == 0 || ::fchmod(fd.Get(), 0700) == 0;
}

// "/tmp" and uid 1000 give "/tmp/arkleto-1000/". An empty base gives an empty path, which
// EnsurePrivateFolder refuses.
std::string UserTempFolderPath(const std::string& tempBase, unsigned uid) {
    if (tempBase.empty())
        return {};
    return SetTrailingSlash(tempBase, true) + "arkleto-" + std::to_string(uid) + "/";
}

std::string GetUserTempFolder() {
    // New folders belong to the effective user, so the owner check has to compare against that id
    // and not the real one.
    const unsigned uid = static_cast<unsigned>(::geteuid());
    const std::string folder = UserTempFolderPath(GetSystemTempFolder(), uid);
    return EnsurePrivateFolder(folder, uid) ? folder : std::string();
}
