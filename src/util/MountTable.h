#pragma once

#include <string>
#include <vector>

// The mount table: which mounted file system holds a path. Paths.cpp asks
// it for a path's root and FileSystem.cpp for a path's drive type.

// One line of /proc/self/mountinfo.
struct MountEntry {
    std::string mountPoint; // unescaped, no trailing '/' except for "/"
    std::string fsType;
    std::string source; // the mount source (device or server:share)
    unsigned major = 0;
    unsigned minor = 0;
};

// Reads /proc/self/mountinfo; false when it cannot be read.
[[nodiscard]] bool ReadMountTable(std::vector<MountEntry>& out);
// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(const std::string& text);
// The entry whose mount point is the longest prefix of the absolute path;
// nullptr when none.
const MountEntry* FindMountFor(const std::vector<MountEntry>& mounts, const std::string& path);
// True when the block device (a disk or one of its partitions) says it is
// removable in /sys/dev/block.
[[nodiscard]] bool IsRemovableBlockDevice(unsigned major, unsigned minor);
