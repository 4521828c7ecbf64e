/*
 * Decides from the type number and the name's stem alone.
 */
#include "ftp/BoxEntryFilter.h"

#include <cstring>
#include <string>
#include <string_view>

#include "util/Names.h"

bool KeepsBoxEntry(const BoxFileEntry& entry) {
    if (entry.type < 0 || entry.type > 2) {
        return false;
    }
    const std::string_view name(entry.name, strnlen(entry.name, sizeof entry.name));
    const std::size_t dot = name.rfind('.');
    // Without a dot, npos keeps the whole name; "a.b.pdf" gives "a.b".
    const std::string stem(name.substr(0, dot));
    int code = 0;
    return CheckFileName(stem.c_str(), code);
}
