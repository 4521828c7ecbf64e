#pragma once

// A version block: what a version resource was. Embedded in a binary file
// as a marker followed by "Key\0Value\0" pairs and a final "\0";
// GetVersionString finds it by scanning the file. Define one per binary
// with ARK_VERSION_BLOCK in exactly one source file of that binary.

// The marker bytes: "\x7f" "ARKVERSIONBLOCK" "\x01".
#define ARK_VERSION_MARKER                                                                         \
    "\x7f"                                                                                         \
    "ARKVERSIONBLOCK"                                                                              \
    "\x01"

// Example:
//   ARK_VERSION_BLOCK(arkres_version, "1, 0, 0, 0", "Ark Toolkit language resources")
#define ARK_VERSION_BLOCK(name, productVersion, fileDescription)                                   \
    extern "C" __attribute__((used, visibility("default"))) const char name[] =                    \
        ARK_VERSION_MARKER "ProductVersion\0" productVersion "\0FileVersion\0" productVersion      \
                           "\0FileDescription\0" fileDescription "\0ProductName\0"                 \
                           "Ark Toolkit\0"

// Parses a version block that starts at data (right after the marker) and
// runs at most size bytes; false when it is not well formed.
#include <cstddef>
#include <string>
bool FindVersionBlockValue(const char* data, std::size_t size, const std::string& key,
                           std::string& out, bool& wellFormed);
