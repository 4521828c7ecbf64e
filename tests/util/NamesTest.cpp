/*
 * Pins down the name rules of the util library: which file and box names are accepted and with
 * which code they are refused, how names are escaped, trimmed and turned into hex folder names and
 * back, and how a box login is filled. Most tests walk a table of inputs and expected results, so
 * a new rule usually means a new row. The hex tests belong together: encoding drops a leading
 * zero, decoding reads pairs, and IsHexEncodable separates the names that survive both. The login
 * test alone needs the language resources loaded, because it compares message text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "TestSupport.h"
#include "util/BoxLogin.h"
#include "util/MessageReport.h"
#include "util/Names.h"

namespace {

// A code of 0 means the name is accepted; the tests derive the expected return value from it. The
// name is a plain pointer so that a row can hold null.
struct CheckCase {
    const char* name;
    int code;
};

TEST(CheckFileName, Codes) {
    // The two strings sit on either side of the length limit: 26 characters pass and 27 give 112.
    // They must outlive the table, which keeps only their c_str() pointers.
    const std::string longest(26, 'a');
    const std::string tooLong(27, 'a');
    const CheckCase cases[] = {
        {nullptr, 111},  {"", 111},     {longest.c_str(), 0}, {tooLong.c_str(), 112}, {"a:b", 113},
        {"a,b", 113},    {"a\\b", 113}, {"caf\xc3\xa9", 127}, {"LPT1", 128},          {"lpt1", 128},
        {"Clock$", 128}, {"LPT10", 0},  {"CONSOLE", 0},       {"report 2024", 0},
    };
    for (const auto& c : cases) {
        // Starting from -1, which no row expects, shows that the check writes the code on success
        // too and not only on failure.
        int code = -1;
        EXPECT_EQ(CheckFileName(c.name, code), c.code == 0) << (c.name ? c.name : "(null)");
        EXPECT_EQ(code, c.code) << (c.name ? c.name : "(null)");
    }
}

// One rule for every name that becomes a local file name or a device file
// name in a command.
TEST(IsPlainFileName, RefusesWhatCouldLeaveTheFolderOrBreakACommand) {
    // The row with an embedded NUL passes its length of 3; built from the bare literal it would
    // end after "a" and be an acceptable name. The bytes 0x1f and 0x7f are the last control
    // character before the blank and DEL.
    const std::pair<std::string, bool> cases[] = {
        {"a.tif", true},
        {"report 2024.pdf", true},
        {"caf\xc3\xa9.jpg", true},
        {"...", true},
        {".hidden", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"a\nb", false},
        {"a\rb", false},
        {"a\tb", false},
        {"a\x1f", false},
        {"a\x7f", false},
    };
    for (const auto& [name, plain] : cases) {
        EXPECT_EQ(IsPlainFileName(name), plain) << testing::PrintToString(name);
    }
}

TEST(CheckFileName, FirstFailureWins) {
    int code = 0;
    // The name is 31 characters long and ends in a colon, so it breaks two rules. Code 112 shows
    // that the length is tested before the characters.
    const std::string longWithColon = std::string(30, 'a') + ":";
    EXPECT_FALSE(CheckFileName(longWithColon.c_str(), code));
    EXPECT_EQ(code, 112);
    EXPECT_FALSE(CheckFileName("\xc3\xa9:", code)); // forbidden character before double-byte
    EXPECT_EQ(code, 113);
}

TEST(CheckBoxName, Codes) {
    // Eight characters are the longest box name and nine give 109. Lower case shares code 110 with
    // the forbidden punctuation, while a blank and an underscore pass.
    const CheckCase cases[] = {
        {nullptr, 108},   {"", 108},     {"ABCDEFGH", 0}, {"ABCDEFGHI", 109},
        {"ABCdEFG", 110}, {"AB.C", 110}, {"A+B", 110},    {"A=B", 110},
        {"A;B", 110},     {"PUBLIC", 0}, {"BOX_01", 0},   {"A B", 0},
    };
    for (const auto& c : cases) {
        int code = -1;
        EXPECT_EQ(CheckBoxName(c.name, code), c.code == 0) << (c.name ? c.name : "(null)");
        EXPECT_EQ(code, c.code) << (c.name ? c.name : "(null)");
    }
}

TEST(Names, ForbiddenCharacterPositions) {
    // Positions count from 0 and the literal holds four characters, a, b, backslash and c, so the
    // backslash is at 2.
    EXPECT_EQ(FindForbiddenChar("ab\\c", false), 2);
    EXPECT_EQ(FindForbiddenChar("ab\\c", true), -1); // backslash allowed in path mode
    EXPECT_EQ(FindForbiddenChar("a,b", true), 1);
    EXPECT_EQ(FindForbiddenChar("plain", false), -1);
    EXPECT_EQ(FindBadBoxChar("AB.c"), 2);  // the set before lower case
    // The lower-case c stands at 2 and the dot at 3, yet 3 is expected: lower case counts only
    // when no character of the set occurs anywhere in the name.
    EXPECT_EQ(FindBadBoxChar("ABc.D"), 3); // a set character wins over an earlier letter
    EXPECT_EQ(FindBadBoxChar("ABcD"), 2);
    EXPECT_EQ(FindBadBoxChar("ABCD"), -1);
}

TEST(Names, EscapeUserName) {
    EXPECT_EQ(EscapeUserName("dom:user"), "dom%3Auser");
    EXPECT_EQ(EscapeUserName("a\\b/c;d,e*f?g<h>i\"j|k"),
              "a%5Cb%2Fc%3Bd%2Ce%2Af%3Fg%3Ch%3Ei%22j%7Ck");
    EXPECT_EQ(EscapeUserName("plain.user"), "plain.user");
}

TEST(Names, TrimsTakeOffOnlyTheirBlankSet) {
    struct Case {
        const char* text;
        std::string_view blanks;
        const char* both;
        const char* trailing;
    };
    // The second and third rows differ in the blank set: kWhiteSpace leaves vertical tab and form
    // feed in place, kWideWhiteSpace takes them off. Blanks inside the text stay, as in "name x".
    const Case cases[] = {
        {" \t name x\r\n", kWhiteSpace, "name x", " \t name x"},
        {"\vname\f", kWhiteSpace, "\vname\f", "\vname\f"},
        {"\vname \f", kWideWhiteSpace, "name", "\vname"},
        {" \t\r\n", kWhiteSpace, "", ""},
        {"", kWideWhiteSpace, "", ""},
        {"--a-b--", "-", "a-b", "--a-b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimWhiteSpace(c.text, c.blanks), c.both) << c.text;
        EXPECT_EQ(TrimWhiteSpaceView(c.text, c.blanks), c.both) << c.text;
        EXPECT_EQ(TrimTrailingWhiteSpace(c.text, c.blanks), c.trailing) << c.text;
    }
    // The view stays inside the text it trims.
    const std::string_view text = "  abc ";
    // Equal pointers prove that nothing is copied: the result starts two characters into the
    // caller's text. Such a view is therefore valid only as long as that text.
    EXPECT_EQ(TrimWhiteSpaceView(text).data(), text.data() + 2);
}

TEST(Names, AccountNameIsUsable) {
    std::string name;
    ASSERT_TRUE(GetAccountName(name));
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(IsReservedDeviceName(name));
}

TEST(HexName, Encode) {
    EXPECT_EQ(HexEncodeName("ABC"), "414243");
    EXPECT_EQ(HexEncodeName(std::string("\x0a\x41", 2)), "a41"); // below 16: one digit
    EXPECT_EQ(HexEncodeName("\xff"), "ff");
    std::string out = "kept";
    // A failing call must leave the output alone, so the earlier content is still there
    // afterwards.
    EXPECT_FALSE(HexEncodeName("", out));
    EXPECT_EQ(out, "kept");
}

TEST(HexName, Decode) {
    struct Case {
        const char* folder;
        bool ok;
        const char* name;
    };
    // Digits are read in pairs and each pair is one byte. "4g41" splits into "4g", which gives 4,
    // and "41", which gives A. Expected values are split into two literals where a hex escape
    // would otherwise swallow the letter after it.
    const Case cases[] = {
        {"414243", true, "ABC"},
        {"4A4b", true, "JK"}, // upper-case digits decode like lower-case
        {"41424", false, ""}, // odd length
        {"4100", false, ""},  // a pair giving 0
        {"", false, ""},
        {"4g41", true,
         "\x04"
         "A"},               // reading stops at the non-hex character
        {"zz41", false, ""}, // no digit: 0
        {"e381", true, "\xe3\x81"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(HexDecodeName(c.folder, out), c.ok) << c.folder;
        if (c.ok) {
            EXPECT_EQ(out, c.name) << c.folder;
        }
    }
}

TEST(HexName, RoundTripOfEveryByteFromSixteen) {
    std::string name;
    // The counter is an int because a byte could never reach 256 and the loop would not end. The
    // 240 bytes become two digits each, so pairs line up again when decoded.
    for (int c = 16; c < 256; ++c)
        name += static_cast<char>(c);
    std::string back;
    ASSERT_TRUE(HexDecodeName(HexEncodeName(name), back));
    EXPECT_EQ(back, name);
}

// A byte below 16 is written as one digit, so two names can share a folder
// name, or a folder name can decode to another name: such names are not
// encodable for any folder of ours.
TEST(HexName, NamesWithAByteBelowSixteenAreNotEncodable) {
    // Both sides come out as "141": the bytes 01 and 41 give "1" and "41", the bytes 14 and 01
    // give "14" and "1".
    EXPECT_EQ(HexEncodeName(std::string("\x01"
                                        "A",
                                        2)),
              HexEncodeName(std::string("\x14\x01", 2)));
    const struct {
        std::string name;
        bool encodable;
    } cases[] = {
        {"SCAN01", true},
        {std::string("\x10", 1), true},
        {"\xff\xe3", true},
        {"", false},
        {std::string("A\x01"
                     "B",
                     3),
         false},
        {std::string("\x0f", 1), false},
        {std::string("\x00"
                     "A",
                     2),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsHexEncodable(c.name), c.encodable) << HexEncodeName(c.name);
        std::string back;
        // Only encodable names are decoded again; for the others the round trip is not promised.
        if (c.encodable) {
            ASSERT_TRUE(HexDecodeName(HexEncodeName(c.name), back));
            EXPECT_EQ(back, c.name);
        }
    }
}

TEST(BoxLogin, LengthLimits) {
    // Must stay alive for the whole test, since the text expected below is loaded from this
    // library by number.
    CActiveResources resources;
    ASSERT_TRUE(resources.Loaded());
    BoxLogin login;
    // Filling the struct with 'x' first means that a terminator found later was written by
    // MakeBoxLogin and was not there by chance.
    std::memset(&login, 'x', sizeof login);
    ASSERT_TRUE(MakeBoxLogin(login, "PUBLIC", "secret"));
    EXPECT_STREQ(login.box, "PUBLIC");
    EXPECT_STREQ(login.password, "secret");
    EXPECT_EQ(login.box[64], '\0');

    // The limits are 64 characters for the box and 1024 for the password. Each is tried at the
    // limit and one past it, and each has its own message code, 272 and 273.
    const std::string box64(64, 'B');
    const std::string box65(65, 'B');
    const std::string password1024(1024, 'p');
    const std::string password1025(1025, 'p');
    EXPECT_TRUE(MakeBoxLogin(login, box64.c_str(), password1024.c_str()));
    EXPECT_FALSE(MakeBoxLogin(login, box65.c_str(), "x"));
    EXPECT_EQ(PendingMessage().Code(), 272u);
    EXPECT_EQ(PendingMessage().Text(), LoadText(2153));
    EXPECT_EQ(PendingMessage().Style(), 0x40u);
    EXPECT_STREQ(login.box, ""); // zero-filled on failure
    EXPECT_FALSE(MakeBoxLogin(login, "PUBLIC", password1025.c_str()));
    EXPECT_EQ(PendingMessage().Code(), 273u);
}

} // namespace
