#pragma once

#include <cstdint>
#include <string>

// Disk space of the file system that holds a path. bool results: true =
// success; sizes are bytes unless stated.

struct DiskSpaceInfo {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;      // free for the superuser (f_bfree)
    uint64_t availableBytes = 0; // free for this user (f_bavail)
    int64_t blockSize = 0;       // allocation unit (f_frsize)
};

// Where sizes come from; the default calls statvfs. Tests (a full disk, a
// huge disk) install their own.
class IFreeSpaceSource {
public:
    virtual ~IFreeSpaceSource() = default;
    [[nodiscard]] virtual bool Query(const std::string& path, DiskSpaceInfo& out) = 0;
};
// nullptr restores the default source. The caller keeps ownership.
void SetFreeSpaceSource(IFreeSpaceSource* source);
IFreeSpaceSource& GetFreeSpaceSource();

// Free bytes of the mount holding the path's root that an unprivileged
// user may still write (f_bavail): the blocks the file system keeps back for
// the superuser are not space a backup can count on. False without a root
// (relative or empty path) or when the query fails.
[[nodiscard]] bool GetFreeBytes(const std::string& path, uint64_t& out);
// Total size / 1024, or -1.
[[nodiscard]] int64_t GetDiskSizeKB(const std::string& path);
// Bytes available to the current user on the folder's file system.
[[nodiscard]] bool GetAvailableBytes(const std::string& folder, uint64_t& out);
// percent clamped to 0..100; true when available * percent / 100 > need.
// False when the space cannot be read.
[[nodiscard]] bool HasFreeSpace(const std::string& folder, uint64_t need, int percent);
// Allocation unit of the file system holding root, or -1.
[[nodiscard]] int64_t GetClusterSize(const std::string& root);
// For b > 0: a rounded up to a multiple of b; -1 otherwise.
[[nodiscard]] int64_t CeilToMultiple(int64_t a, int64_t b);
