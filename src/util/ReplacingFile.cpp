#include "util/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "util/FolderTree.h"

namespace {

// The process's umask without changing it (umask() itself is not safe while
// other threads create files).
mode_t CurrentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    mode_t mask = 022;
    if (status == nullptr) {
        return mask;
    }
    char line[256];
    while (std::fgets(line, sizeof(line), status) != nullptr) {
        unsigned int value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.part-" and six random characters.
constexpr std::size_t kRandomPart = 6;
constexpr int kOpenAttempts = 8;

std::string TempPrefix(const std::string& base) {
    return "." + base + ".part-";
}

// rename(2) that fails with EEXIST instead of replacing; a file system
// without RENAME_NOREPLACE gets link and unlink, which never replace either.
// One without hard links either (FAT, many SMB shares) gets a look before
// the rename: only a file made in between by someone else could be
// replaced, never one that was there.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;
    }
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    return errno == ENOENT && ::rename(from.c_str(), to.c_str()) == 0;
}

bool SyncFolder(const std::string& folder) {
    CUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.IsValid() && ::fsync(fd.Get()) == 0;
}

} // namespace

CReplacingFile::~CReplacingFile() {
    Discard();
}

bool CReplacingFile::Open(const std::string& target) {
    Discard();
    if (target.empty() || target.back() == '/') {
        errno = EISDIR;
        return false;
    }
    const std::string pattern = FolderOf(target) + "/" + TempPrefix(BaseOf(target)) + "XXXXXX";
    // A stale-file sweep may remove the new file before it is locked; then
    // the name no longer leads to it and another is made.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        CUniqueFd fd(::mkostemp(buffer.data(), O_CLOEXEC));
        if (!fd.IsValid()) {
            return false;
        }
        struct stat held {};
        struct stat named {};
        if (::flock(fd.Get(), LOCK_EX) != 0 || ::fstat(fd.Get(), &held) != 0) {
            const int error = errno;
            ::unlink(buffer.data());
            errno = error;
            return false;
        }
        if (::lstat(buffer.data(), &named) != 0 || named.st_dev != held.st_dev ||
            named.st_ino != held.st_ino) {
            continue;
        }
        m_fd = std::move(fd);
        m_tempPath.assign(buffer.data());
        m_target = target;
        return true;
    }
    errno = EAGAIN;
    return false;
}

bool CReplacingFile::Write(const void* data, std::size_t n) {
    return m_fd.IsValid() && WriteAll(m_fd.Get(), data, n);
}

bool CReplacingFile::Commit(bool durable) {
    return Finish(durable, true);
}

bool CReplacingFile::CommitNew(bool durable) {
    return Finish(durable, false);
}

bool CReplacingFile::Finish(bool durable, bool replace) {
    if (!m_fd.IsValid()) {
        errno = EBADF;
        return false;
    }
    // Private while partial; as if created by open(2) once complete.
    bool ok = ::fchmod(m_fd.Get(), 0666 & ~CurrentUmask()) == 0;
    ok = (!durable || ::fsync(m_fd.Get()) == 0) && ok;
    ok = m_fd.Close() && ok;
    if (ok && (replace ? ::rename(m_tempPath.c_str(), m_target.c_str()) == 0
                       : RenameNoReplace(m_tempPath, m_target))) {
        m_tempPath.clear();
        if (durable) {
            SyncFolder(FolderOf(m_target));
        }
        return true;
    }
    const int error = errno;
    Discard();
    errno = error;
    return false;
}

bool CReplacingFile::CommitNewAs(const std::string& target, bool durable) {
    if (!m_fd.IsValid()) {
        errno = EBADF;
        return false;
    }
    if (FolderOf(target) != FolderOf(m_target)) {
        errno = EXDEV;
        return false;
    }
    if (!m_complete) {
        if (::fchmod(m_fd.Get(), 0666 & ~CurrentUmask()) != 0 ||
            (durable && ::fsync(m_fd.Get()) != 0)) {
            return false;
        }
        m_complete = true;
    }
    if (!RenameNoReplace(m_tempPath, target)) {
        return false;
    }
    m_fd.Reset();
    m_tempPath.clear();
    m_complete = false;
    return !durable || SyncFolder(FolderOf(target));
}

int CReplacingFile::RemoveStale(const std::string& target) {
    const std::string prefix = TempPrefix(BaseOf(target));
    CUniqueFd folder(
        ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsValid()) {
        return 0;
    }
    int removed = 0;
    for (const std::string& name : ListEntryNames(folder.Get())) {
        if (name.size() != prefix.size() + kRandomPart ||
            name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        CUniqueFd fd(
            ::openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!fd.IsValid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // Removed while the lock is held, and only when the name still
        // leads to the file that was checked.
        struct stat named {};
        if (::fstatat(folder.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
            ::unlinkat(folder.Get(), name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

void CReplacingFile::Discard() {
    m_fd.Reset();
    m_complete = false;
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}
