/*
 * Translates errno values into cause numbers with a linear scan of one table, and builds the
 * failure texts on top of that. The disk-full test goes through the same table, so the chosen
 * message and the number in brackets cannot disagree.
 */
#include "util/FileErrorCause.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/MessageReport.h"

namespace {

constexpr int kCauseDiskFull = 13;

struct ErrnoCause {
    int err;
    int cause;
};

constexpr ErrnoCause kCauses[] = {
    {0, 0},
    {ENOENT, 2},
    {ENOTDIR, 3},
    {ENAMETOOLONG, 3},
    {EINVAL, 3},
    {ELOOP, 3},
    {EMFILE, 4},
    {ENFILE, 4},
    {EACCES, 5},
    {EPERM, 5},
    {EROFS, 5},
    {EISDIR, 5},
    {EBADF, 6},
    {EBUSY, 7},
    {EMLINK, 8},
    {ESPIPE, 9},
    {EIO, 10},
    {ETXTBSY, 11},
    {EAGAIN, 12},
    {ENOSPC, kCauseDiskFull},
    {EFBIG, kCauseDiskFull},
    {EDQUOT, kCauseDiskFull},
};

} // namespace

int FileErrorCause(int err) {
    for (const ErrnoCause& entry : kCauses) {
        if (entry.err == err) {
            return entry.cause;
        }
    }
    // An errno without a row in the table gets the generic cause; success is not mixed up with it,
    // because 0 has its own row.
    return 1;
}

bool IsDiskFullError(int err) {
    return err != 0 && FileErrorCause(err) == kCauseDiskFull;
}

std::string FileErrorText(unsigned stringId, int err) {
    // Whatever the step, a full disk or quota is said as such: the person
    // must free space, not look for a broken file.
    const std::string text = LoadText(IsDiskFullError(err) ? kMsgDiskFull : stringId);
    char cause[32];
    // ENOSPC, for example, appends " [ 13 ]" to the text.
    std::snprintf(cause, sizeof cause, " [ %d ]", FileErrorCause(err));
    return text + cause;
}

std::string FileErrorReason(int err) {
    std::string text;
    // If the message text cannot be loaded, control falls through to strerror, so a reason is
    // still returned.
    if (IsDiskFullError(err) && TryLoadText(kMsgDiskFull, text)) {
        return text;
    }
    return std::strerror(err);
}
