// Listing lines of the printer's DOS-style format.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "LocalTime.h"
#include "ftp/FtpListParser.h"

namespace {

// File lines must yield size, time and name; for <DIR> lines the date and time are not examined,
// and size and modified stay 0. One space ends the size and any further one belongs to the name,
// hence " lead.tif". Day and hour are checked by field, not against the calendar, and the excess
// carries over: 31 February 2004 becomes 2 March, as that February has 29 days, and 24:10 becomes
// 00:10 the next day.
TEST(FtpListParser, AcceptedLines) {
    struct Case {
        const char* line;
        int kind;
        // Needs 64 bits: 4294967301 is 2^32 + 5 and would shrink to 5 in 32 bits.
        int64_t size;
        int32_t modified;
        const char* name;
    } cases[] = {
        {"01-15-04  09:30AM                 1234 a.jpg", 0, 1234, LocalTime(2004, 1, 15, 9, 30),
         "a.jpg"},
        {"01-15-04  09:30PM   7 page one.pdf", 0, 7, LocalTime(2004, 1, 15, 21, 30),
         "page one.pdf"},
        {"01-15-04  09:30AM   7  lead.tif", 0, 7, LocalTime(2004, 1, 15, 9, 30), " lead.tif"},
        {"12-31-30  11:59pm 0 last.jpg", 0, 0, LocalTime(2030, 12, 31, 23, 59), "last.jpg"},
        {"01-15-04  09:30AM       <DIR>          SCAN01", 1, 0, 0, "SCAN01"},
        {"01-15-31  09:30AM       <DIR>          BOX31", 1, 0, 0, "BOX31"}, // not range-checked
        {"99-99-99  99:99XX  <DIR>          odd box", 1, 0, 0, "odd box"},
        {"02-31-04  10:00AM 5 feb.jpg", 0, 5, LocalTime(2004, 3, 2, 10, 0), "feb.jpg"},
        {"01-15-04  24:10AM 5 late.jpg", 0, 5, LocalTime(2004, 1, 16, 0, 10), "late.jpg"},
        {"01/15/04  09:30AM 5 slash.jpg", 0, 5, LocalTime(2004, 1, 15, 9, 30), "slash.jpg"},
        // Sizes past 32 bits are read whole, not cut to their low bits.
        {"01-15-04  09:30AM 4294967301 big.pdf", 0, 4294967301LL, LocalTime(2004, 1, 15, 9, 30),
         "big.pdf"},
        {"01-15-04  09:30AM 4611686018427387904 huge.pdf", 0, 4611686018427387904LL,
         LocalTime(2004, 1, 15, 9, 30), "huge.pdf"},
        {"01-15-04  09:30AM 9223372036854775807 max.pdf", 0, INT64_MAX,
         LocalTime(2004, 1, 15, 9, 30), "max.pdf"},
    };
    for (const Case& c : cases) {
        // A new entry for each line, so values from the line before cannot make a check pass.
        FtpListEntry e;
        ASSERT_EQ(CFtpListParser::ParseLine(e, c.line), 1) << c.line;
        EXPECT_EQ(e.kind, c.kind) << c.line;
        EXPECT_EQ(e.size, c.size) << c.line;
        EXPECT_EQ(e.modified, c.modified) << c.line;
        EXPECT_STREQ(e.name, c.name) << c.line;
    }
}

// PM adds 12 unless the hour is already 12, and AM turns 12 into 0. So 12:05PM stays 12:05,
// 12:05AM becomes 00:05, and the odd 00:05PM becomes 12:05.
TEST(FtpListParser, TwelveOClockIsNoonAndMidnight) {
    FtpListEntry e;
    ASSERT_EQ(CFtpListParser::ParseLine(e, "01-15-04  12:05PM 1 noon.jpg"), 1);
    EXPECT_EQ(e.modified, LocalTime(2004, 1, 15, 12, 5));
    ASSERT_EQ(CFtpListParser::ParseLine(e, "01-15-04  12:05AM 1 night.jpg"), 1);
    EXPECT_EQ(e.modified, LocalTime(2004, 1, 15, 0, 5));
    ASSERT_EQ(CFtpListParser::ParseLine(e, "01-15-04  00:05PM 1 zero.jpg"), 1);
    EXPECT_EQ(e.modified, LocalTime(2004, 1, 15, 12, 5));
}

// A return of 0 means the line is passed over. For files the year ends at 30, so 31 is refused
// here although the same date is accepted for a box. Sizes must be plain digits up to INT64_MAX;
// 9223372036854775808 is one more than that.
TEST(FtpListParser, SkippedLines) {
    const std::string longName(512, 'n');
    const std::string longLine = "01-15-04  09:30AM 5 " + longName;
    // The array keeps a pointer into longLine, which must therefore stay alive and unchanged until
    // the loop is done.
    const char* lines[] = {
        "01-15-004  09:30AM   12 nine.jpg", // 9-character date
        "01-15-04  09:30   12 noampm.jpg",  // time without AM/PM
        "01-15-31  09:30AM   12 y31.jpg",   // year 2031 for a file
        "13-15-04  09:30AM   12 m13.jpg",
        "00-15-04  09:30AM   12 m0.jpg",
        "01-32-04  09:30AM   12 d32.jpg",
        "01-15-04  01:60AM   12 min60.jpg",
        "01-15-04  01:00PM",             // nothing after the time
        "01-15-04  01:00PM   12",        // a size with no name
        "01-15-04  01:00PM   12 ",       // a size with an empty name
        "01-15-04  09:30AM       <DIR>", // a box with no name
        "",
        "total 12",
        longLine.c_str(), // longer than the name field holds
        // sizes that cannot be taken at their word
        "01-15-04  09:30AM -5 negative.pdf",
        "01-15-04  09:30AM +5 plus.pdf",
        "01-15-04  09:30AM 12abc junk.pdf",
        "01-15-04  09:30AM 9223372036854775808 over.pdf",
        "01-15-04  09:30AM 99999999999999999999999 far.pdf",
    };
    for (const char* line : lines) {
        FtpListEntry e;
        EXPECT_EQ(CFtpListParser::ParseLine(e, line), 0) << line;
    }
    FtpListEntry e;
    EXPECT_EQ(CFtpListParser::ParseLine(e, nullptr), 0);
    // The other side of the length limit: 511 characters fit the name field, while the 512 of
    // longName do not.
    const std::string fits = "01-15-04  09:30AM 5 " + std::string(511, 'n');
    EXPECT_EQ(CFtpListParser::ParseLine(e, fits.c_str()), 1);
}

TEST(FtpListParser, PrintableShowsControlCharactersAndCuts) {
    // The literal is split because "b" is a hex digit and would otherwise become part of the \x01
    // escape.
    EXPECT_EQ(CFtpListParser::Printable("a\x01"
                                        "b\x7F",
                                        80),
              "a\\x01b\\x7F");
    // The text is cut at exactly 80 characters, with no mark to show that something is missing.
    EXPECT_EQ(CFtpListParser::Printable(std::string(200, 'x'), 80), std::string(80, 'x'));
    EXPECT_EQ(CFtpListParser::Printable("", 80), "");
}

// Leading spaces are skipped, and the space that ends a token stays at the front of rest, where
// the next call skips it in turn.
TEST(FtpListParser, NextTokenSplitsAtTheFirstSpace) {
    std::string rest = "  01-15-04  09:30AM x";
    std::string token;
    ASSERT_TRUE(CFtpListParser::NextToken(token, rest));
    EXPECT_EQ(token, "01-15-04");
    EXPECT_EQ(rest, "  09:30AM x");
    rest = "  single";
    ASSERT_TRUE(CFtpListParser::NextToken(token, rest));
    EXPECT_EQ(token, "single");
    // With no space after the token, rest loses its leading spaces but is not emptied. A caller
    // cannot wait for an empty rest to find the last field; false comes only when rest was empty
    // to begin with.
    EXPECT_EQ(rest, "single"); // left as it is: the caller's next field is the same text
    rest.clear();
    EXPECT_FALSE(CFtpListParser::NextToken(token, rest));
}

} // namespace
