/*
 * Walks from a root folder to a sub-folder one descriptor at a time, and lists, prunes and
 * measures folders through such descriptors. Because O_NOFOLLOW checks just the last component of
 * a path, Open takes a separate openat step for each part. The recursive functions work the same
 * way: they stat an entry without following links, open it relative to its parent and pass the new
 * descriptor down.
 */
#include "cache/ContainedFolder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/FileSystem.h"
#include "util/Paths.h"

namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr long long kSecondsPerDay = 86400;

// The name must be a single component, since a slash or ".." would lead out of dirFd. EEXIST is
// accepted because the openat that follows decides whether the existing entry is a real folder.
int OpenChildFolder(int dirFd, const std::string& name, bool create) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    if (create && ::mkdirat(dirFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
        return -1;
    }
    return ::openat(dirFd, name.c_str(), kOpenFolderFlags);
}

} // namespace

CContainedFolder::~CContainedFolder() {
    Close();
}

void CContainedFolder::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Drops the folder held before, so after a failure the object is closed.
bool CContainedFolder::Open(const std::string& root, const std::vector<std::string>& parts,
                            bool create, unsigned rootMode) {
    Close();
    if (root.empty()) {
        return false;
    }
    // A trailing separator would make the system follow a link at the root despite O_NOFOLLOW, so
    // it is removed, except from "/" itself.
    const std::string rootPath = root.size() > 1 ? SetTrailingBackslash(root, false) : root;
    if (create && !IsFolder(rootPath)) {
        std::string parent;
        if (GetFolderPart(rootPath, parent) && !parent.empty()) {
            CreateFolderPath(parent);
        }
        ::mkdir(rootPath.c_str(), rootMode);
    }
    int fd = ::open(rootPath.c_str(), kOpenFolderFlags);
    for (const std::string& part : parts) {
        if (fd < 0) {
            return false;
        }
        const int child = OpenChildFolder(fd, part, create);
        ::close(fd);
        fd = child;
    }
    // The loop checks the result of the step before it; this catches a failure of the last step,
    // or of the root when parts is empty.
    if (fd < 0) {
        return false;
    }
    m_fd = fd;
    return true;
}

std::vector<std::string> ListEntryNames(int dirFd) {
    std::vector<std::string> names;
    // closedir also closes the descriptor given to fdopendir, so a second one is opened and dirFd
    // stays usable for the caller.
    const int listFd = ::openat(dirFd, ".", kOpenFolderFlags);
    if (listFd < 0) {
        return names;
    }
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return names;
    }
    while (const dirent* item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
            names.emplace_back(item->d_name);
        }
    }
    ::closedir(dir);
    return names;
}

bool IsSameOrUnder(const std::string& path, const std::string& keep) {
    if (keep.empty()) {
        return false;
    }
    const std::string a = SetTrailingBackslash(path, true);
    const std::string b = SetTrailingBackslash(keep, true);
    return a.compare(0, b.size(), b) == 0;
}

void PruneFolder(int dirFd, const std::string& folderPath, int days, long long now,
                 const std::string& keep) {
    for (const std::string& name : ListEntryNames(dirFd)) {
        struct stat st {};
        const bool known = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (known && S_ISDIR(st.st_mode)) {
            const std::string childPath = JoinPath(folderPath, name);
            // Parents of keep are not skipped but entered. Their removal below then fails, because
            // keep is still inside them.
            if (IsSameOrUnder(childPath, keep)) {
                continue;
            }
            const int childFd = ::openat(dirFd, name.c_str(), kOpenFolderFlags);
            if (childFd >= 0) {
                PruneFolder(childFd, childPath, days, now, keep);
                ::close(childFd);
            }
            ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR); // only when it became empty
            continue;
        }
        if (days > 0) {
            if (!known) {
                continue;
            }
            // Whole days, rounded down: with days 2, a file of 172799 seconds has age 1 and stays,
            // one of 172800 has age 2 and goes. A time in the future never reaches the limit.
            const long long age = (now - static_cast<long long>(st.st_mtime)) / kSecondsPerDay;
            if (age < days) {
                continue;
            }
        }
        ::unlinkat(dirFd, name.c_str(), 0);
    }
}

long long FolderSizeMB(int dirFd) {
    long long kilobytes = 0;
    long long subfolders = 0;
    for (const std::string& name : ListEntryNames(dirFd)) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            kilobytes += static_cast<long long>(st.st_size) / 1024;
        } else if (S_ISDIR(st.st_mode)) {
            const int childFd = ::openat(dirFd, name.c_str(), kOpenFolderFlags);
            if (childFd >= 0) {
                subfolders += FolderSizeMB(childFd);
                ::close(childFd);
            }
        }
    }
    // Rounds down per file and per folder: 1536 KiB here and 1023 KiB in a sub-folder give 1 + 0 =
    // 1.
    return kilobytes / 1024 + subfolders;
}
