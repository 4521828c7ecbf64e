/*
 * Calls the path shortener, the palette and the custom Qt controls directly and compares what they
 * return or show. The path, palette and slider tests stand alone, while the list and folder dialog
 * tests run on DialogTest, which supplies the texts and the home folder they compare against. List
 * tests fill the list through one shared helper and then watch what a key, a click or a call does
 * to the selection. Pixel checks fix the font and the window size first, because row heights and
 * scroll positions are computed from them.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DialogFixture.h"
#include "ui/controls/FixedHeaderCtrl.h"
#include "ui/controls/FixedPalette.h"
#include "ui/controls/FolderBrowseDlg.h"
#include "ui/controls/ReversedSliderCtrl.h"
#include "ui/controls/ShortenPath.h"
#include "ui/controls/TwoColumnList.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"

namespace {

struct ShortenCase {
    std::string path;
    int limit;
    std::string expected;
};

TEST(ShortenPathTest, KeepsTheLastElementBehindTheFrontThatFits) {
    // The result keeps the last 37 characters: substr(17) leaves 33 of the 50 x's, ".pdf" adds 4,
    // and the three dots bring it to the limit of 40.
    const std::string longName(50, 'x');
    const std::vector<ShortenCase> cases = {
        {"/home/alice/Scans", 40, "/home/alice/Scans"},
        {"/home/alice/Scans", 17, "/home/alice/Scans"},
        // The head ends at the last separator within the first 34 characters.
        {"C:/Documents and Settings/User/My Documents/Scans", 40,
         "C:/Documents and Settings/User/.../Scans"},
        {"/home/alice/Documents/Scans/2024/January/Invoices", 40,
         "/home/alice/Documents/Scans/.../Invoices"},
        // No separator within the room: the head ends at the first one.
        {"abcdefghij/klmnopqrst/uv", 12, "abcdefghij/.../uv"},
        // The last element alone is longer than the limit: cut from the left.
        {"/home/alice/" + longName + ".pdf", 40, "..." + longName.substr(17) + ".pdf"},
        // The last element with its separator fills the limit exactly.
        {"/a/" + std::string(39, 'y'), 40, "..." + std::string(37, 'y')},
        // Only one separator, beyond the room: a front would repeat it.
        {"abcdefghijklmnop/qrstuvwxyz", 20, "...klmnop/qrstuvwxyz"},
        {"no-separator-in-this-long-name", 10, "...ng-name"},
        {"/abcdef", 2, "ef"},
    };
    for (const ShortenCase& c : cases) {
        std::string out;
        ASSERT_TRUE(ShortenPath(&out, c.path.c_str(), c.limit)) << c.path;
        EXPECT_EQ(out, c.expected) << c.path << " to " << c.limit;
        // The limit is not a strict ceiling. With "/Scans" taking 6 of 40 characters, a head may
        // use all 34 that are left and the dots still come on top, which gives 43. Limits under 20
        // are left out because falling back to the first separator can overshoot further:
        // "abcdefghij/.../uv" has 17 characters for a limit of 12, more than the 15 allowed here.
        if (c.path.size() > static_cast<std::size_t>(c.limit) && c.limit >= 20) {
            EXPECT_LE(out.size(), static_cast<std::size_t>(c.limit + 3)) << c.path;
        }
    }
}

TEST(ShortenPathTest, RefusesMissingArguments) {
    // The preset text shows that a refused call leaves the output string untouched instead of
    // clearing it.
    std::string out = "kept";
    EXPECT_FALSE(ShortenPath(nullptr, "/a/b", 40));
    EXPECT_FALSE(ShortenPath(&out, nullptr, 40));
    EXPECT_FALSE(ShortenPath(&out, "/a/b", -1));
    EXPECT_EQ(out, "kept");
}

TEST(FixedPaletteTest, HoldsTheCubeOnceAndTheFixedEntriesAtTheirIndices) {
    const auto& palette = FixedPalette();
    // Tuples compare and sort by value, which EXPECT_EQ and the std::set further down both need.
    auto rgb = [](const PaletteColor& c) { return std::make_tuple(c.red, c.green, c.blue); };
    using Rgb = std::tuple<uint8_t, uint8_t, uint8_t>;
    EXPECT_EQ(rgb(palette[0]), Rgb(0, 0, 0));
    EXPECT_EQ(rgb(palette[255]), Rgb(255, 255, 255));
    const std::vector<std::pair<int, Rgb>> fixed = {
        {1, {128, 0, 0}},      {7, {192, 192, 192}},   {9, {212, 208, 200}},
        {14, {22, 22, 22}},    {18, {85, 85, 85}},     {21, {57, 57, 57}},
        {22, {255, 124, 128}}, {28, {173, 169, 144}},  {233, {165, 0, 33}},
        {234, {95, 95, 95}},   {245, {248, 248, 248}}, {246, {255, 251, 240}},
        {247, {58, 110, 165}}, {248, {128, 128, 128}},
    };
    for (const auto& [index, colour] : fixed)
        EXPECT_EQ(rgb(palette[index]), colour) << index;
    std::set<Rgb> distinct;
    int cube = 0;
    for (const PaletteColor& c : palette) {
        distinct.insert(rgb(c));
        // The cube levels are the multiples of 51: 0, 51, 102, 153, 204 and 255. Six levels in
        // three channels give 6 * 6 * 6 = 216 colours, black and white among them, and a fixed
        // entry such as (58, 110, 165) does not count.
        const auto level = [](uint8_t v) { return v % 51 == 0; };
        cube += level(c.red) && level(c.green) && level(c.blue) ? 1 : 0;
    }
    // The set drops repeated colours, so this size requires 256 different entries, and a fixed
    // colour that doubled a cube colour would lower it.
    EXPECT_EQ(distinct.size(), 256u);
    EXPECT_EQ(cube, 216);
}

TEST(ReversedSliderTest, TurnsArrowAndPageKeysRound) {
    CReversedSliderCtrl slider(Qt::Vertical);
    slider.setRange(0, 100);
    slider.setSingleStep(1);
    slider.setPageStep(10);
    struct KeyCase {
        Qt::Key key;
        int expected;
    };
    // A plain slider moves the other way for each of these, except Home
    // and End.
    const std::vector<KeyCase> cases = {
        {Qt::Key_Up, 49},       {Qt::Key_Down, 51}, {Qt::Key_PageUp, 40},
        {Qt::Key_PageDown, 60}, {Qt::Key_Home, 0},  {Qt::Key_End, 100},
    };
    for (const KeyCase& c : cases) {
        // Every key starts again from 50, so each expected value is a single step: Up gives 50 - 1
        // = 49 and Page Up gives 50 - 10 = 40.
        slider.setValue(50);
        QTest::keyClick(&slider, c.key);
        EXPECT_EQ(slider.value(), c.expected) << c.key;
    }
}

class TwoColumnListTest : public DialogTest {
protected:
    // Init runs before any row is added. Row i gets the name "MFPi" and the address "10.0.0.i", so
    // a row's texts tell its index.
    void Fill(CTwoColumnList& list, int rows) {
        list.Init();
        for (int i = 0; i < rows; ++i)
            list.AddRow(QStringLiteral("MFP%1").arg(i), QStringLiteral("10.0.0.%1").arg(i));
    }
};

TEST_F(TwoColumnListTest, RowsAreOneAndAHalfFontHeightsHigh) {
    CTwoColumnList list;
    QFont font = list.font();
    font.setPixelSize(16);
    list.setFont(font);
    Fill(list, 3);
    list.resize(300, 200);
    list.show();
    // 16 pixels times one and a half is 24, and the 20 pixels set below give 30. The second font
    // is set after the rows exist, so the height has to follow the font without another Init.
    EXPECT_EQ(list.RowHeight(), 24);
    EXPECT_EQ(list.visualItemRect(list.topLevelItem(1)).height(), 24);
    font.setPixelSize(20);
    list.setFont(font);
    EXPECT_EQ(list.RowHeight(), 30);
}

TEST_F(TwoColumnListTest, InitNamesTheColumnsAndSplitsTheWidth) {
    CTwoColumnList list;
    list.resize(401, 200);
    list.show();
    // Filling comes after the resize and the show here, so Init already finds the width that it
    // has to split.
    Fill(list, 2);
    EXPECT_EQ(list.headerItem()->text(0).toStdString(), LoadText(5002));
    EXPECT_EQ(list.headerItem()->text(1).toStdString(), LoadText(5001));
    const int width = list.viewport()->width();
    // The first column takes the rounded-down half and the second takes the rest, so no pixel is
    // lost at an odd width: 399 would split into 199 and 200.
    EXPECT_EQ(list.columnWidth(0), width / 2);
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), width);
    ASSERT_NE(qobject_cast<CFixedHeaderCtrl*>(list.header()), nullptr);
    EXPECT_FALSE(list.header()->sectionsClickable());
    EXPECT_EQ(list.header()->sectionResizeMode(0), QHeaderView::Fixed);
}

TEST_F(TwoColumnListTest, SelectRowPutsTheRowInTheMiddle) {
    CTwoColumnList list;
    QFont font = list.font();
    font.setPixelSize(16);
    list.setFont(font);
    Fill(list, 20);
    list.resize(300, 300);
    list.show();
    // A client area of exactly 8 rows.
    list.resize(300, list.height() - list.viewport()->height() + 8 * 24);
    // The resize keeps whatever the list needs outside its viewport and adds 8 * 24 = 192 pixels.
    // The scroll values below hold only for this exact height, so the test stops here if it is
    // missed.
    ASSERT_EQ(list.viewport()->height(), 8 * 24);
    ASSERT_TRUE(list.SelectRow(10));
    // Half of the 8 visible rows, 4, stay above the selected one, so row 6 is at the top and the
    // bar stands at 6 * 24 = 144. The 20 rows allow scrolling up to 480 - 192 = 288, so this value
    // is not cut off.
    EXPECT_EQ(list.verticalScrollBar()->value(), (10 - 4) * 24);
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{10});
    EXPECT_EQ(list.FocusedRow(), 10);
    ASSERT_TRUE(list.SelectRow(2));
    // Row 2 would need the top at row -2, so the position stops at 0 and the row is not centred.
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    // Valid rows are 0 to 19. An index outside them returns false and leaves the earlier selection
    // in place, as the last check confirms.
    EXPECT_FALSE(list.SelectRow(20));
    EXPECT_FALSE(list.SelectRow(-1));
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{2});
}

TEST_F(TwoColumnListTest, ArrowKeysAskTheOwnerFirst) {
    CTwoColumnList list;
    Fill(list, 5);
    list.resize(300, 300);
    list.show();
    std::vector<std::pair<int, int>> asked;
    int answer = 0;
    // The owner's query receives the row the key leads to and the row selected now. An answer of 0
    // refuses the move and 1 lets it happen.
    list.SetSelectionQuery([&](int target, int selected) {
        asked.emplace_back(target, selected);
        return answer;
    });
    struct ArrowCase {
        int selected;
        Qt::Key key;
        std::pair<int, int> query;
    };
    // At either end the target stays on the row itself: Up on row 0 asks for 0, and Down on row 4,
    // the last of five, asks for 4. The owner is asked even when the selection could not move.
    const std::vector<ArrowCase> cases = {
        {0, Qt::Key_Up, {0, 0}},
        {0, Qt::Key_Down, {1, 0}},
        {4, Qt::Key_Down, {4, 4}},
        {2, Qt::Key_Up, {1, 2}},
    };
    for (const ArrowCase& c : cases) {
        list.SelectRow(c.selected);
        // Clearing after SelectRow means that only the query caused by the key is counted.
        asked.clear();
        answer = 0;
        QTest::keyClick(&list, c.key);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.front(), c.query);
        EXPECT_EQ(list.SelectedRows(), std::vector<int>{c.selected}) << "refused";
    }
    list.SelectRow(2);
    answer = 1;
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{3});
}

TEST_F(TwoColumnListTest, ClicksAreGuardedAndClicksBesideTheRowsIgnored) {
    CTwoColumnList list;
    Fill(list, 3);
    list.resize(300, 300);
    list.show();
    list.SelectRow(0);
    std::vector<std::pair<int, int>> asked;
    int answer = 0;
    list.SetSelectionQuery([&](int target, int selected) {
        asked.emplace_back(target, selected);
        return answer;
    });
    // visualItemRect gives viewport coordinates, so the clicks are sent to the viewport and not to
    // the list widget.
    const QPoint row2 = list.visualItemRect(list.topLevelItem(2)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, row2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), std::make_pair(2, 0));
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{0});

    // Three rows do not reach the bottom of a list 300 pixels high, so a point 5 pixels above the
    // lower edge lies on no row. The assertion guards that assumption in case a large font makes
    // the rows taller.
    const QPoint beside(10, list.viewport()->height() - 5);
    ASSERT_FALSE(list.indexAt(beside).isValid());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, beside);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, beside);
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{0});

    // The same click that was refused before now selects the row, so the owner's answer alone
    // makes the difference.
    answer = 1;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, row2);
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{2});
    EXPECT_TRUE(list.DrawsHighlighted(2));
    EXPECT_FALSE(list.DrawsHighlighted(0));
}

class FolderBrowseTest : public DialogTest {};

TEST_F(FolderBrowseTest, StartsAtTheFolderAndShowsItShortened) {
    const std::string deep = Home() + "Scans of the year/January invoices/Department";
    ASSERT_TRUE(CreateFolderPath(deep));
    CFolderBrowseDlg dialog(deep, "Pick a folder", nullptr);
    dialog.show();
    EXPECT_EQ(dialog.SelectedFolder(), deep);
    std::string shortened;
    ASSERT_TRUE(ShortenPath(&shortened, deep.c_str(), 40));
    // Makes sure the path really is longer than its shortened form. Otherwise the status check
    // below would also pass for a dialog that shows the full path.
    ASSERT_LT(shortened.size(), deep.size());
    EXPECT_EQ(dialog.StatusText().toStdString(), shortened);
    EXPECT_EQ(dialog.windowTitle().toStdString(), LoadText(kCaptionStringId));
    EXPECT_EQ(dialog.TitleText(), QStringLiteral("Pick a folder"));
    EXPECT_EQ(dialog.height(), CFolderBrowseDlg::kDesignedHeight + CFolderBrowseDlg::kExtraHeight);

    // Home() ends with a separator, which is cut off because the dialog is expected to report the
    // folder without one.
    const std::string home = Home().substr(0, Home().size() - 1);
    ASSERT_TRUE(dialog.SelectFolder(home));
    EXPECT_EQ(dialog.SelectedFolder(), home);
    ASSERT_TRUE(ShortenPath(&shortened, home.c_str(), 40));
    EXPECT_EQ(dialog.StatusText().toStdString(), shortened);
    // Selecting a folder that does not exist has to be reported as a failure.
    EXPECT_FALSE(dialog.SelectFolder(home + "/not there"));
}

} // namespace
