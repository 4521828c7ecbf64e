#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "ftp/FtpReplyTables.h"

// What the sources of CFtpClient share: the clock of its time-outs, the
// reply-row lookup and the command formatting. Not for use outside them.
namespace ftp_detail {

// Every limit here is whole seconds, and a transfer reads the clock twice
// per block: the coarse clock (a few ms steps) is precise enough and far
// cheaper to read.
inline uint32_t TickMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

// A negative limit means the time-out was never set: wait without end.
[[nodiscard]] inline bool LimitPassed(uint32_t start, int limitSeconds) {
    if (limitSeconds < 0)
        return false;
    return TickMs() - start > static_cast<uint32_t>(limitSeconds) * 1000u;
}

// The part of a limit still left, in ms; -1 when no limit was set (the
// socket's own time-out then bounds each wait).
[[nodiscard]] inline int RemainingMs(uint32_t start, int limitSeconds) {
    if (limitSeconds < 0)
        return -1;
    const uint32_t elapsed = TickMs() - start;
    const uint32_t limit = static_cast<uint32_t>(limitSeconds) * 1000u;
    return elapsed >= limit ? 0 : static_cast<int>(limit - elapsed);
}

// The row that applies to a reply: the reply's own row (chosen by detail
// where the table distinguishes details), else the table's catch-all.
const ftp_tables::ReplyRow& LookupRow(std::span<const ftp_tables::ReplyRow> rows, int reply,
                                      const std::string& text);

// The command line of format with its %s replaced by argument ("" for null).
std::string Format(const char* format, const char* argument);

} // namespace ftp_detail
