#pragma once

#include <algorithm>
#include <cstdint>

// How far a download may run past the size the printer listed before it is
// stopped: 1 MiB or an eighth of the listed size, whichever is larger. A
// printer that sends more than that no longer describes its own files, and
// without a bound it could fill the disk. The bytes up to the bound are kept
// by a backup and the file counts as differing from the listing.
inline constexpr int64_t kTransferOverrunMin = 1 << 20;

[[nodiscard]] constexpr int64_t TransferLimit(int64_t listedSize) {
    const int64_t listed = std::max<int64_t>(listedSize, 0);
    return listed + std::max<int64_t>(kTransferOverrunMin, listed / 8);
}
