#pragma once

#include <cstddef>
#include <sys/types.h>

// Owns one POSIX file descriptor; closes it when destroyed.
class CUniqueFd {
public:
    CUniqueFd() = default;
    explicit CUniqueFd(int fd) : m_fd(fd) {}
    ~CUniqueFd();
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(other.Release()) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept;

    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }
    int Release();
    // Closes the descriptor; false with errno when close reported an error.
    bool Close();
    // Closes the current descriptor and takes ownership of fd.
    void Reset(int fd = -1) {
        Close();
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Writes all n bytes, retrying short writes and interruptions. False with
// errno on failure (ENOSPC / EFBIG for a full disk).
[[nodiscard]] bool WriteAll(int fd, const void* data, std::size_t n);
// Writes all n bytes at the offset.
[[nodiscard]] bool WriteAllAt(int fd, const void* data, std::size_t n, off_t offset);
// Reads until n bytes or the end of the file; the count read, -1 with errno.
[[nodiscard]] ssize_t ReadUpTo(int fd, void* data, std::size_t n);
