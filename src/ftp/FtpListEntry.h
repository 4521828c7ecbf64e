#pragma once

#include <cstdint>
#include <string>

// One parsed line of a LIST reply.
struct FtpListEntry {
    int kind = 0;         // 1 directory (a box), 0 file
    int64_t size = 0;     // bytes; 0 for a directory
    int32_t modified = 0; // seconds since 1970 (the listed local time); 0 for a directory
    char name[512] = {};  // as listed, spaces included, NUL-terminated
};

// A line of a LIST reply that could not be read, as a log may show it: its
// 1-based number, its first bytes with control characters as \xNN, and its
// length; raw holds the same first bytes as received, for outputs that
// escape in their own way.
struct FtpListProblem {
    uint32_t lineNumber = 0;
    uint64_t length = 0;
    std::string text;
    std::string raw;
};

inline constexpr int kFtpListKindFile = 0;
inline constexpr int kFtpListKindBox = 1;
