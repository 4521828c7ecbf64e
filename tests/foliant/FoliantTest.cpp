/*
 * Draws, measures and opens small PDF documents through the Foliant calls and checks pixels, sizes
 * and error codes. The fixture restarts the library for each test and gives it a folder of its
 * own; Write and Open put a document there and hand back the path or handle that the calls under
 * test take. Pages are drawn on a blue Canvas, so PaintedBounds finds where paint landed, and
 * IsWhite and IsBlack tell which half of the page a pixel shows. A failure is read in two steps:
 * first the call's result, then Foliant_GetLastError, which a later success does not clear.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "Corpus.h"
#include "TestPdf.h"
#include "foliant/Foliant.h"

namespace fs = std::filesystem;

// Readable failure output for rectangles.
void PrintTo(const QRect& rect, std::ostream* out) {
    *out << "(" << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height()
         << ")";
}

namespace {

// Pure blue occurs nowhere on the black and white test pages, so a pixel of another colour was
// painted by the library.
const QRgb kBackground = qRgb(0, 0, 255);

// The margin allows for slight rounding in the renderer. The blue background fails this test by
// its red of 0 and fails IsBlack by its blue of 255, so an unpainted pixel passes neither.
bool IsWhite(QRgb pixel) {
    return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240;
}

bool IsBlack(QRgb pixel) {
    return qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16;
}

// The smallest rectangle holding every pixel that is not the background.
QRect PaintedBounds(const QImage& image) {
    // A default QRect is null, and uniting it with a pixel's rectangle gives just that rectangle.
    // If nothing was painted it stays null, which callers test with isEmpty().
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kBackground)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// A new QImage holds undefined pixels, so the fill is needed before PaintedBounds can compare
// them. RGB32 reads back with full alpha, as qRgb produces, so the comparison with kBackground is
// exact.
QImage Canvas(int width, int height) {
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(kBackground);
    return canvas;
}

class FoliantTest : public ::testing::Test {
protected:
    // The library's state outlives a single test, so it is taken down before it is started,
    // whatever ran earlier in the process.
    void SetUp() override {
        Foliant_Uninitialize();
        ASSERT_EQ(Foliant_Initialize(), 1);
        // The process id keeps test programs running side by side apart, and the test name does so
        // for tests within one process.
        m_folder = fs::temp_directory_path() /
                   ("foliant-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        Foliant_Uninitialize();
        // With an error code, a folder that cannot be removed does not make the clean-up throw.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // Writing a name again replaces the earlier file. The check is an EXPECT because the fatal
    // ASSERT macros work only in functions returning void.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = (m_folder / name).string();
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    // The file is doc.pdf on every call, so a second Open in one test overwrites the file behind
    // the first handle. Tests that need files side by side call Write with different names.
    int Open(const std::vector<TestPage>& pages) const {
        const int handle = Foliant_OpenFile(Write("doc.pdf", MakeTestPdf(pages)).c_str());
        EXPECT_GT(handle, 0) << Foliant_GetLastError();
        return handle;
    }

    fs::path m_folder;
};

TEST_F(FoliantTest, DrawsTheFittedPageCentredInTheRectangle) {
    const int handle = Open({HalfBlackPage(612, 792)});
    QImage canvas = Canvas(200, 200);
    QPainter painter(&canvas);
    // zoom min(24, 18) = 18: 110 x 142 at (10 + 20, 20 + 4).
    ASSERT_EQ(Foliant_DrawPage(handle, &painter, 10, 20, 150, 150), 1);
    // The painter ends before the pixels are read, so that the drawing is complete.
    painter.end();

    // Zoom is a whole percentage rounded down: 150 / 612 gives 24 and 150 / 792 gives 18. At 18 %
    // the page is 110.16 x 142.56, cut to 110 x 142, which leaves margins of 40 / 2 = 20 and 8 / 2
    // = 4.
    EXPECT_EQ(PaintedBounds(canvas), QRect(30, 24, 110, 142));
    // Upright: the white half on top, the black half below (its edge at
    // 396 x 0.18 = 71 rows).
    for (int x : {30, 84, 139}) {
        // The columns are the page's first, a middle one and its last (30 + 110 - 1). Rows 24 and
        // 165 are its first and last, and 93 and 97 lie two rows either side of the edge at 24 +
        // 71 = 95, clear of any blended row.
        EXPECT_TRUE(IsWhite(canvas.pixel(x, 24))) << x;
        EXPECT_TRUE(IsWhite(canvas.pixel(x, 93))) << x;
        EXPECT_TRUE(IsBlack(canvas.pixel(x, 97))) << x;
        EXPECT_TRUE(IsBlack(canvas.pixel(x, 165))) << x;
    }
}

TEST_F(FoliantTest, FitsAndCentresOrRefusesTheRectangle) {
    struct Case {
        const char* name;
        TestPage page;
        QRect target;
        QRect drawn; // empty: refused with 23009
    };
    // The landscape page at 16 % is 126.72 x 97.92, cut to 126 x 97; the margins are 74 / 2 = 37
    // and 3 / 2, rounded down to 1. /Rotate 90 swaps the sides before fitting, so that row expects
    // the same. In the refused rows, 5 / 612 is under 1 %, and 400 points for a 1 point page would
    // need 40000 %, more than a signed 16-bit number holds.
    const Case cases[] = {
        {"portrait in a square", HalfBlackPage(612, 792), {10, 20, 150, 150}, {30, 24, 110, 142}},
        // zoom min(25, 16) = 16: 126 x 97.
        {"landscape in a wide box", HalfBlackPage(792, 612), {0, 0, 200, 100}, {37, 1, 126, 97}},
        {"turned page counts as landscape",
         HalfBlackPage(612, 792, 90),
         {0, 0, 200, 100},
         {37, 1, 126, 97}},
        {"exactly 100 %", HalfBlackPage(100, 50), {5, 5, 100, 50}, {5, 5, 100, 50}},
        {"zero width", HalfBlackPage(612, 792), {10, 20, 0, 150}, {}},
        {"zero height", HalfBlackPage(612, 792), {10, 20, 150, 0}, {}},
        {"negative width", HalfBlackPage(612, 792), {10, 20, -150, 150}, {}},
        {"below 1 %", HalfBlackPage(612, 792), {0, 0, 5, 5}, {}},
        {"zoom beyond 16 bits", HalfBlackPage(1, 1), {0, 0, 400, 400}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int handle = Open({c.page});
        QImage canvas = Canvas(220, 220);
        QPainter painter(&canvas);
        const int result = Foliant_DrawPage(handle, &painter, c.target.x(), c.target.y(),
                                            c.target.width(), c.target.height());
        painter.end();
        // A refusal must leave the canvas untouched as well as return 0, so a caller never sees
        // half a drawing.
        if (c.drawn.isEmpty()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_ZOOM);
            EXPECT_TRUE(PaintedBounds(canvas).isEmpty());
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(PaintedBounds(canvas), c.drawn);
        }
        Foliant_CloseFile(handle);
    }
}

TEST_F(FoliantTest, DrawsOnlyThePartThePainterShowsAndItMatchesTheWhole) {
    const int handle = Open({HalfBlackPage(612, 792)});
    QImage whole = Canvas(200, 200);
    {
        QPainter painter(&whole);
        ASSERT_EQ(Foliant_DrawPage(handle, &painter, 10, 20, 150, 150), 1);
    }
    // A small window onto the same drawing, straddling the black edge.
    QImage part = Canvas(60, 60);
    {
        QPainter painter(&part);
        // Pixel (0, 0) of this device now shows (50, 70) of the whole drawing. The window covers
        // columns 50 to 109 and rows 70 to 129, all inside the page, and the black edge at row 95
        // falls on its row 25.
        painter.translate(-50, -70);
        ASSERT_EQ(Foliant_DrawPage(handle, &painter, 10, 20, 150, 150), 1);
    }
    // The match must be exact: clipping may not shift the page or change its zoom. ASSERT stops at
    // the first differing pixel instead of reporting up to 3600.
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            ASSERT_EQ(part.pixel(x, y), whole.pixel(x + 50, y + 70)) << x << "," << y;

    // Nothing of the page reaches this device: success, nothing painted.
    QImage away = Canvas(20, 20);
    QPainter painter(&away);
    // The page would start at (530, 524), far outside the 20 x 20 device.
    painter.translate(500, 500);
    EXPECT_EQ(Foliant_DrawPage(handle, &painter, 10, 20, 150, 150), 1);
    painter.end();
    EXPECT_TRUE(PaintedBounds(away).isEmpty());
}

TEST_F(FoliantTest, RendersAtTheDevicePixelDensity) {
    const int handle = Open({HalfBlackPage(612, 792)});
    QImage canvas = Canvas(400, 400);
    // The painter now works in units of two pixels, so the call's arguments stay as they are for a
    // 200 x 200 canvas. The result is the 110 x 142 rectangle doubled; the fit is not worked out
    // again, as 792 x 0.36 would give 285 rows and not 284.
    canvas.setDevicePixelRatio(2.0);
    QPainter painter(&canvas);
    ASSERT_EQ(Foliant_DrawPage(handle, &painter, 10, 20, 150, 150), 1);
    painter.end();
    // The same place and size, twice the pixels, and a sharp edge: rows of
    // the white half stay white up to the edge at 396 x 0.36 = 142.56 rows.
    EXPECT_EQ(PaintedBounds(canvas), QRect(60, 48, 220, 284));
    EXPECT_TRUE(IsWhite(canvas.pixel(170, 48 + 141)));
    // PaintedBounds and pixel() count device pixels, hence the 48. A page rendered at 18 % and
    // then stretched would spread its blended row 71 over rows 142 and 143, so black in row 143
    // shows it was rendered at 36 %.
    EXPECT_TRUE(IsBlack(canvas.pixel(170, 48 + 143)));
}

// The library's state is guarded by its call lock: opening, drawing and
// closing from several threads at once neither crashes nor mixes results.
TEST_F(FoliantTest, CallsFromSeveralThreadsAreKeptApart) {
    const std::string path = Write("shared.pdf", MakeTestPdf({HalfBlackPage(612, 792)}));
    // Drawn on one thread before the others start, this is the picture that all 400 later drawings
    // must equal.
    QImage reference = Canvas(160, 160);
    {
        const int handle = Foliant_OpenFile(path.c_str());
        QPainter painter(&reference);
        ASSERT_EQ(Foliant_DrawPage(handle, &painter, 0, 0, 160, 160), 1);
    }
    // The threads only count, and the main thread judges the total after joining them.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                const int handle = Foliant_OpenFile(path.c_str());
                QImage canvas = Canvas(160, 160);
                QPainter painter(&canvas);
                int count = 0;
                // The chain stops at the first failing call. A failed drawing can count twice,
                // here and in the comparison below, which does no harm since only a total of zero
                // passes.
                if (handle <= 0 || Foliant_GetFileInfo(handle, &count) != 1 || count != 1 ||
                    Foliant_DrawPage(handle, &painter, 0, 0, 160, 160) != 1 ||
                    Foliant_CloseFile(handle) != 1)
                    ++mismatches;
                painter.end();
                if (canvas != reference)
                    ++mismatches;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(FoliantTest, CopiesTheFittedPageToTheClipboard) {
    const int handle = Open({HalfBlackPage(612, 792)});
    int width = 0;
    int height = 0;
    // The box sets the zoom only: the copied image has the size of the page, 110 x 142, with no
    // margins. Its black half begins near row 71, between the two rows probed below.
    ASSERT_EQ(Foliant_CopyToClipboard(handle, 150, 150, &width, &height), 1);
    EXPECT_EQ(width, 110);
    EXPECT_EQ(height, 142);
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(110, 142));
    EXPECT_TRUE(IsWhite(copied.pixel(55, 5)));
    EXPECT_TRUE(IsBlack(copied.pixel(55, 130)));

    // The clipboard belongs to the application's thread.
    int fromOtherThread = -1;
    // Joining at once keeps the captured locals alive and lets this thread read the result without
    // a race. The start value of -1 tells a refusal, which is 0, from a call that never stored
    // anything.
    std::thread([&] {
        fromOtherThread = Foliant_CopyToClipboard(handle, 150, 150, &width, &height);
    }).join();
    EXPECT_EQ(fromOtherThread, 0);
    // The failure happened on the other thread and is read on this one, so the last error is
    // shared between threads.
    EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_CLIPBOARD);

    // The odd value shows that a refused call leaves both outputs as they were.
    width = height = -7;
    EXPECT_EQ(Foliant_CopyToClipboard(handle, 0, 150, &width, &height), 0);
    EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_ZOOM);
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
}

TEST_F(FoliantTest, SampleDocumentsOpenAndDraw) {
    for (const CorpusFile& file : StandardCorpusFiles()) {
        if (file.kind != CorpusKind::Pdf)
            continue;
        SCOPED_TRACE(file.name);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(MakeCorpusFile(file, bytes, error)) << error;
        // The same name serves every sample, because each handle is closed before the next round
        // writes the file again.
        const std::string path = Write("sample.pdf", std::string(bytes.begin(), bytes.end()));
        const int handle = Foliant_OpenFile(path.c_str());
        ASSERT_GT(handle, 0);
        int count = 0;
        int size[2] = {0, 0};
        EXPECT_EQ(Foliant_GetFileInfo(handle, &count), 1);
        EXPECT_EQ(count, file.pages);
        // The corpus entry's width and height are compared with the last page, so that page is
        // made active first; the drawing below shows it too.
        ASSERT_EQ(Foliant_SetActivePage(handle, count - 1), 1);
        EXPECT_EQ(Foliant_GetPageInfo(handle, size), 1);
        EXPECT_EQ(size[0], file.width);
        EXPECT_EQ(size[1], file.height);

        QImage canvas = Canvas(160, 160);
        QPainter painter(&canvas);
        ASSERT_EQ(Foliant_DrawPage(handle, &painter, 0, 0, 160, 160), 1);
        painter.end();
        // A4 in 160 x 160: zoom 19, 113 x 159 centred; something is drawn
        // on the white paper.
        EXPECT_EQ(PaintedBounds(canvas), QRect(23, 0, 113, 159));
        bool inked = false;
        // The scan keeps to the page's rectangle, columns 23 to 135 and rows 0 to 158. One step
        // outside, the blue background would count as ink and the check would pass on a blank
        // page.
        for (int y = 0; y < 159 && !inked; ++y)
            for (int x = 23; x < 136 && !inked; ++x)
                inked = !IsWhite(canvas.pixel(x, y));
        EXPECT_TRUE(inked);
        EXPECT_EQ(Foliant_CloseFile(handle), 1);
    }
}

TEST_F(FoliantTest, ActivePageAndItsSize) {
    const int handle =
        Open({HalfBlackPage(612, 792), HalfBlackPage(842, 595), HalfBlackPage(200, 100, 270)});
    int count = 0;
    ASSERT_EQ(Foliant_GetFileInfo(handle, &count), 1);
    EXPECT_EQ(count, 3);

    struct Step {
        int page;
        int error; // 0: accepted
        int activeAfter;
        int width;
        int height;
    };
    // The steps run on one handle and build on each other, so their order matters. Pages count
    // from 0: with three pages, 2 is the last, 3 gets past the range check and fails in the
    // renderer, and 4 fails the range check itself.
    const Step steps[] = {
        {0, 0, 0, 612, 792},                         // already active
        {1, 0, 1, 842, 595},                         // sizes follow the active page
        {2, 0, 2, 100, 200},                         // turned page: width and height swap
        {3, FOLIANT_ERROR_RENDERER, 2, 100, 200},    // the count passes, no such page
        {4, FOLIANT_ERROR_PAGE_INDEX, 2, 100, 200},  // count + 1
        {-1, FOLIANT_ERROR_PAGE_INDEX, 2, 100, 200}, // negative
        {0, 0, 0, 612, 792},                         // back to the first
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.page);
        EXPECT_EQ(Foliant_SetActivePage(handle, step.page), step.error == 0 ? 1 : 0);
        if (step.error != 0) {
            EXPECT_EQ(Foliant_GetLastError(), step.error);
        }
        // Read after refused steps too: the three refusals must leave page 2 active, with its size
        // of 100 x 200.
        int active = -1;
        ASSERT_EQ(Foliant_GetActivePage(handle, &active), 1);
        EXPECT_EQ(active, step.activeAfter);
        int size[2] = {0, 0};
        ASSERT_EQ(Foliant_GetPageInfo(handle, size), 1);
        EXPECT_EQ(size[0], step.width);
        EXPECT_EQ(size[1], step.height);
    }
}

TEST_F(FoliantTest, NullArgumentsAndUnknownHandles) {
    const int handle = Open({HalfBlackPage(612, 792)});
    // The canvas is never drawn on. The painter only has to be non-null, so that the handle is the
    // one bad argument.
    QImage canvas = Canvas(10, 10);
    QPainter painter(&canvas);
    int value = 0;
    int size[2] = {0, 0};

    using Export = std::function<int(int)>;
    struct Case {
        const char* name;
        Export call;
        bool outputsGiven; // false: the null-argument form of the call
    };
    const Case cases[] = {
        {"GetFileInfo", [&](int h) { return Foliant_GetFileInfo(h, &value); }, true},
        {"GetFileInfo null", [](int h) { return Foliant_GetFileInfo(h, nullptr); }, false},
        {"GetPageInfo", [&](int h) { return Foliant_GetPageInfo(h, size); }, true},
        {"GetPageInfo null", [](int h) { return Foliant_GetPageInfo(h, nullptr); }, false},
        {"GetActivePage", [&](int h) { return Foliant_GetActivePage(h, &value); }, true},
        {"GetActivePage null", [](int h) { return Foliant_GetActivePage(h, nullptr); }, false},
        {"SetActivePage", [](int h) { return Foliant_SetActivePage(h, 0); }, true},
        {"DrawPage", [&](int h) { return Foliant_DrawPage(h, &painter, 0, 0, 10, 10); }, true},
        {"DrawPage null", [](int h) { return Foliant_DrawPage(h, nullptr, 0, 0, 10, 10); }, false},
        {"CopyToClipboard",
         [&](int h) { return Foliant_CopyToClipboard(h, 10, 10, &value, &value); }, true},
        {"CopyToClipboard null width",
         [&](int h) { return Foliant_CopyToClipboard(h, 10, 10, nullptr, &value); }, false},
        {"CopyToClipboard null height",
         [&](int h) { return Foliant_CopyToClipboard(h, 10, 10, &value, nullptr); }, false},
        {"CloseFile", [](int h) { return Foliant_CloseFile(h); }, true},
    };
    // This number was valid once, so it checks that a closed handle is not accepted again while
    // another document is open.
    const int closed = Open({HalfBlackPage(612, 792)});
    ASSERT_EQ(Foliant_CloseFile(closed), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int unknown : {0, -1, closed, handle + 1000}) {
            EXPECT_EQ(c.call(unknown), 0) << unknown;
            // Null arguments are checked before the handle: with both wrong, the null argument is
            // what gets recorded.
            EXPECT_EQ(Foliant_GetLastError(),
                      c.outputsGiven ? FOLIANT_ERROR_HANDLE : FOLIANT_ERROR_NULL_ARGUMENT)
                << unknown;
        }
        // Only the null forms run on the good handle. The other rows, CloseFile among them, would
        // succeed there and spoil the document for the rows after them.
        if (!c.outputsGiven) {
            EXPECT_EQ(c.call(handle), 0);
            EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_NULL_ARGUMENT);
        }
    }
    // OpenFile reports failure as -1, where the other calls return 0.
    EXPECT_EQ(Foliant_OpenFile(nullptr), -1);
    EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_NULL_ARGUMENT);
    // The document itself is unharmed.
    EXPECT_EQ(Foliant_GetFileInfo(handle, &value), 1);
    EXPECT_EQ(value, 1);
}

TEST_F(FoliantTest, FilesThatAreNoReadablePdfFailToOpen) {
    const std::string valid = MakeTestPdf({HalfBlackPage(612, 792), HalfBlackPage(612, 792)});
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. The
    // library must refuse it without waiting, or the test hangs.
    const std::string fifo = (m_folder / "fifo.pdf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
    };
    // The files are written while the table is built. Half of the valid document lacks the tail,
    // where a PDF says how to find its objects.
    const Case cases[] = {
        {"garbage", Write("garbage.pdf", "This is no PDF at all, just some words.\n")},
        {"truncated", Write("truncated.pdf", valid.substr(0, valid.size() / 2))},
        {"empty", Write("empty.pdf", "")},
        {"header only", Write("header.pdf", "%PDF-1.4\n")},
        {"encrypted", Write("locked.pdf", EncryptTestPdf(valid, "secret"))},
        {"no pages", Write("pageless.pdf", MakePagelessPdf())},
        {"missing", (m_folder / "missing.pdf").string()},
        {"folder", m_folder.string()},
        {"fifo", fifo},
        {"empty path", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Foliant_OpenFile(c.path.c_str()), -1);
        // Whatever the cause, from a missing file to a password, the caller sees the same error
        // code.
        EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_OPEN);
    }
    // The same document without its password opens.
    const int handle = Foliant_OpenFile(Write("open.pdf", EncryptTestPdf(valid, "")).c_str());
    ASSERT_GT(handle, 0);
    int count = 0;
    EXPECT_EQ(Foliant_GetFileInfo(handle, &count), 1);
    EXPECT_EQ(count, 2);
}

TEST_F(FoliantTest, SuccessLeavesTheLastErrorAsItWas) {
    const int handle = Open({HalfBlackPage(612, 792)});
    // The document has one page, so 5 is beyond the page count and fails the range check. Page 1
    // would give the renderer's error instead.
    ASSERT_EQ(Foliant_SetActivePage(handle, 5), 0);
    ASSERT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_PAGE_INDEX);
    int value = 0;
    int size[2] = {0, 0};
    EXPECT_EQ(Foliant_GetFileInfo(handle, &value), 1);
    EXPECT_EQ(Foliant_GetPageInfo(handle, size), 1);
    EXPECT_EQ(Foliant_SetActivePage(handle, 0), 1);
    EXPECT_GT(Foliant_OpenFile(Write("b.pdf", MakeTestPdf({HalfBlackPage(9, 9)})).c_str()), 0);
    EXPECT_EQ(Foliant_CloseFile(handle), 1);
    // The document b.pdf is still open at this point, and shutting down succeeds all the same.
    EXPECT_EQ(Foliant_Uninitialize(), 1);
    EXPECT_EQ(Foliant_Initialize(), 1);
    // The error even survives a restart of the library, so the fixture's SetUp does not clear it.
    // Foliant_GetLastError therefore says something about a call only when that call has just
    // failed.
    EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_PAGE_INDEX);
}

} // namespace
