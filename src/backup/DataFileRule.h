#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup/BackupFileEntry.h"
#include "backup/BackupFormat.h"
#include "util/UniqueFd.h"

// The one rule by which restore, unpack and verify accept or refuse the
// entries of a backup set, and the walk over a set that never follows a
// symbolic link: Local-Box folders and data files are opened with
// O_NOFOLLOW and must be a real folder and a regular file, so nothing
// outside the set folder is ever read.

enum class DataFileVerdict {
    kSound,
    kNotRegular,     // a link, a folder, a FIFO or a device in place of a data file
    kUnreadable,     // could not be opened or read (errno kept by the caller)
    kShortHeader,    // fewer than 128 bytes
    kBadMagic,       // not "TESKARI-ARKLETO\0"
    kBadVersion,     // format version other than 1
    kBadDate,        // the date field does not parse
    kBadNameLength,  // stored name length 0 or above 30
    kBadName,        // stored name with a NUL, '/', '\', a control character, "." or ".."
    kBadSize,        // size field negative or too large to add the header to
    kContentDiffers, // content length is not the size field
};

// A short English reason, for logs and reports.
const char* DataFileVerdictText(DataFileVerdict verdict);

// Checks the fields of a 128-byte header and fills the entry: magic,
// version, date, name length, the stored name (its raw bytes, so an
// embedded NUL is seen) and the size range. Nothing about the content.
DataFileVerdict DecodeDataFileHeader(const uint8_t (&header)[kHeaderSize], BackupFileEntry& entry);

// The whole rule on an open regular file: its header, and a content length
// (the bytes after the header) equal to the header's size. contentBytes
// receives that length when the header could be read.
DataFileVerdict CheckDataFile(int fd, BackupFileEntry& entry, int64_t* contentBytes = nullptr);

// Opens a set folder itself (the path the person gave; a link to it is
// theirs to make).
CUniqueFd OpenSetFolder(const std::string& setFolder);
// Opens a Local-Box folder of an open set folder: never through a link, a
// real folder only. Invalid with errno (ELOOP or ENOTDIR for a link).
CUniqueFd OpenLocalBoxAt(int setFd, const std::string& folderName);
// Opens an entry of an open Local-Box as a data file: never through a link
// and never waiting on a FIFO; it must be a regular file. kSound with the
// descriptor (positioned at 0), else kNotRegular or kUnreadable (err set).
DataFileVerdict OpenDataFileAt(int boxFd, const std::string& name, CUniqueFd& out, int& err);

// A Local-Box folder of a set: a folder name that decodes to a valid box
// name. isFolder is false when that name is held by anything but a real
// folder (a symbolic link above all), which a reader refuses.
struct LocalBoxEntry {
    std::string folderName;
    std::string box;
    bool isFolder = false;
};
// The Local-Box names of the open set folder, sorted by folder name. Other
// entries (Backup.inf, the manifest, stray files and folders) are left out.
std::vector<LocalBoxEntry> ListLocalBoxEntries(int setFd);
// The entries of an open Local-Box that may be data files: everything but
// real sub-folders (which the set format never holds and readers skip),
// sorted by name.
std::vector<std::string> ListDataFileCandidates(int boxFd);
