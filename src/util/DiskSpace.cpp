/*
 * Answers questions about disk space through a replaceable source, with statvfs as the default.
 * GetFreeBytes and GetDiskSizeKB ask about the root folder of the path, while the other queries
 * pass the given folder on unchanged. Failures come back as false or -1.
 */
#include "util/DiskSpace.h"

#include <sys/statvfs.h>

#include <algorithm>

#include "util/Paths.h"

namespace {

class CStatvfsSource : public IFreeSpaceSource {
public:
    bool Query(const std::string& path, DiskSpaceInfo& out) override {
        struct statvfs st {};
        if (path.empty() || ::statvfs(path.c_str(), &st) != 0)
            return false;
        // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is zero.
        const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
        out.totalBytes = static_cast<uint64_t>(st.f_blocks) * unit;
        out.freeBytes = static_cast<uint64_t>(st.f_bfree) * unit;
        // Unlike f_bfree, f_bavail leaves out the blocks reserved for privileged users, so callers
        // get this figure as free space.
        out.availableBytes = static_cast<uint64_t>(st.f_bavail) * unit;
        out.blockSize = static_cast<int64_t>(unit);
        return true;
    }
};

CStatvfsSource g_defaultSource;
// Not owned: an installed source must outlive its use, and null selects the default.
IFreeSpaceSource* g_source = nullptr;

bool QueryRoot(const std::string& path, DiskSpaceInfo& info) {
    std::string root;
    if (!GetRootFolder(path, root))
        return false;
    return GetFreeSpaceSource().Query(root, info);
}

} // namespace

void SetFreeSpaceSource(IFreeSpaceSource* source) {
    g_source = source;
}

IFreeSpaceSource& GetFreeSpaceSource() {
    return g_source ? *g_source : g_defaultSource;
}

bool GetFreeBytes(const std::string& path, uint64_t& out) {
    DiskSpaceInfo info;
    if (!QueryRoot(path, info))
        return false;
    out = info.availableBytes;
    return true;
}

int64_t GetDiskSizeKB(const std::string& path) {
    DiskSpaceInfo info;
    if (!QueryRoot(path, info))
        return -1;
    return static_cast<int64_t>(info.totalBytes / 1024);
}

bool GetAvailableBytes(const std::string& folder, uint64_t& out) {
    DiskSpaceInfo info;
    if (!GetFreeSpaceSource().Query(folder, info))
        return false;
    out = info.availableBytes;
    return true;
}

bool HasFreeSpace(const std::string& folder, uint64_t need, int percent) {
    uint64_t available = 0;
    if (!GetAvailableBytes(folder, available))
        return false;
    const unsigned clamped = static_cast<unsigned>(std::clamp(percent, 0, 100));
    // 128-bit product: a huge disk times 100 must not wrap.
    const unsigned __int128 usable = static_cast<unsigned __int128>(available) * clamped / 100;
    // The comparison is strict. With 1000 bytes available and 90 percent, usable is 900, so a need
    // of 899 fits and 900 does not. At 0 percent nothing fits, not even a need of 0.
    return usable > need;
}

int64_t GetClusterSize(const std::string& root) {
    DiskSpaceInfo info;
    if (!GetFreeSpaceSource().Query(root, info) || info.blockSize <= 0)
        return -1;
    return info.blockSize;
}

int64_t CeilToMultiple(int64_t a, int64_t b) {
    if (b <= 0)
        return -1;
    // Adds one step only for a positive remainder: 10 and 4 give 12, 8 and 4 stay 8. For -5 and 4
    // the division already rounds up towards zero, giving -4.
    return b * (a / b + (a % b > 0 ? 1 : 0));
}
