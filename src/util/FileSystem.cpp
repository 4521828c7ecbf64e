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
#include <sstream>

#include "util/Paths.h"

namespace {

bool StatPath(const std::string& path, struct stat& st) {
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Closes a descriptor on every path.
class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool MakeOneFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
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
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    struct stat st {};
    return StatPath(JoinPath(folder, entry->d_name), st) && S_ISDIR(st.st_mode);
}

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

std::string UnescapeMountField(const std::string& field) {
    std::string result;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            result += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            result += field[i];
        }
    }
    return result;
}

bool ReadSmallFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

bool IsRemovableBlockDevice(unsigned major, unsigned minor) {
    if (major == 0)
        return false;
    const std::string base =
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::string flag;
    // A partition's flag lives on its disk, one level up.
    if (!ReadSmallFile(base + "/removable", flag) && !ReadSmallFile(base + "/../removable", flag))
        return false;
    return !flag.empty() && flag[0] == '1';
}

class CMountDriveTypeSource : public IDriveTypeSource {
public:
    int DriveTypeOf(const std::string& path) override {
        std::vector<MountEntry> mounts;
        if (!ReadMountTable(mounts))
            return kDriveUnknown;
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
        if (network && !StatPath(path, st) && errno != ENOENT)
            return kDriveMissingNetworkPath; // stale handle, host down, ...
        return DriveTypeFromFsType(mount->fsType,
                                   IsRemovableBlockDevice(mount->major, mount->minor));
    }
};

CMountDriveTypeSource g_defaultDriveTypes;
IDriveTypeSource* g_driveTypes = nullptr;

} // namespace

bool IsFolder(const std::string& path) {
    if (path.empty())
        return false;
    struct stat st {};
    return StatPath(SetTrailingBackslash(path, true), st) && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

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
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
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
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(t);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

int ListFiles(const std::string& folder, const char* pattern, std::vector<std::string>& out) {
    return ListEntries(folder, pattern, out,
                       [&](const dirent* entry) -> std::optional<std::string> {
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

bool ResolveShortcut(const std::string& path, std::string& out) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
        if (length <= 0)
            return false;
        std::string target(buffer.data(), static_cast<size_t>(length));
        if (target.front() != '/') {
            std::string folder;
            if (!GetFolderPart(path, folder))
                folder = "./";
            target = JoinPath(folder, target);
        }
        out = target;
        return true;
    }
    if (!S_ISREG(st.st_mode) || path.size() < 8 ||
        path.compare(path.size() - 8, 8, ".desktop") != 0 || st.st_size > 65536)
        return false;
    std::ifstream in(path);
    std::string line;
    bool isLink = false;
    std::string url;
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

bool ReadMountTable(std::vector<MountEntry>& out) {
    std::string text;
    if (!ReadSmallFile("/proc/self/mountinfo", text) || text.empty())
        return false;
    out = ParseMountInfo(text);
    return !out.empty();
}

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superopts
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string field;
        while (fields >> field)
            parts.push_back(field);
        const auto dash = std::find(parts.begin(), parts.end(), "-");
        if (parts.size() < 6 || dash == parts.end() || dash - parts.begin() < 6 ||
            parts.end() - dash < 3)
            continue;
        MountEntry entry;
        unsigned major = 0;
        unsigned minor = 0;
        if (std::sscanf(parts[2].c_str(), "%u:%u", &major, &minor) != 2)
            continue;
        entry.major = major;
        entry.minor = minor;
        entry.mountPoint = UnescapeMountField(parts[4]);
        if (entry.mountPoint.empty() || entry.mountPoint.front() != '/')
            continue;
        if (entry.mountPoint.size() > 1 && entry.mountPoint.back() == '/')
            entry.mountPoint.pop_back();
        entry.fsType = *(dash + 1);
        entry.source = UnescapeMountField(*(dash + 2));
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

const MountEntry* FindMountFor(const std::vector<MountEntry>& mounts, const std::string& path) {
    if (path.empty() || path.front() != '/')
        return nullptr;
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        const std::string& point = mount.mountPoint;
        const bool matches =
            point == "/" || path == point ||
            (path.size() > point.size() && path.compare(0, point.size(), point) == 0 &&
             path[point.size()] == '/');
        // Later lines of an equal mount point are mounted over earlier ones.
        if (matches && (!best || point.size() >= best->mountPoint.size()))
            best = &mount;
    }
    return best;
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
        CFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.Get() < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (!fd.Close())
            return false;
        out = path;
        return true;
    }
    return false;
}
