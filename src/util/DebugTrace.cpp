/*
 * Formats a trace text, cuts it to the limit and passes it to the installed sink or stderr.
 */
#include "util/DebugTrace.h"

#include <atomic>
#include <cstdio>

#include "util/PrintfFormat.h"

namespace {

constexpr size_t kTraceLimit = 1024;

std::atomic<DebugTraceSink> g_traceSink{nullptr};

} // namespace

std::string FormatDebugTrace(const char* format, va_list args) {
    std::string text = FormatV(format, args);
    // The limit counts bytes, so the cut may fall inside a multi-byte character.
    if (text.size() > kTraceLimit)
        text.resize(kTraceLimit);
    return text;
}

void DebugTraceV(const char* format, va_list args) {
    const std::string text = FormatDebugTrace(format, args);
    // Read once, so a sink removed by another thread meanwhile can't turn the call into one
    // through null.
    if (DebugTraceSink sink = g_traceSink.load()) {
        sink(text.c_str());
        return;
    }
    std::fputs(text.c_str(), stderr);
}

void DebugTrace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    DebugTraceV(format, args);
    va_end(args);
}

void SetDebugTraceSink(DebugTraceSink sink) {
    g_traceSink.store(sink);
}
