#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// A few facts about the running system, version strings and command
// routing. bool results: true = success.

// The platform class start-up checks; on Linux always a supported value
// with bit 0x100 (0x107).
inline constexpr int kOsSupportedBit = 0x100;
int GetOsVersion();
// 99: the free-resource measure does not exist here.
int GetFreeResourcePercent();
// GetFreeResourcePercent() above 10.
bool HasEnoughResources();

// The string key (for example "ProductVersion", "FileDescription") of the
// file's version block (see util/VersionInfo.h): read from the version
// section of an ELF file, searched for in a file of another kind. False
// when the file has no version block; a key missing from it gives "" and
// still succeeds.
bool GetVersionString(const std::string& file, const std::string& key, std::string& out);
// The same for the running program, from its version section in memory
// (no file is read); when the program carries no block, the built-in
// values of arkcore answer.
bool GetOwnVersionString(const std::string& key, std::string& out);

// Command routing into the application. The application installs a sink
// at start-up; without one PostCommand and RouteCommandToApp do nothing and
// return false.
class ICommandSink {
public:
    virtual ~ICommandSink() = default;
    // Queue the command for the user-interface thread.
    virtual bool PostCommand(unsigned id) = 0;
    // Offer the command to the application's routing at once.
    virtual bool RouteCommand(unsigned id, unsigned code) = 0;
};
void SetCommandSink(ICommandSink* sink);
bool PostCommand(unsigned id);
bool RouteCommandToApp(unsigned id, unsigned code);

// Formats into at most 1024 characters (longer output is cut) and writes
// the text to the debug output: the installed sink, else stderr. Callers
// gate it (the FTP trace only writes while FTP.Trace is on).
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// nullptr restores stderr. The sink may be called from any thread.
using DebugTraceSink = void (*)(const char* text);
void SetDebugTraceSink(DebugTraceSink sink);
// The formatted text DebugTrace writes; for tests and for callers that
// route the trace elsewhere.
std::string FormatDebugTrace(const char* format, va_list args);

// Bytes of a block of zero-terminated strings ended by an empty string,
// both final zeros included; -1 for null.
long EnvBlockLength(const char* block);
