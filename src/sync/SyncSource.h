#pragma once

#include <string>

// The printer and box a sync folder mirrors. A state written before it named
// the printer holds only the box; printer and device are then empty.
struct SyncSource {
    std::string box;
    std::string printer; // the address as given to sync
    std::string device;  // the printer's answer to SITE SYSNAME: "NAME :DETAIL"
};
