#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "util/MountTable.h"

// File and folder queries. bool results: true = success; counts are int
// with -1 for failure. Nothing throws.

// True when the path (with a trailing '/') exists and is a directory.
[[nodiscard]] bool IsFolder(const std::string& path);
// True when the path exists and is not a directory.
[[nodiscard]] bool IsFile(const std::string& path);
// True when the folder exists or every missing folder of the absolute path
// was created, from the root down. Relative paths and paths of 2
// characters or fewer (other than an existing folder) fail.
[[nodiscard]] bool CreateFolderPath(const std::string& path);
// Size of an existing readable file, 32-bit; false otherwise (also when
// the size does not fit).
[[nodiscard]] bool GetFileLength(const std::string& path, uint32_t& out);
// Read-only = no write permission bit for anyone (the file's own mode).
// False when the file does not exist.
[[nodiscard]] bool IsReadOnly(const std::string& path, bool& out);
// on: removes every write bit; off: adds the owner's write bit.
bool SetReadOnly(const std::string& path, bool on);
// The file's modification time stands in for the creation time.
[[nodiscard]] bool GetCreationTime(const std::string& path, int64_t& out);
[[nodiscard]] bool SetCreationTime(const std::string& path, int64_t t);
// -1 when folder is not an existing folder; otherwise empties the list,
// matches pattern (fnmatch; "*.*" or null means every name) and appends
// JoinPath(folder, name) of every entry that is not a directory; returns
// the count.
[[nodiscard]] int ListFiles(const std::string& folder, const char* pattern,
                            std::vector<std::string>& out);
// Like ListFiles but appends the bare names of directories, without "."
// and "..".
[[nodiscard]] int ListSubfolders(const std::string& folder, const char* pattern,
                                 std::vector<std::string>& out);
// A shortcut here is a symbolic link or a freedesktop .desktop file of
// Type=Link (its URL=file://... or URL=/...). The target path; false when
// path is neither or the target is empty.
[[nodiscard]] bool ResolveShortcut(const std::string& path, std::string& out);

// Drive types, with the values callers compare against.
inline constexpr int kDriveUnknown = 0;
inline constexpr int kDriveNoRootDir = 1;
inline constexpr int kDriveRemovable = 2;
inline constexpr int kDriveFixed = 3;
inline constexpr int kDriveRemote = 4;
inline constexpr int kDriveCdRom = 5;
inline constexpr int kDriveRamDisk = 6;
inline constexpr int kDriveMissingNetworkPath = 255;

// The type of a file-system type name: network -> 4, iso9660/udf -> 5,
// tmpfs/ramfs -> 6, removable device -> 2, otherwise 3.
[[nodiscard]] int DriveTypeFromFsType(const std::string& fsType, bool removableDevice);
[[nodiscard]] bool IsNetworkFsType(const std::string& fsType);

// Where drive types come from; the default reads /proc/self/mountinfo and
// /sys/dev/block/<major>:<minor>/removable. Tests install their own.
class IDriveTypeSource {
public:
    virtual ~IDriveTypeSource() = default;
    // The drive type of the mount that holds the absolute path.
    [[nodiscard]] virtual int DriveTypeOf(const std::string& path) = 0;
};
// nullptr restores the default source. The caller keeps ownership.
void SetDriveTypeSource(IDriveTypeSource* source);
IDriveTypeSource& GetDriveTypeSource();

// 0 for an empty path or one without a root (relative); otherwise resolves
// a shortcut first, then the drive type of its mount; 255 when the path
// lies on a network file system and cannot be reached (missing, stale).
[[nodiscard]] int GetPathDriveType(const std::string& path);

// Makes the folder (0700, its parent must exist) when it is missing and
// checks that it is a real folder (not a link) owned by uid; a wider mode
// is narrowed to 0700. False when it cannot be made so: a folder of that
// name in a shared place that someone else made is never used.
[[nodiscard]] bool EnsurePrivateFolder(const std::string& path, unsigned uid);
// The per-user folder in a temporary folder: tempBase + "arkleto-<uid>/".
std::string UserTempFolderPath(const std::string& tempBase, unsigned uid);
// UserTempFolderPath of the system temporary folder and the effective user,
// made private with EnsurePrivateFolder; "" when that fails.
std::string GetUserTempFolder();

// Creates the folder with CreateFolderPath, then an empty file named
// "U%07d.tmp" with the first counter 0..999998 not yet taken; its path in
// out. The caller deletes the file.
[[nodiscard]] bool MakeProbeFile(const std::string& folder, std::string& out);
