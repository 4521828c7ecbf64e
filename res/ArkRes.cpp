/*
 * Answers requests for strings and other resources by ID. Strings are found by binary search in
 * one table; the rest goes by type, with text kinds passed to ArkResTextResource and bitmaps and
 * icons taken from byte vectors, and the caller receives a pointer and a size.
 */
#include "ArkRes.h"

#include <algorithm>
#include <cstring>

#include "ArkResInternal.h"
#include "util/VersionInfo.h"

#ifndef ARKRES_VERSION
#define ARKRES_VERSION "1, 0, 0, 0"
#endif

ARK_VERSION_BLOCK(arkres_version_block, ARKRES_VERSION, "Ark Toolkit language resources (English)");

#define ARKRES_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr unsigned kCursor = 1;
constexpr unsigned kBitmap = 2;
constexpr unsigned kIcon = 3;
constexpr unsigned kMenu = 4;
constexpr unsigned kDialog = 5;
constexpr unsigned kAccelerators = 9;
constexpr unsigned kToolbar = 241;

bool IsTextType(unsigned type) {
    return type == kMenu || type == kDialog || type == kAccelerators || type == kToolbar;
}
} // namespace

ARKRES_EXPORT const char* ArkRes_GetProductVersion(void) {
    return ARKRES_VERSION;
}

ARKRES_EXPORT const char* ArkRes_LoadString(unsigned id) {
    std::size_t count = 0;
    const ArkResText* texts = ArkResTexts(count);
    const ArkResText* end = texts + count;
    // The search needs the table sorted by ascending ID. It stops at the first ID not below the
    // wanted one, so the ID is compared again: with 10 and 20 in the table, asking for 15 lands on
    // 20 and gives null.
    const ArkResText* found = std::lower_bound(
        texts, end, id, [](const ArkResText& entry, unsigned key) { return entry.id < key; });
    return found != end && found->id == id ? found->text : nullptr;
}

ARKRES_EXPORT int ArkRes_FindResource(unsigned id, unsigned type, const void** data,
                                      unsigned long* size) {
    if (type == kCursor)
        return 0; // the program uses the system's cursors
    if (IsTextType(type)) {
        const char* text = ArkResTextResource(id, type);
        if (!text)
            return 0;
        // Either output may be null, so a caller can merely test whether the resource exists.
        if (data)
            *data = text;
        if (size)
            *size = std::strlen(text);
        return 1;
    }
    if (type != kBitmap && type != kIcon)
        return 0;
    const std::vector<uint8_t>& bytes = type == kBitmap ? ArkResBitmap(id) : ArkResIcon(id);
    // An empty vector stands for an ID without such a resource.
    if (bytes.empty())
        return 0;
    if (data)
        *data = bytes.data();
    if (size)
        *size = bytes.size();
    return 1;
}
