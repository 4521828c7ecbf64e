#include "backup/JobLogFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/VersionReader.h"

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
    // O_NOFOLLOW everywhere: a link (even one that points nowhere, which
    // O_EXCL reports as existing) is refused with ELOOP and its target is
    // never touched. O_NONBLOCK: a FIFO without a reader fails at once
    // instead of holding the job.
    bool created = true;
    CUniqueFd fd(::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd.IsValid()) {
        if (errno != EEXIST) {
            return false;
        }
        created = false;
        fd = OpenExisting(path);
        if (!fd.IsValid()) {
            return false;
        }
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        return false;
    }
    // Only a regular file is locked: two jobs may both write a device such as
    // /dev/null, and a busy device must never send a job to a numbered name
    // beside it (a new file in /dev).
    if (S_ISREG(st.st_mode) && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno == EINTR ? EWOULDBLOCK : errno;
        fd.Close();
        errno = err;
        return false;
    }
    // Emptied only once the lock shows that no other job is writing it, and
    // only when it is a log of ours: a regular file we created or own with no
    // other name. Any other file is written at its end; a device such as
    // /dev/null is written as it is.
    if (S_ISREG(st.st_mode)) {
        const bool ours = created || (st.st_uid == ::geteuid() && st.st_nlink == 1);
        if (ours && (st.st_mode & S_IWUSR) == 0) {
            ::fchmod(fd.Get(), (st.st_mode | S_IWUSR) & 07777);
        }
        if (ours ? ::ftruncate(fd.Get(), 0) != 0 : ::lseek(fd.Get(), 0, SEEK_END) < 0) {
            return false;
        }
    }
    m_fd = std::move(fd);
    return true;
}

CUniqueFd CJobLogFile::OpenExisting(const std::string& path) {
    CUniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.IsValid() || errno != EACCES) {
        return fd;
    }
    // A read-only log gets its write permission back through a descriptor,
    // never through the path, which could meanwhile name something else.
    CUniqueFd readOnly(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat before {};
    if (!readOnly.IsValid() || ::fstat(readOnly.Get(), &before) != 0 || !S_ISREG(before.st_mode) ||
        ::fchmod(readOnly.Get(), (before.st_mode | S_IWUSR) & 07777) != 0) {
        errno = EACCES;
        return CUniqueFd();
    }
    fd.Reset(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat after {};
    if (fd.IsValid() && (::fstat(fd.Get(), &after) != 0 || after.st_dev != before.st_dev ||
                         after.st_ino != before.st_ino)) {
        fd.Close();
        errno = ESTALE;
    }
    return fd;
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
