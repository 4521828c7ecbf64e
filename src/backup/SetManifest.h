#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The manifest and the completion record of a backup set (format:
// BackupFormat.h): writing their lines and reading them back.

struct ManifestEntry {
    std::string box;      // device box name
    std::string dataFile; // data file name inside the box's Local-Box
    std::string name;     // device file name
    int64_t listed = 0;   // size in the printer's file list
    int64_t received = 0; // content bytes kept
    std::string sha256;   // 64 lower-case hexadecimal digits
};

// One manifest line, LF included.
std::string FormatManifestLine(const ManifestEntry& entry);
// One manifest line without its LF; false for anything malformed.
[[nodiscard]] bool ParseManifestLine(const std::string& line, ManifestEntry& out);
// The two header lines, LF included.
std::string ManifestHeaderText();

// One line of the left-out list (BackupFormat.h).
struct LeftOutEntry {
    std::string box;
    std::string name;
    int64_t listed = 0;
    std::string reason; // a keyword; kLeftOutEmpty is no warning
};
std::string FormatLeftOutLine(const LeftOutEntry& entry);
[[nodiscard]] bool ParseLeftOutLine(const std::string& line, LeftOutEntry& out);
std::string LeftOutHeaderText();

// What Backup.inf says about the set's completion.
struct SetCompletion {
    bool hasDescriptor = false; // a readable Backup.inf (a regular file, not a link)
    bool complete = false;      // it holds a well-formed completion record
    std::string printer;        // Backup.MFP.Name, the printer the set was made of
    std::string date;
    int64_t files = 0;
    int64_t bytes = 0;
    std::string manifestSha256; // empty when the record names no manifest
    int64_t leftOutWarnings = 0;
    std::string leftOutSha256; // empty when the record names no left-out list
};
// Reads Backup.inf of the open set folder. Never follows a link.
void ReadSetCompletion(int setFd, SetCompletion& out);

// The manifest of a set as read back.
struct ManifestContent {
    bool present = false; // Manifest.txt exists as a regular file
    std::vector<ManifestEntry> entries;
    std::string sha256;  // of the whole file
    std::string problem; // empty when every line is well formed
};
// Reads Manifest.txt of the open set folder. Never follows a link.
void ReadManifest(int setFd, ManifestContent& out);

// The left-out list of a set as read back.
struct LeftOutContent {
    bool present = false;
    std::vector<LeftOutEntry> entries;
    std::string sha256;
    std::string problem; // empty when every line is well formed
};
// Reads LeftOut.txt of the open set folder. Never follows a link.
void ReadLeftOut(int setFd, LeftOutContent& out);
