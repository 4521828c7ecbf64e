/*
 * Checks the functions that turn file facts into words: sizes, dates, the status bar's summary and
 * the info tip, and then the grey mapping for icons. They are called directly with hand-made
 * items, without a model or a printer. The expected tips are put together from the same text ids
 * through LoadText, so those tests pin down which lines appear, in what order and with which
 * separators, not their wording.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LocalTime.h"
#include "SetTestSupport.h"
#include "filelist/DateText.h"
#include "filelist/FileItem.h"
#include "filelist/IconGrey.h"
#include "filelist/InfoTip.h"
#include "filelist/ListSummary.h"
#include "filelist/SizeText.h"
#include "util/ResourceLibrary.h"

namespace {

class FileListTextsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadResourcesIfBuilt(); }

    // In these tests type 0 is a JPEG and 1 a TIFF, -1 stands for an unknown type or size, and a
    // time of 0 means no date. The copy stops one byte short of the buffer, so that byte stays as
    // FileItem made it.
    static FileItem Item(const char* name, int type, int size, int time) {
        FileItem item;
        std::strncpy(item.entry.name, name, sizeof item.entry.name - 1);
        item.entry.type = type;
        item.entry.size = size;
        item.entry.time = time;
        return item;
    }
    static std::string Line(uint32_t label, const std::string& value) {
        return LoadText(label) + " : " + value;
    }
};

// Any started kilobyte counts: 1025 bytes give 2 KB, and 123456789 / 1024 = 120563.3 gives
// 120,564. Zero stays 0 KB, while a negative size gives no text at all.
TEST_F(FileListTextsTest, SizesAreKilobytesRoundedUpInCommaGroups) {
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1024, "1 KB"},
        {1025, "2 KB"},
        {999 * 1024, "999 KB"},
        {1000 * 1024, "1,000 KB"},
        {123456789, "120,564 KB"},
        {2147483647, "2,097,152 KB"},
        {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(KilobyteDigits(123456789), "120,564");
}

// The status bar's word on the list: count and size, what a filter shows,
// and what the list leaves out of the box.
TEST_F(FileListTextsTest, TheSummarySaysCountSizeFilterAndWhatIsNotListed) {
    const std::vector<std::string> none;
    const std::vector<std::string> one{"notes.txt"};
    const std::vector<std::string> two{"a.bmp", "b.txt"};
    const struct {
        int shown;
        int listed;
        int64_t bytes;
        const std::vector<std::string>& leftOut;
        const char* text;
    } cases[] = {
        {0, 0, 0, none, "0 files, 0 KB"},
        {1, 1, 5000, none, "1 file, 5 KB"},
        {3, 3, 108000, one, "3 files, 106 KB; 1 file of the box is not listed"},
        {2000, 2000, 2048000000, none, "2,000 files, 2,000,000 KB"},
        {12, 2000, 2048000000, none, "12 of 2,000 files shown"},
        {0, 2, 10, two, "0 of 2 files shown; 2 files of the box are not listed"},
    };
    for (const auto& c : cases) {
        ListSummary summary{c.shown, c.listed, c.bytes, c.leftOut};
        EXPECT_EQ(summary.Text(), c.text) << c.text;
    }
    EXPECT_EQ((ListSummary{1, 1, 5, none}).Tip(), "");
    EXPECT_EQ((ListSummary{1, 1, 5, two}).Tip(), LoadText(2225) + "\na.bmp\nb.txt");
    std::vector<std::string> many;
    for (int i = 0; i < 32; ++i)
        many.push_back("n" + std::to_string(i) + ".txt");
    // The tip names at most 30 files. Of 32, n0 to n29 are written out and the last two are merely
    // counted.
    const std::string tip = ListSummary{0, 0, 0, many}.Tip();
    EXPECT_NE(tip.find("\nn29.txt\n... and 2 more"), std::string::npos) << tip;
    EXPECT_EQ(tip.find("n30.txt"), std::string::npos);
}

TEST_F(FileListTextsTest, DatesFollowTheOrderCodeInLocalTime) {
    // Day 5 and month 3 differ, so a swapped order shows, and the single digits of day, month,
    // hour and minute prove the zero padding.
    const int32_t stamp = LocalTime(2004, 3, 5, 9, 7);
    const struct {
        const char* order;
        bool withTime;
        const char* text;
    } cases[] = {
        {"DMY", true, "05/03/2004 09:07"},
        {"YMD", true, "2004/03/05 09:07"},
        {"MDY", false, "03/05/2004"},
        {"DYM", false, "05/2004/03"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_TRUE(FormatListDate(c.order, stamp, c.withTime, text)) << c.order;
        EXPECT_EQ(text, c.text) << c.order;
    }
    std::string text = "old";
    // Order codes are case-sensitive. An unknown one fails and empties the output instead of
    // leaving the old text.
    EXPECT_FALSE(FormatListDate("dmy", stamp, true, text));
    EXPECT_EQ(text, "");
}

TEST_F(FileListTextsTest, TipWithoutTimeStampEndsAfterTheSizeLine) {
    // The name, type and size lines bring their own line break and the date line has none, so
    // without a date the tip ends in a break. The size is written "2KB" here, without the space
    // SizeText puts in.
    const std::string tip = BuildInfoTip(Item("a.jpg", 0, 2048, 0), "JPEG", "DMY", false);
    EXPECT_EQ(tip,
              Line(5150, "a.jpg") + "\n" + Line(5152, "JPEG") + "\n" + Line(5151, "2KB") + "\n");
}

TEST_F(FileListTextsTest, TipShowsDateAndInThumbnailModeThePictureFacts) {
    FileItem item = Item("scan.tif", 1, 1025, LocalTime(2004, 3, 5, 9, 7));
    item.width = 2480;
    item.height = 3508;
    item.pageCount = 3;
    const std::string head = Line(5150, "scan.tif") + "\n" + Line(5152, "TIFF") + "\n" +
                             Line(5151, "2KB") + "\n" + Line(5155, "05/03/2004");
    EXPECT_EQ(BuildInfoTip(item, "TIFF", "DMY", false), head);
    // Thumbnail mode adds the picture's dimensions and the page count, and the break before them
    // comes with these lines because the date line ends without one.
    EXPECT_EQ(BuildInfoTip(item, "TIFF", "DMY", true),
              head + "\n" + Line(5153, "2480x3508") + "\n" + Line(5154, "3"));
}

// A TIFF handled without a picture (colour, greyscale) says why in
// thumbnail mode; one not yet handled, one with a picture and one that
// failed do not.
TEST_F(FileListTextsTest, ATiffLeftWithoutAPictureByRuleSaysWhy) {
    FileItem item = Item("colour.tif", 1, 1025, LocalTime(2004, 3, 5, 9, 7));
    const std::string head = Line(5150, "colour.tif") + "\n" + Line(5152, "TIFF") + "\n" +
                             Line(5151, "2KB") + "\n" + Line(5155, "05/03/2004");
    // Width, height and page count keep their defaults, so no picture lines get between the date
    // and the reason.
    item.jobState = kJobStateDone;
    EXPECT_EQ(BuildInfoTip(item, "TIFF", "DMY", true), head + "\n" + LoadText(2236));
    EXPECT_EQ(BuildInfoTip(item, "TIFF", "DMY", false), head) << "the icon modes show no pictures";
    // Without a date the size line has already ended in a break, so the reason must follow
    // directly, with no empty line between them.
    item.entry.time = 0;
    EXPECT_EQ(BuildInfoTip(item, "TIFF", "DMY", true),
              Line(5150, "colour.tif") + "\n" + Line(5152, "TIFF") + "\n" + Line(5151, "2KB") +
                  "\n" + LoadText(2236));
    item.entry.time = LocalTime(2004, 3, 5, 9, 7);
    for (const int state : {kJobStateNew, kJobStateFailed}) {
        item.jobState = state;
        EXPECT_EQ(BuildInfoTip(item, "TIFF", "DMY", true), head) << state;
    }
    item.jobState = kJobStateDone;
    item.hasThumbnail = 1;
    EXPECT_EQ(BuildInfoTip(item, "TIFF", "DMY", true), head);
    FileItem jpeg = Item("a.jpg", 0, 1025, LocalTime(2004, 3, 5, 9, 7));
    jpeg.jobState = kJobStateDone;
    EXPECT_EQ(BuildInfoTip(jpeg, "JPEG", "DMY", true).find(LoadText(2236)), std::string::npos);
}

TEST_F(FileListTextsTest, NoTipWithoutNameTypeSizeOrDate) {
    // Dimensions and page count are set, yet the tip stays empty even in thumbnail mode: picture
    // facts alone do not make a tip.
    FileItem item = Item("", -1, -1, 0);
    item.width = 10;
    item.height = 10;
    item.pageCount = 1;
    EXPECT_EQ(BuildInfoTip(item, "", "DMY", true), "");
    // A type outside JPEG, TIFF and PDF has no type line.
    EXPECT_EQ(BuildInfoTip(Item("x.bin", -1, -1, 0), "Binary", "DMY", false),
              Line(5150, "x.bin") + "\n");
}

} // namespace

// Inputs such as 11 and 12, or 25 and 26, lie on the two sides of a range's edge, where an
// off-by-one would show. Values outside 0 to 255 take the grey of the nearer end.
TEST(IconGreyTest, LuminanceRangesMapToTheirGreysAtBothEdges) {
    const struct {
        int luminance;
        int grey;
    } cases[] = {
        {0, 0x00},   {11, 0x00},  {12, 0x16},  {25, 0x16},  {26, 0x1C},  {110, 0x66},
        {111, 0x77}, {164, 0x96}, {165, 0xB2}, {203, 0xCB}, {204, 0xCC}, {251, 0xF8},
        {252, 0xFF}, {255, 0xFF}, {-5, 0x00},  {300, 0xFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GreyForLuminance(c.luminance), c.grey) << c.luminance;
}

TEST(IconGreyTest, LuminanceAddsSixtyTruncatesAndCaps) {
    // Black already gives 60, so no colour with channels from 0 up has a lower luminance. At the
    // other end 200 + 60 = 260 is cut to 255.
    EXPECT_EQ(IconLuminance(0, 0, 0), 60);
    // 0.299 * 100 + 60 = 89.9: truncated.
    EXPECT_EQ(IconLuminance(100, 0, 0), 89);
    EXPECT_EQ(IconLuminance(255, 255, 255), 255);
    EXPECT_EQ(IconLuminance(200, 200, 200), 255);
    // Pure blue: 0.114 * 255 + 60 = 89.07 -> 89 -> grey 55.
    EXPECT_EQ(IconGrey(0, 0, 255), 0x55);
}
