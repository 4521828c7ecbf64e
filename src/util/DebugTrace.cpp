#include "util/DebugTrace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

constexpr size_t kTraceLimit = 1024;

std::atomic<DebugTraceSink> g_traceSink{nullptr};

} // namespace

std::string FormatDebugTrace(const char* format, va_list args) {
    if (!format)
        return {};
    char buffer[kTraceLimit + 1];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (length < 0)
        return {};
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(length), kTraceLimit));
}

void DebugTrace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatDebugTrace(format, args);
    va_end(args);
    if (DebugTraceSink sink = g_traceSink.load()) {
        sink(text.c_str());
        return;
    }
    std::fputs(text.c_str(), stderr);
}

void SetDebugTraceSink(DebugTraceSink sink) {
    g_traceSink.store(sink);
}
