#pragma once

#include <cstdarg>
#include <string>

// Formats into at most 1024 characters (longer output is cut) and writes
// the text to the debug output: the installed sink, else stderr. Callers
// gate it (the FTP trace only writes while FTP.Trace is on).
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// nullptr restores stderr. The sink may be called from any thread.
using DebugTraceSink = void (*)(const char* text);
void SetDebugTraceSink(DebugTraceSink sink);
// DebugTrace for callers that take their own arguments.
void DebugTraceV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// The formatted text DebugTrace writes; for tests and for callers that
// route the trace elsewhere.
std::string FormatDebugTrace(const char* format, va_list args);
