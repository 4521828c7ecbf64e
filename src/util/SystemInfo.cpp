/*
 * Reads version strings out of program files, and passes commands and trace text to sinks
 * installed by the application. A version lookup maps the file, searches it for the marker and
 * lets FindVersionBlockValue judge the bytes after each hit, going on until one parses as a block.
 * The sinks are process-wide atomic pointers that are not owned, so a command sink must outlive
 * its registration. The system figures are fixed values.
 */
#include "util/SystemInfo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "util/VersionInfo.h"

#ifndef ARK_PRODUCT_VERSION
#define ARK_PRODUCT_VERSION "1, 0, 0, 0"
#endif

namespace {

constexpr int kLinuxOsVersion = 0x107;
constexpr int kFreeResources = 99;
constexpr size_t kTraceLimit = 1024;
// Limits how far after a marker a block may reach; one that has not ended within 4096 bytes is
// rejected.
constexpr size_t kMaxBlockSize = 4096;

std::atomic<ICommandSink*> g_commandSink{nullptr};
std::atomic<DebugTraceSink> g_traceSink{nullptr};

// The marker is kept scrambled here so that this scanner's own program file
// does not carry a false version block.
std::string VersionMarker() {
    static constexpr unsigned char kScrambled[] = {0x25, 0x1b, 0x08, 0x11, 0x0c, 0x1f,
                                                   0x08, 0x09, 0x13, 0x15, 0x14, 0x18,
                                                   0x16, 0x15, 0x19, 0x11, 0x5b};
    std::string marker;
    // XOR with the constant used for scrambling restores each byte.
    for (unsigned char c : kScrambled)
        marker += static_cast<char>(c ^ 0x5A);
    return marker;
}

// Owns a read-only mapping of a whole file.
class CMappedFile {
public:
    explicit CMappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        // Empty files are left out because mmap refuses a length of 0. Whatever fails here, Data()
        // stays null, which is how callers notice. The mapping remains valid after the descriptor
        // is closed.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* data =
                ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                m_data = static_cast<const char*>(data);
                m_size = static_cast<size_t>(st.st_size);
            }
        }
        ::close(fd);
    }
    ~CMappedFile() {
        if (m_data)
            ::munmap(const_cast<char*>(m_data), m_size);
    }
    // A copy would unmap the same range twice.
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;
    const char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    const char* m_data = nullptr;
    size_t m_size = 0;
};

bool BuiltInVersionValue(const std::string& key, std::string& out) {
    if (key == "ProductVersion" || key == "FileVersion")
        out = ARK_PRODUCT_VERSION;
    else if (key == "FileDescription")
        out = "Arkleto";
    else if (key == "ProductName")
        out = "Ark Toolkit";
    else
        out.clear();
    // An unknown key succeeds with an empty text, as it does for a real block.
    return true;
}

} // namespace

// Parses zero-terminated keys and values in turn, up to an empty key. For "A", "1" and the empty
// key, 5 bytes with their zeros, pos goes 2, 4, 5 and the block is well formed with one pair. A
// string that runs past size, a missing end or a block without pairs gives false and leaves out
// untouched.
bool FindVersionBlockValue(const char* data, std::size_t size, const std::string& key,
                           std::string& out, bool& wellFormed) {
    wellFormed = false;
    std::string value;
    bool found = false;
    size_t pos = 0;
    int pairs = 0;
    while (pos < size) {
        const char* keyStart = data + pos;
        const void* keyEnd = std::memchr(keyStart, '\0', size - pos);
        // No zero within the remaining bytes: the string is cut off, so this is no block.
        if (!keyEnd)
            return false;
        const size_t keyLength = static_cast<const char*>(keyEnd) - keyStart;
        pos += keyLength + 1;
        if (keyLength == 0) {
            wellFormed = pairs > 0;
            break;
        }
        if (pos >= size)
            return false;
        const char* valueStart = data + pos;
        const void* valueEnd = std::memchr(valueStart, '\0', size - pos);
        if (!valueEnd)
            return false;
        const size_t valueLength = static_cast<const char*>(valueEnd) - valueStart;
        pos += valueLength + 1;
        ++pairs;
        // The first of duplicate keys wins. The scan goes on after a match, because the value
        // counts only if the whole block proves well formed.
        if (!found && key.size() == keyLength &&
            std::memcmp(keyStart, key.data(), keyLength) == 0) {
            value.assign(valueStart, valueLength);
            found = true;
        }
    }
    if (!wellFormed)
        return false;
    out = found ? value : std::string();
    return true;
}

int GetOsVersion() {
    return kLinuxOsVersion;
}

int GetFreeResourcePercent() {
    return kFreeResources;
}

bool HasEnoughResources() {
    return GetFreeResourcePercent() > 10;
}

bool GetVersionString(const std::string& file, const std::string& key, std::string& out) {
    CMappedFile mapped(file);
    if (!mapped.Data())
        return false;
    const std::string marker = VersionMarker();
    const char* begin = mapped.Data();
    const char* end = begin + mapped.Size();
    const char* at = begin;
    while (at < end) {
        // memmem is vectorised; a byte-wise search of a large program file
        // was a visible share of a backup's start.
        at = static_cast<const char*>(
            ::memmem(at, static_cast<size_t>(end - at), marker.data(), marker.size()));
        if (!at)
            break;
        const char* block = at + marker.size();
        // Near the end of the file the room shrinks to what is mapped, so the parser cannot read
        // beyond it.
        const size_t room = std::min<size_t>(kMaxBlockSize, static_cast<size_t>(end - block));
        bool wellFormed = false;
        std::string value;
        if (FindVersionBlockValue(block, room, key, value, wellFormed)) {
            out = value;
            return true;
        }
        // The marker bytes may occur by chance without a block, so the search resumes one byte
        // further on.
        ++at;
    }
    return false;
}

bool GetOwnVersionString(const std::string& key, std::string& out) {
    if (GetVersionString("/proc/self/exe", key, out))
        return true;
    // Programs without a block of their own answer with the toolkit's.
    return BuiltInVersionValue(key, out);
}

void SetCommandSink(ICommandSink* sink) {
    g_commandSink.store(sink);
}

bool PostCommand(unsigned id) {
    // Loaded once, so the null check and the call use the same sink even if SetCommandSink runs in
    // between.
    ICommandSink* sink = g_commandSink.load();
    return sink && sink->PostCommand(id);
}

bool RouteCommandToApp(unsigned id, unsigned code) {
    ICommandSink* sink = g_commandSink.load();
    return sink && sink->RouteCommand(id, code);
}

std::string FormatDebugTrace(const char* format, va_list args) {
    if (!format)
        return {};
    char buffer[kTraceLimit + 1];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (length < 0)
        return {};
    // vsnprintf returns the length the full text would have had. For 1500 characters the buffer
    // holds 1024 and a zero, so the length is capped at 1024.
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
    // Written with fputs, so percent signs in the finished text are not read as a format again.
    std::fputs(text.c_str(), stderr);
}

void SetDebugTraceSink(DebugTraceSink sink) {
    g_traceSink.store(sink);
}

// Stops at the first of two adjacent zeros and adds both: "A=1" and "B=2" with their zeros and the
// final one stop at offset 7 and give 9. The block must contain such a pair, as there is no other
// limit; two zeros alone give 2.
long EnvBlockLength(const char* block) {
    if (!block)
        return -1;
    const char* p = block;
    while (p[0] != '\0' || p[1] != '\0')
        ++p;
    return static_cast<long>(p - block) + 2;
}
