#pragma once

#include <cstdint>

// One device file as backup and restore pass it around: filled from the
// device listing by a backup, from a data file header by a restore.
struct BackupFileEntry {
    // NUL-terminated, at most 30 characters.
    char name[32] = {};
    // Seconds since 1970-01-01 UTC; 0 when unknown. Held in 64 bits so that
    // header dates after 2038 (two-digit years below 70) read back exactly.
    int64_t time = 0;
    // Bytes.
    int64_t size = 0;
};
