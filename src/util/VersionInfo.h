#pragma once

#include <cstddef>
#include <string>

// A version block: what a version resource was. A marker followed by
// "Key\0Value\0" pairs and a final "\0", placed in the ELF section
// "ark_version" of the binary that defines it, so that a program finds its
// own block in memory and a file's block is read from that one section.
// Define one per binary with ARK_VERSION_BLOCK in exactly one source file of
// that binary. arkcore carries the toolkit's own block, which answers for a
// program that defines none.

// The marker bytes: "\x7f" "ARKVERSIONBLOCK" "\x01".
#define ARK_VERSION_MARKER                                                                         \
    "\x7f"                                                                                         \
    "ARKVERSIONBLOCK"                                                                              \
    "\x01"

// A C identifier, so that the linker provides __start_ / __stop_ symbols.
#define ARK_VERSION_SECTION "ark_version"

// Example:
//   ARK_VERSION_BLOCK(arkres_version, "1, 0, 0, 0", "Ark Toolkit language resources")
// name is a declarator and cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ARK_VERSION_BLOCK(name, productVersion, fileDescription)                                   \
    extern "C" __attribute__((used, section(ARK_VERSION_SECTION), visibility("default")))          \
    const char name[] =                                                                            \
        ARK_VERSION_MARKER "ProductVersion\0" productVersion "\0FileVersion\0" productVersion      \
                           "\0FileDescription\0" fileDescription "\0ProductName\0"                 \
                           "Ark Toolkit\0"
// NOLINTEND(bugprone-macro-parentheses)

// Parses a version block that starts at data (right after the marker) and
// runs at most size bytes; false when it is not well formed.
[[nodiscard]] bool FindVersionBlockValue(const char* data, std::size_t size, const std::string& key,
                                         std::string& out, bool& wellFormed);
