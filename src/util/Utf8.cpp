/*
 * Decodes one multi-byte UTF-8 sequence: the lead byte selects a row of kLeads, and the assembled
 * value is then checked. ASCII bytes match no row and give 0, so EscapeForTerminal handles them
 * beforehand.
 */
#include "util/Utf8.h"

namespace {

struct CUtf8Lead {
    unsigned char first;
    unsigned char last;
    std::size_t length;
    uint32_t payloadMask;
    uint32_t least; // the smallest value this length may carry
};

// C0 and C1 could only start overlong forms, and F5 upwards would exceed U+10FFFF.
constexpr CUtf8Lead kLeads[] = {
    {0xC2, 0xDF, 2, 0x1F, 0x80},
    {0xE0, 0xEF, 3, 0x0F, 0x800},
    {0xF0, 0xF4, 4, 0x07, 0x10000},
};

} // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at, uint32_t* value) {
    if (at >= text.size())
        return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    for (const CUtf8Lead& row : kLeads) {
        if (lead < row.first || lead > row.last)
            continue;
        if (at + row.length > text.size())
            return 0;
        uint32_t code = lead & row.payloadMask;
        for (std::size_t i = 1; i < row.length; ++i) {
            const auto c = static_cast<unsigned char>(text[at + i]);
            if ((c & 0xC0) != 0x80)
                return 0;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            code = (code << 6) | (c & 0x3F);
        }
        if (code < row.least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        if (value != nullptr)
            *value = code;
        return row.length;
    }
    return 0;
}
