#include "util/VersionReader.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "util/UniqueFd.h"
#include "util/VersionInfo.h"

// The bounds of the running program's version section, provided by the
// linker when the program has one. Hidden, so that a program without one
// never meets a shared library's section instead.
extern "C" {
// The linker names them so; a reserved name is the only way to reach them.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern const char __start_ark_version[] __attribute__((weak, visibility("hidden")));
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern const char __stop_ark_version[] __attribute__((weak, visibility("hidden")));
}

#ifndef ARK_PRODUCT_VERSION
#define ARK_PRODUCT_VERSION "1, 0, 0, 0"
#endif

namespace {

constexpr size_t kMaxBlockSize = 4096;

constexpr char kMarker[] = ARK_VERSION_MARKER;
constexpr size_t kMarkerSize = sizeof kMarker - 1;
// The version section of a binary is a few hundred bytes; anything larger
// is not ours.
constexpr size_t kMaxSectionSize = 64 * 1024;
constexpr size_t kMaxSectionCount = 4096;
constexpr size_t kMaxNamesSize = 1024 * 1024;

// What the toolkit's programs answer when they carry no block of their own.
struct BuiltInValue {
    const char* key;
    const char* value;
};
constexpr BuiltInValue kBuiltInValues[] = {
    {"ProductVersion", ARK_PRODUCT_VERSION},
    {"FileVersion", ARK_PRODUCT_VERSION},
    {"FileDescription", "Arkleto"},
    {"ProductName", "Ark Toolkit"},
};

bool BuiltInVersionValue(const std::string& key, std::string& out) {
    out.clear();
    for (const BuiltInValue& entry : kBuiltInValues) {
        if (key == entry.key)
            out = entry.value;
    }
    return true;
}

// The first well-formed block in [begin, end) that answers the key.
bool FindInBlocks(const char* begin, const char* end, const std::string& key, std::string& out) {
    const char* at = begin;
    while (at < end) {
        at = static_cast<const char*>(
            ::memmem(at, static_cast<size_t>(end - at), kMarker, kMarkerSize));
        if (!at)
            return false;
        const char* block = at + kMarkerSize;
        const size_t room = std::min<size_t>(kMaxBlockSize, static_cast<size_t>(end - block));
        bool wellFormed = false;
        std::string value;
        if (FindVersionBlockValue(block, room, key, value, wellFormed)) {
            out = value;
            return true;
        }
        ++at;
    }
    return false;
}

bool PreadAll(int fd, void* data, size_t n, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// The bytes of the named section of an ELF file of one class. 1 found, 0
// the file has no such section, -1 the file is not a well-formed ELF file.
template <typename Ehdr, typename Shdr>
int ReadElfSection(int fd, const char* name, std::string& out) {
    Ehdr header{};
    if (!PreadAll(fd, &header, sizeof header, 0) || header.e_shentsize != sizeof(Shdr) ||
        header.e_shnum == 0 || header.e_shnum > kMaxSectionCount ||
        header.e_shstrndx >= header.e_shnum)
        return -1;
    std::vector<Shdr> sections(header.e_shnum);
    if (!PreadAll(fd, sections.data(), sections.size() * sizeof(Shdr), header.e_shoff))
        return -1;
    const Shdr& namesSection = sections[header.e_shstrndx];
    if (namesSection.sh_size == 0 || namesSection.sh_size > kMaxNamesSize)
        return -1;
    std::string names(static_cast<size_t>(namesSection.sh_size), '\0');
    if (!PreadAll(fd, names.data(), names.size(), namesSection.sh_offset))
        return -1;
    names.push_back('\0'); // a table cut short still ends
    for (const Shdr& section : sections) {
        if (section.sh_name >= names.size() - 1 ||
            std::strcmp(names.c_str() + section.sh_name, name) != 0)
            continue;
        if (section.sh_type == SHT_NOBITS || section.sh_size > kMaxSectionSize)
            return -1;
        out.assign(static_cast<size_t>(section.sh_size), '\0');
        return PreadAll(fd, out.data(), out.size(), section.sh_offset) ? 1 : -1;
    }
    return 0;
}

constexpr unsigned char kHostElfData =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// 1 and the section's bytes for an ELF file, 0 for a file of another kind,
// -1 for an ELF file without a readable version section.
int ReadVersionSection(int fd, std::string& out) {
    unsigned char ident[EI_NIDENT] = {};
    if (!PreadAll(fd, ident, sizeof ident, 0) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return 0;
    if (ident[EI_DATA] != kHostElfData)
        return -1;
    int found = -1;
    if (ident[EI_CLASS] == ELFCLASS64)
        found = ReadElfSection<Elf64_Ehdr, Elf64_Shdr>(fd, ARK_VERSION_SECTION, out);
    else if (ident[EI_CLASS] == ELFCLASS32)
        found = ReadElfSection<Elf32_Ehdr, Elf32_Shdr>(fd, ARK_VERSION_SECTION, out);
    return found == 1 ? 1 : -1;
}

// Another kind of file (a test's, a data file) is searched whole.
bool FindInWholeFile(int fd, const std::string& key, std::string& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return false;
    const size_t size = static_cast<size_t>(st.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
        return false;
    const char* begin = static_cast<const char*>(data);
    const bool found = FindInBlocks(begin, begin + size, key, out);
    ::munmap(data, size);
    return found;
}

} // namespace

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

bool GetVersionString(const std::string& file, const std::string& key, std::string& out) {
    const CUniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsValid())
        return false;
    std::string section;
    switch (ReadVersionSection(fd.Get(), section)) {
    case 1:
        return FindInBlocks(section.data(), section.data() + section.size(), key, out);
    case 0:
        return FindInWholeFile(fd.Get(), key, out);
    default:
        return false;
    }
}

bool GetOwnVersionString(const std::string& key, std::string& out) {
    // The running program's own section, mapped with it: no file is read.
    const char* begin = __start_ark_version;
    const char* end = __stop_ark_version;
    if (begin && end && begin < end && FindInBlocks(begin, end, key, out))
        return true;
    // Programs without a block of their own answer with the toolkit's.
    return BuiltInVersionValue(key, out);
}

std::string DottedVersion(const std::string& resourceForm) {
    std::string dotted;
    int numbers = 0;
    std::size_t i = 0;
    while (i < resourceForm.size() && numbers < 3) {
        std::size_t end = i;
        while (end < resourceForm.size() && resourceForm[end] >= '0' && resourceForm[end] <= '9') {
            ++end;
        }
        if (end == i) {
            return resourceForm;
        }
        dotted += (numbers > 0 ? "." : "") + resourceForm.substr(i, end - i);
        ++numbers;
        i = end;
        while (i < resourceForm.size() && (resourceForm[i] == ',' || resourceForm[i] == ' ')) {
            ++i;
        }
    }
    return numbers == 3 ? dotted : resourceForm;
}
