#pragma once

#include <cstdint>

// One parsed line of a LIST reply.
struct FtpListEntry {
    int kind = 0;         // 1 directory (a box), 0 file
    int32_t size = 0;     // bytes; 0 for a directory
    int32_t modified = 0; // seconds since 1970 (the listed local time); 0 for a directory
    char name[512] = {};  // as listed, spaces included, NUL-terminated
};

inline constexpr int kFtpListKindFile = 0;
inline constexpr int kFtpListKindBox = 1;
