#include "backup/JobLogFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/FileSystem.h"
#include "util/SystemInfo.h"

namespace {

std::string OwnVersionString(const char* key) {
    std::string value;
    if (!GetOwnVersionString(key, value)) {
        value.clear();
    }
    return value;
}

} // namespace

bool CJobLogFile::Open(const std::string& path) {
    Close();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // Opened without O_TRUNC: the file is emptied only once the lock shows
    // that no other job is writing it. A read-only log cannot be opened for
    // writing, so its attribute goes first.
    if (IsFile(path)) {
        SetReadOnly(path, false);
    }
    CUniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.IsValid()) {
        return false;
    }
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno == EINTR ? EWOULDBLOCK : errno;
        fd.Close();
        errno = err;
        return false;
    }
    // Only a regular file can be emptied; a device such as /dev/null is
    // written as it is.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || (S_ISREG(st.st_mode) && ::ftruncate(fd.Get(), 0) != 0)) {
        return false;
    }
    m_fd = std::move(fd);
    return true;
}

bool CJobLogFile::WriteLine(const std::string& text) {
    if (!IsOpen()) {
        errno = EBADF;
        return false;
    }
    std::string line = text;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
    }
    line += "\r\n";
    return WriteAll(m_fd.Get(), line.data(), line.size());
}

void CJobLogFile::Close() {
    m_fd.Close();
}

std::string FormatLogDate(const std::tm& local) {
    char text[64];
    if (std::strftime(text, sizeof text, "%Y-%m-%d  %H:%M:%S", &local) == 0) {
        return std::string();
    }
    return text;
}

void BuildLogHeaderLines(const std::string& printerName, const std::string& printerAddress,
                         const std::tm& local, std::string (&lines)[9]) {
    const std::string description = OwnVersionString("FileDescription");
    const std::string version = OwnVersionString("ProductVersion");
    lines[0] = "#";
    lines[1] = "# Software                  : " + description;
    lines[2] = "# Software Version          : " + version;
    lines[3] = "# File Version              : 1";
    lines[4] = "# Date                      : " + FormatLogDate(local);
    lines[5] = "# MFP Controller Name       : " + printerName;
    lines[6] = "# MFP Controller IP Address : " + printerAddress;
    lines[7] = "#";
    lines[8] = "# Fields: LineNo, Date, Time, Code, Message";
}
