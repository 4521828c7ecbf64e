// Names from a printer on a terminal and in tab-separated output.

#include <gtest/gtest.h>

#include <string>

#include "util/TerminalText.h"

namespace {

// The texts are std::string and not pointers because some hold a NUL byte; what only labels the
// failure output.
struct EscapeCase {
    const char* what;
    std::string in;
    std::string terminal;
    std::string field;
};

TEST(TerminalText, EscapesWhatCouldSteerATerminalOrBreakAField) {
    // For a terminal, control bytes and bytes that are not valid UTF-8 become escapes, with three
    // octal digits where there is no short form. For a field only tab, line ends and backslash
    // change. Doubling the backslash keeps a typed backslash and t apart from a real tab. C2 9B is
    // well-formed UTF-8 but encodes the control U+009B, so it is escaped as well.
    const EscapeCase cases[] = {
        {"plain", "scan 01.pdf", "scan 01.pdf", "scan 01.pdf"},
        {"clear screen", "a\x1b[2Jb.pdf", "a\\033[2Jb.pdf", "a\x1b[2Jb.pdf"},
        {"tab", "a\tb.pdf", "a\\tb.pdf", "a\\tb.pdf"},
        {"line ends", "a\r\nb", "a\\r\\nb", "a\\r\\nb"},
        {"backslash", "a\\tb", "a\\\\tb", "a\\\\tb"},
        {"bell, backspace, DEL", "\a\b\x7f", "\\a\\b\\177", "\a\b\x7f"},
        {"NUL", std::string("a\0b", 3), "a\\000b", std::string("a\0b", 3)},
        {"UTF-8 stays", "Gr\xc3\xbc\xc3\x9f \xe6\x96\x87.pdf",
         "Gr\xc3\xbc\xc3\x9f \xe6\x96\x87.pdf", "Gr\xc3\xbc\xc3\x9f \xe6\x96\x87.pdf"},
        {"C1 CSI as UTF-8",
         "a\xc2\x9b"
         "2Jb",
         "a\\302\\2332Jb",
         "a\xc2\x9b"
         "2Jb"},
        {"a stray byte",
         "a\x9b"
         "2J",
         "a\\2332J",
         "a\x9b"
         "2J"},
        {"a cut sequence", "a\xe6\x96", "a\\346\\226", "a\xe6\x96"},
        {"an overlong slash", "\xc0\xaf", "\\300\\257", "\xc0\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\355\\240\\200", "\xed\xa0\x80"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EscapeForTerminal(c.in), c.terminal);
        EXPECT_EQ(EscapeForTabSeparated(c.in), c.field);
    }
}

// What a terminal shows holds no control byte, whatever the name held.
TEST(TerminalText, NoByteValueReachesTheTerminalAsAControl) {
    std::string all;
    // In rising order no lead byte is followed by a continuation byte, so nothing from 0x80 up
    // forms a valid character and the whole output must be ASCII.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string shown = EscapeForTerminal(all);
    for (const char c : shown) {
        // Where char is signed, bytes from 0x80 up would be negative and the range test would
        // judge them wrongly.
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 && u != 0x7f && u < 0x80) << static_cast<int>(u);
    }
}

} // namespace
