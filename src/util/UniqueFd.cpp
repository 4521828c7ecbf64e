/*
 * Keeps one descriptor per object and gives it up through Release, which leaves -1 behind, so a
 * moved-from or closed object closes nothing later. The read and write helpers take a bare
 * descriptor and do not own it. They loop until the whole count is done, because one system call
 * may transfer less than it was asked for.
 */
#include "util/UniqueFd.h"

#include <cerrno>
#include <unistd.h>

CUniqueFd::~CUniqueFd() {
    Close();
}

CUniqueFd& CUniqueFd::operator=(CUniqueFd&& other) noexcept {
    // Without this test a self-move would close the very descriptor it should keep.
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int CUniqueFd::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool CUniqueFd::Close() {
    if (m_fd < 0) {
        return true;
    }
    // The member is emptied before the close, so even a failed close is not tried again by the
    // destructor.
    const int fd = Release();
    // A close interrupted by a signal has still released the descriptor on
    // Linux; retrying could close someone else's.
    return ::close(fd) == 0 || errno == EINTR;
}

bool WriteAll(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        const ssize_t written = ::write(fd, p, n);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // No progress without an error would loop forever, so it is reported as a full disk.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        p += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool WriteAllAt(int fd, const void* data, std::size_t n, off_t offset) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        // pwrite leaves the descriptor's own file position alone, so the offset is advanced by
        // hand below.
        const ssize_t written = ::pwrite(fd, p, n, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        p += written;
        offset += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

ssize_t ReadUpTo(int fd, void* data, std::size_t n) {
    auto* p = static_cast<unsigned char*>(data);
    std::size_t total = 0;
    while (total < n) {
        const ssize_t got = ::read(fd, p + total, n - total);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // End of file is no error: with 10 bytes left and n of 16 the result is 10.
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(total);
}
