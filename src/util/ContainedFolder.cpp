#include "util/ContainedFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/FileSystem.h"
#include "util/FolderTree.h"
#include "util/Paths.h"

namespace {

// O_NOFOLLOW covers only the last component of a path, which is why names containing a slash are
// refused below.
constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

} // namespace

CUniqueFd OpenChildFolderAt(int dirFd, const std::string& name, bool create) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return CUniqueFd();
    }
    // An existing entry is no error here; the open that follows decides whether it is a real
    // folder.
    if (create && ::mkdirat(dirFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
        return CUniqueFd();
    }
    return CUniqueFd(::openat(dirFd, name.c_str(), kOpenFolderFlags));
}

bool CContainedFolder::Open(const std::string& root, const std::vector<std::string>& parts,
                            bool create, unsigned rootMode) {
    Close();
    if (root.empty()) {
        return false;
    }
    const std::string rootPath = root.size() > 1 ? SetTrailingSlash(root, false) : root;
    if (create && !IsFolder(rootPath)) {
        std::string parent;
        if (GetFolderPart(rootPath, parent) && !parent.empty()) {
            // A parent that cannot be made fails the root below.
            (void)CreateFolderPath(parent);
        }
        ::mkdir(rootPath.c_str(), rootMode);
    }
    CUniqueFd fd(::open(rootPath.c_str(), kOpenFolderFlags));
    for (const std::string& part : parts) {
        if (!fd.IsValid()) {
            return false;
        }
        fd = OpenChildFolderAt(fd.Get(), part, create);
    }
    if (!fd.IsValid()) {
        return false;
    }
    m_fd = std::move(fd);
    return true;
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
            const CUniqueFd child(::openat(dirFd, name.c_str(), kOpenFolderFlags));
            if (child.IsValid()) {
                subfolders += FolderSizeMB(child.Get());
            }
        }
    }
    // Rounds down for each file and again for each folder: 600 KiB here and 600 KiB in a
    // sub-folder give 0, not 1.
    return kilobytes / 1024 + subfolders;
}
