/*
 * Escapes untrusted text in two ways that share AppendEscape and differ in their tables. The
 * terminal form walks the text by character, using Utf8SequenceLength to tell printable UTF-8 from
 * stray bytes, and falls back to octal. The field form works byte by byte and passes on whatever
 * its table lacks.
 */
#include "util/TerminalText.h"

#include <cstdint>

#include "util/Utf8.h"

namespace {

struct CEscape {
    char byte;
    char letter;
};

// The control characters `ls -b` writes as C escapes.
constexpr CEscape kTerminalEscapes[] = {
    {'\\', '\\'}, {'\a', 'a'}, {'\b', 'b'}, {'\t', 't'},
    {'\n', 'n'},  {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'},
};

// The backslash must be listed: without it a literal backslash followed by 't' would read the same
// as an escaped tab.
constexpr CEscape kFieldEscapes[] = {
    {'\\', '\\'},
    {'\t', 't'},
    {'\n', 'n'},
    {'\r', 'r'},
};

template <std::size_t N> bool AppendEscape(const CEscape (&table)[N], char c, std::string& out) {
    for (const CEscape& e : table) {
        if (e.byte == c) {
            out += '\\';
            out += e.letter;
            return true;
        }
    }
    return false;
}

void AppendOctal(unsigned char c, std::string& out) {
    // Three digits are written even for small values, so a digit that follows in the text is not
    // taken for part of the escape. ESC, 0x1B, gives 0, 3, 3.
    out += '\\';
    out += static_cast<char>('0' + ((c >> 6) & 7));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

} // namespace

std::string EscapeForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            // The table is consulted for printable characters because the backslash is one.
            if (!AppendEscape(kTerminalEscapes, static_cast<char>(c), out))
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) { // C0 and DEL
            if (!AppendEscape(kTerminalEscapes, static_cast<char>(c), out))
                AppendOctal(c, out);
            ++i;
            continue;
        }
        uint32_t value = 0;
        const std::size_t length = Utf8SequenceLength(text, i, &value);
        // U+009B arrives as the bytes C2 9B and leaves as \302\233. An invalid byte is consumed
        // alone, so decoding resumes at the very next byte.
        if (length == 0 || (value >= 0x80 && value <= 0x9F)) {
            // A C1 control (U+009B is a CSI) or a byte of no character:
            // each byte of it in octal.
            const std::size_t bytes = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < bytes; ++k)
                AppendOctal(static_cast<unsigned char>(text[i + k]), out);
            i += bytes;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string EscapeForTabSeparated(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (!AppendEscape(kFieldEscapes, c, out))
            out += c;
    }
    return out;
}
