#include "util/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    std::string pattern = FolderOf(target) + "/." + BaseOf(target) + ".part-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    m_fd.Reset(fd);
    m_tempPath.assign(buffer.data());
    m_target = target;
    // As if created by open(2): mkostemp makes the file private.
    ::fchmod(fd, 0666 & ~CurrentUmask());
    return true;
}

bool CReplacingFile::Write(const void* data, std::size_t n) {
    return m_fd.IsValid() && WriteAll(m_fd.Get(), data, n);
}

bool CReplacingFile::Commit(bool durable) {
    if (!m_fd.IsValid()) {
        errno = EBADF;
        return false;
    }
    bool ok = !durable || ::fsync(m_fd.Get()) == 0;
    ok = m_fd.Close() && ok;
    if (ok && ::rename(m_tempPath.c_str(), m_target.c_str()) == 0) {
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

void CReplacingFile::Discard() {
    m_fd.Reset();
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}
