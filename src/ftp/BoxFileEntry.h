#pragma once

#include <cstdint>

// One file of a box as the session lists it.
struct BoxFileEntry {
    char name[31] = {};     // with its extension, at most 30 characters
    char extension[4] = {}; // 3 characters
    int64_t size = 0;       // 64-bit: documents of 2 GiB and more exist
    int32_t type = -1;      // 0 ".jpg", 1 ".tif", 2 ".pdf"
    int32_t time = 0;       // seconds since 1970 as the printer reported it
};
