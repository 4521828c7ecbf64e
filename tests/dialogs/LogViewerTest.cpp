/*
 * Checks a log viewer window from the single log line up to its modal run. A static splitter is
 * tested on its own with a table of lines; the window tests write a log file, call Create, then
 * LoadLog, and read the outcome back from the list widget and the viewer's state. Create comes
 * first because it sets the heading and the owner, while LoadLog fills the rows. The last test
 * also runs the viewer's own wait loop against an owner window and checks when that owner can be
 * used again.
 */
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "backup/gui/LogViewer.h"
#include "util/MessageReport.h"

namespace {

// Ends with a line break because WriteLog puts the body straight behind it. The lines start with #
// and must not show up as rows: a log made of this text alone loads with 0 rows.
const char* const kHeader =
    "#\r\n# Arkleto backup log\r\n# Printer: MFP1\r\n# Address: 10.0.0.1\r\n"
    "# Started: 2004/01/28 04:09:20\r\n#\r\n#\r\n#\r\n#\r\n";

// SplitLogLine is called without a viewer object, so this test needs no window and no fixture.
TEST(LogLineTest, SplitsTheFieldsAsTheViewerShowsThem) {
    struct LineCase {
        std::string line;
        bool ok;
        LogLineFields fields;
    };
    // The first three commas and the first pair of brackets divide the line; whatever follows
    // belongs to the message. So "1:SCAN01, [and], more" keeps its commas and brackets. Blanks
    // around the fields are dropped, and an empty message is still a valid line. A missing comma,
    // missing brackets or an unclosed bracket makes the split fail.
    const std::vector<LineCase> cases = {
        {"000012, 2004/01/28, 04:09:21, [202]  Unable to move User-Box to [B].",
         true,
         {"000012", "2004/01/28", "04:09:21", "202", "Unable to move User-Box to [B]."}},
        {"  000001,2004/01/28,   04:09:21,[001]Starting backup process.",
         true,
         {"000001", "2004/01/28", "04:09:21", "001", "Starting backup process."}},
        {"000007, 2004/01/28, 04:09:22, [005]  1:SCAN01, [and], more",
         true,
         {"000007", "2004/01/28", "04:09:22", "005", "1:SCAN01, [and], more"}},
        {"000003, 2004/01/28, 04:09:21, [009]",
         true,
         {"000003", "2004/01/28", "04:09:21", "009", ""}},
        {"000003, 2004/01/28, 04:09:21 [009] no third comma", false, {}},
        {"000003, 2004/01/28, 04:09:21, no brackets", false, {}},
        {"000003, 2004/01/28, 04:09:21, [009 unclosed", false, {}},
        {"no commas at all", false, {}},
    };
    for (const LineCase& c : cases) {
        LogLineFields fields;
        ASSERT_EQ(CLogViewer::SplitLogLine(c.line, fields), c.ok) << c.line;
        // After a failed split only the return value counts, so the fields are not compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(fields.lineNumber, c.fields.lineNumber) << c.line;
        EXPECT_EQ(fields.date, c.fields.date) << c.line;
        EXPECT_EQ(fields.time, c.fields.time) << c.line;
        EXPECT_EQ(fields.code, c.fields.code) << c.line;
        EXPECT_EQ(fields.message, c.fields.message) << c.line;
    }
}

// Adds a log writer to the dialog fixture, whose Home() already ends with a separator, as the file
// name is appended directly.
class LogViewerTest : public DialogTest {
protected:
    // The path is the same on every call, so a test that writes twice works on one file and must
    // load it before writing the next body.
    std::string WriteLog(const std::string& body) {
        const std::string path = Home() + "Backup.log";
        WriteTextFile(path, kHeader + body);
        return path;
    }
};

// The body mixes in an empty line and a # line, and its last line has no line break. The first two
// must give no row, and the last must still be read, so five lines become three rows.
TEST_F(LogViewerTest, ShowsTheLoadedLinesOnly) {
    const std::string path =
        WriteLog("000001, 2004/01/28, 04:09:21, [001]  Starting backup process.\r\n"
                 "\r\n"
                 "000012, 2004/01/28, 04:09:21, [202]  Unable to move User-Box to [B].\r\n"
                 "# a comment in the middle\r\n"
                 "000013, 2004/01/28, 04:09:22, [002]  Unable to complete backup processing.");
    CLogViewer viewer;
    ASSERT_EQ(viewer.Create("The backup has completed.", nullptr), 1);
    // Before a load the list is filled with kEmptyRows rows. They are replaced, not added to,
    // which is why exactly 3 rows remain after LoadLog.
    EXPECT_EQ(viewer.RowCount(), CLogViewer::kEmptyRows);
    ASSERT_EQ(viewer.LoadLog(path.c_str()), 1);
    ASSERT_EQ(viewer.RowCount(), 3);
    const std::vector<QString> row1 = {viewer.CellText(1, 0), viewer.CellText(1, 1),
                                       viewer.CellText(1, 2), viewer.CellText(1, 3)};
    EXPECT_EQ(row1, (std::vector<QString>{"000012", "2004/01/28  04:09:21", "202",
                                          "Unable to move User-Box to [B]."}));
    EXPECT_EQ(viewer.CellText(2, 3), QStringLiteral("Unable to complete backup processing."));
    EXPECT_EQ(viewer.HeadingText(), QStringLiteral("The backup has completed."));
    EXPECT_EQ(viewer.windowTitle().toStdString(), LoadText(kCaptionStringId));
    const std::vector<QString> titles = {"Line No.", "Time", "Code", "Message"};
    const std::vector<int> widths = {60, 125, 40, 300};
    for (int column = 0; column < CLogViewer::kColumnCount; ++column) {
        EXPECT_EQ(viewer.List()->headerItem()->text(column), titles[column]);
        // The time column grows only where the font needs more room.
        if (column == 1) {
            EXPECT_GE(viewer.List()->columnWidth(column), widths[column]);
        } else {
            EXPECT_EQ(viewer.List()->columnWidth(column), widths[column]);
        }
    }
}

// A log with nothing but its header is a success with no rows, while a single malformed line fails
// the whole load, even with good lines before and after it.
TEST_F(LogViewerTest, LogsThatCannotBeShownFailTheLoad) {
    struct LoadCase {
        std::string body;
        int result;
        int rows;
    };
    // A row count of -1 means that the rows are not checked, because a failed load promises
    // nothing about them here.
    const std::vector<LoadCase> cases = {
        {"", 1, 0},
        {"000001, 2004/01/28, 04:09:21, [001]  Start.\r\n"
         "000002, 2004/01/28, 04:09:21 no brackets\r\n"
         "000003, 2004/01/28, 04:09:21, [002]  End.\r\n",
         0, -1},
    };
    for (const LoadCase& c : cases) {
        const std::string path = WriteLog(c.body);
        CLogViewer viewer;
        ASSERT_EQ(viewer.Create("heading", nullptr), 1);
        EXPECT_EQ(viewer.LoadLog(path.c_str()), c.result);
        if (c.rows >= 0) {
            EXPECT_EQ(viewer.RowCount(), c.rows);
        }
    }
    CLogViewer viewer;
    ASSERT_EQ(viewer.Create("heading", nullptr), 1);
    EXPECT_EQ(viewer.LoadLog((Home() + "missing.log").c_str()), 0);
    EXPECT_EQ(viewer.LoadLog(nullptr), 0);
    // A null owner is accepted throughout these tests, but a null heading makes Create fail with
    // 0.
    CLogViewer noHeading;
    EXPECT_EQ(noHeading.Create(nullptr, nullptr), 0);
}

// The line that says how the job ended is in view when the viewer opens,
// and the message column grows with the window.
TEST_F(LogViewerTest, OpensAtTheLastLineAndTheMessageTakesTheWidth) {
    std::string body;
    for (int line = 1; line <= 200; ++line) {
        // The longest line, for 200, takes 48 characters and the closing zero, so 96 is ample.
        char text[96];
        std::snprintf(text, sizeof text, "%06d, 2004/01/28, 04:09:21, [005]  Line %d.\r\n", line,
                      line);
        body += text;
    }
    CLogViewer viewer;
    ASSERT_EQ(viewer.Create("heading", nullptr), 1);
    ASSERT_EQ(viewer.LoadLog(WriteLog(body).c_str()), 1);
    // Nothing here calls show(), so Create or LoadLog has to do it. Item rectangles and column
    // widths are only meaningful once the window is laid out on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QTreeWidget* list = viewer.List();
    const QRect shown = list->viewport()->rect();
    EXPECT_TRUE(shown.contains(list->visualItemRect(list->topLevelItem(199))))
        << "the last line is in view";
    EXPECT_FALSE(shown.intersects(list->visualItemRect(list->topLevelItem(0))));

    EXPECT_EQ(list->columnWidth(0), 60);
    EXPECT_EQ(list->columnWidth(2), 40);
    const int before = list->columnWidth(3);
    EXPECT_EQ(before, 300) << "the window opens as wide as the start widths";
    viewer.resize(viewer.width() + 400, viewer.height());
    // Lets the event loop deliver the resize before the widths are read.
    QTest::qWait(50);
    // All 400 added pixels go to the message column: 300 becomes 700.
    EXPECT_EQ(list->columnWidth(3), before + 400);
    int sum = 0;
    for (int column = 0; column < CLogViewer::kColumnCount; ++column)
        sum += list->columnWidth(column);
    EXPECT_EQ(sum, list->viewport()->width()) << "the columns fill the table";
    viewer.accept();
}

// A long end line is read whole: the window widens to it (up to the
// screen) and every message has its full text as a tip; the job's
// warnings and errors are marked.
TEST_F(LogViewerTest, TheEndLineIsReadWholeAndWarningsAndErrorsAreMarked) {
    const std::string end =
        "Backup processing completed with warnings: 2 files differ from the server file list "
        "or were left out (see LeftOut.txt in the backup set folder).";
    // The last line carries code 002 and a text that speaks of warnings; it is expected to be
    // marked as a warning, not as an error or a plain line.
    const std::string body = "000001, 2004/01/28, 04:09:21, [001]  Starting backup process.\r\n"
                             "000002, 2004/01/28, 04:09:22, [009]  Unable to download file "
                             "[SCAN02-zero.jpg] of size 0 byte.\r\n"
                             "000003, 2004/01/28, 04:09:22, [203]  Unable to acquire server "
                             "files list.\r\n"
                             "000004, 2004/01/28, 04:09:23, [002]  " +
                             end + "\r\n";
    CLogViewer viewer;
    ASSERT_EQ(viewer.Create("heading", nullptr), 1);
    ASSERT_EQ(viewer.LoadLog(WriteLog(body).c_str()), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QTreeWidget* list = viewer.List();
    ASSERT_EQ(viewer.RowCount(), 4);
    const int needed = list->fontMetrics().horizontalAdvance(QString::fromStdString(end));
    const int screen = viewer.screen()->availableGeometry().width();
    // The full width is demanded only where the screen has room for it. With a screen 1000 pixels
    // wide the limit is 900, so the text must need less than 600 for the check to run.
    if (needed + 300 < screen * 9 / 10) {
        // The mark's icon sits in the same cell as the text, so its width has to be added.
        EXPECT_GE(list->columnWidth(3), needed + list->iconSize().width())
            << "the end line is not cut";
    }
    EXPECT_LE(viewer.width(), screen);
    EXPECT_EQ(list->topLevelItem(3)->toolTip(3).toStdString(), end);
    EXPECT_TRUE(viewer.EndedWithWarnings());
    const struct {
        int row;
        CLogViewer::LineKind kind;
    } marks[] = {{0, CLogViewer::LineKind::kPlain},
                 {1, CLogViewer::LineKind::kWarning},
                 {2, CLogViewer::LineKind::kError},
                 {3, CLogViewer::LineKind::kWarning}};
    for (const auto& mark : marks) {
        const QTreeWidgetItem* item = list->topLevelItem(mark.row);
        // The kind is kept as a number in the message cell's user data, and the icon must agree
        // with it: a plain line has none, the other kinds have one.
        EXPECT_EQ(item->data(3, Qt::UserRole).toInt(), static_cast<int>(mark.kind)) << mark.row;
        EXPECT_EQ(item->icon(3).isNull(), mark.kind == CLogViewer::LineKind::kPlain) << mark.row;
    }
    viewer.accept();
}

TEST_F(LogViewerTest, TheMainWindowIsDisabledUntilTheViewerGoes) {
    const std::string path = WriteLog("000001, 2004/01/28, 04:09:21, [001]  Start.\r\n");
    QWidget mainWindow;
    mainWindow.show();
    // Both keys must end the loop, and the owner must come back in either case.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        {
            CLogViewer viewer;
            ASSERT_EQ(viewer.Create("heading", &mainWindow), 1);
            ASSERT_EQ(viewer.LoadLog(path.c_str()), 1);
            EXPECT_FALSE(mainWindow.isEnabled());
            EXPECT_TRUE(viewer.OwnerDisabled());
            // Has to be set before RunUntilClosed, which does not return until the viewer is
            // closed. Naming the viewer as context cancels the timer if the viewer goes first.
            QTimer::singleShot(50, &viewer, [&viewer, key] { QTest::keyClick(&viewer, key); });
            viewer.RunUntilClosed();
            EXPECT_TRUE(viewer.IsDone());
            // Closing is not enough to release the owner: it stays disabled while the viewer
            // object lives and is enabled once the block ends and destroys it.
            EXPECT_FALSE(mainWindow.isEnabled());
        }
        EXPECT_TRUE(mainWindow.isEnabled()) << key;
    }
    // The close button closes it too; a disabled owner stays disabled.
    mainWindow.setEnabled(false);
    {
        CLogViewer viewer;
        ASSERT_EQ(viewer.Create("heading", &mainWindow), 1);
        // False because the owner was already disabled, so the viewer did not do it and must not
        // undo it at the end.
        EXPECT_FALSE(viewer.OwnerDisabled());
        QTimer::singleShot(50, &viewer, [&viewer] { viewer.close(); });
        viewer.RunUntilClosed();
        EXPECT_TRUE(viewer.IsDone());
    }
    EXPECT_FALSE(mainWindow.isEnabled());
}

} // namespace
