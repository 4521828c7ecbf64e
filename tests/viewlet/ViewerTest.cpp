/*
 * Drives the viewer from its command line to the pixels on the screen. A launch object is parsed
 * from arguments and handed to a window, which is sized, shown and waited for before the document
 * is opened; the tests then grab the viewport and judge dark, light or coloured spots inside the
 * page rectangle. That order matters, since zoom and page position are measured against the
 * viewport. Sample files come from a folder owned by the fixture. One test starts the built
 * program itself, and main sets up Qt without a display before any of them run.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>

#include <QApplication>
#include <QProcess>
#include <QTest>

#include "ImagingSamples.h"
#include "PageView.h"
#include "ViewerLaunch.h"
#include "ViewerWindow.h"

namespace {

// Goes through the real argument parser and then fixes the window at 600 by 800, which the size
// and zoom checks below count on. The parser is checked with EXPECT because GoogleTest's ASSERT
// macros cannot be used in a function that returns a value.
CViewerLaunch LaunchFor(const std::string& name, const std::string& path) {
    CViewerLaunch launch;
    const char* argv[] = {"viewlet", CViewerLaunch::kToolkitLiteral, name.c_str(), path.c_str()};
    EXPECT_TRUE(launch.ParseArguments(4, argv));
    launch.SetGeometry(CViewerLaunch::Geometry{30, 40, 600, 800});
    return launch;
}

// Mid-greys are in neither count, so the two need not add up to the page area.
struct PageInk {
    long dark = 0;
    long light = 0;
};

// What the view shows of the page: dark and light pixels inside it.
PageInk InkOf(const CViewerWindow& window, QImage* shot = nullptr) {
    const QImage image = window.View()->viewport()->grab().toImage();
    // An enlarged page reaches beyond the viewport; without the intersection the loops would ask
    // for pixels outside the grabbed image.
    const QRect page = window.View()->PageRect().intersected(image.rect());
    PageInk ink;
    // The bottom and right of a QRect are its last row and column, not one past them, hence the <=
    // in both loops.
    for (int y = page.top(); y <= page.bottom(); ++y) {
        for (int x = page.left(); x <= page.right(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            // Each comparison adds 0 or 1. A grey of 30 counts as dark, 220 as light and 100 as
            // neither.
            ink.dark += grey < 64;
            ink.light += grey > 192;
        }
    }
    if (shot != nullptr) {
        *shot = image;
    }
    return ink;
}

TEST(ViewerLaunch, TakesOnlyTheFourArgumentsArkletoPasses) {
    struct Case {
        std::vector<const char*> argv;
        bool accepted;
    };
    // The count includes the program name, so exactly four entries are needed. The literal is
    // compared with its case, and the path must not be empty.
    const Case cases[] = {
        {{"viewlet", "TESKARI-ARK-TOOLKIT", "Scan 01.tif", "/tmp/x"}, true},
        {{"viewlet", "TESKARI-ARK-TOOLKIT", "-style", "/tmp/x"}, true}, // a name, not an option
        {{"viewlet", "TESKARI-ARK-TOOLKIT", "", "/tmp/x"}, true},
        {{"viewlet", "teskari-ark-toolkit", "a.tif", "/tmp/x"}, false},
        {{"viewlet", "TESKARI-ARK-TOOLKIT", "a.tif", ""}, false},
        {{"viewlet", "TESKARI-ARK-TOOLKIT", "a.tif"}, false},
        {{"viewlet", "TESKARI-ARK-TOOLKIT", "a.tif", "/tmp/x", "more"}, false},
        {{"viewlet", "/tmp/x"}, false},
        {{"viewlet"}, false},
    };
    for (const auto& c : cases) {
        CViewerLaunch launch;
        EXPECT_EQ(launch.ParseArguments(static_cast<int>(c.argv.size()), c.argv.data()), c.accepted)
            << c.argv.size() << " arguments, last " << c.argv.back();
    }
}

TEST(ViewerLaunch, GeometryEntry) {
    using G = CViewerLaunch::Geometry;
    struct Case {
        const char* text;
        std::optional<G> expected;
    };
    // Blanks around a number are accepted. A width of 20 and a height of 10 are both raised to 48,
    // whereas a wrong number of fields, letters or a value too large for an int make the whole
    // entry invalid.
    const Case cases[] = {
        {"30,60,550,260", G{30, 60, 550, 260}},
        {"-10, 5 ,520,520", G{-10, 5, 520, 520}},
        {"0,0,20,10", G{0, 0, 48, 48}}, // raised to the smallest size
        {"1,2,3", std::nullopt},
        {"1,2,3,4,5", std::nullopt},
        {"a,b,c,d", std::nullopt},
        {"99999999999,0,100,100", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        const auto g = CViewerLaunch::ParseGeometry(c.text);
        // Stops the test on a mismatch, because the comparisons below would otherwise read an
        // expected value that is not there.
        ASSERT_EQ(g.has_value(), c.expected.has_value());
        if (g) {
            EXPECT_EQ(g->x, c.expected->x);
            EXPECT_EQ(g->y, c.expected->y);
            EXPECT_EQ(g->width, c.expected->width);
            EXPECT_EQ(g->height, c.expected->height);
        }
    }
}

TEST(ViewerProgram, RefusesOtherCommandLinesWithUsage) {
    const QString program = QStringLiteral(ARK_PROGRAM_DIR "/viewlet");
    // QProcess supplies the program name itself, so the second list reaches the program as three
    // arguments, one too few.
    const QStringList wrong[] = {
        {},
        {QStringLiteral("TESKARI-ARK-TOOLKIT"), QStringLiteral("a.jpg")},
        {QStringLiteral("OTHER"), QStringLiteral("a.jpg"), QStringLiteral("/tmp/a.jpg")},
    };
    for (const QStringList& args : wrong) {
        QProcess process;
        process.start(program, args);
        // A viewer that wrongly accepted the arguments would stay open, and the wait would fail
        // after 20 seconds. It also fails when the program cannot be started, so the viewer has to
        // be built first.
        ASSERT_TRUE(process.waitForFinished(20000)) << args.join(' ').toStdString();
        // The exit code is only meaningful after a normal exit, not after a crash.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardError().contains("usage: viewlet TESKARI-ARK-TOOLKIT"));
    }
}

// GoogleTest makes a new fixture object for each test, so sample files are not shared between
// tests. As a member the folder also outlives the windows declared in the test bodies.
class Viewer : public testing::Test {
protected:
    CSampleFolder m_folder;
};

TEST_F(Viewer, PagesThroughAThreePageTiff) {
    const std::string path = m_folder.WriteCorpusSample("SCAN0001.tif");
    CViewerWindow window(LaunchFor("SCAN0001.tif", path));
    window.ApplyGeometry();
    window.show();
    // Waiting until the window is exposed gives the viewport its laid-out size before the document
    // is opened and grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.OpenDocument());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("SCAN0001.tif - Viewlet"));
    EXPECT_EQ(window.PageCount(), 3);
    EXPECT_EQ(window.size(), QSize(600, 800));

    // The page keys move through the pages and stop at both ends.
    struct Step {
        Qt::Key key;
        int page;
    };
    // Pages count from 0 here but from 1 in the status text. From page 0 the keys give 1, 2, 2, 1,
    // 0, 0, 2: the third PageDown and the PageUp after Home have nowhere to go.
    const Step steps[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 2},
                          {Qt::Key_PageUp, 1},   {Qt::Key_Home, 0},     {Qt::Key_PageUp, 0},
                          {Qt::Key_End, 2}};
    QImage first;
    const PageInk ink = InkOf(window, &first);
    EXPECT_GT(ink.dark, 1000) << "the first page shows its text";
    EXPECT_GT(ink.light, ink.dark);
    EXPECT_EQ(window.PageStatusText(), QStringLiteral("TIFF   Page 1 of 3"));
    for (const Step& step : steps) {
        QTest::keyClick(&window, step.key);
        EXPECT_EQ(window.CurrentPage(), step.page);
        EXPECT_TRUE(window.View()->HasPage());
        // Turning a page must not end the fitted state.
        EXPECT_TRUE(window.View()->IsFitted());
    }
    // The last key was End, so this picture is page 3 and can be compared with the one taken
    // before the steps.
    QImage last;
    EXPECT_GT(InkOf(window, &last).dark, 1000);
    EXPECT_NE(first, last) << "each page shows its own label and chart";
    EXPECT_EQ(window.PageStatusText(), QStringLiteral("TIFF   Page 3 of 3"));
    EXPECT_EQ(window.View()->accessibleName(), QStringLiteral("SCAN0001.tif, page 3 of 3"))
        << "a screen reader names the picture";
}

TEST_F(Viewer, ZoomInOutAndFit) {
    const std::string path = m_folder.WriteCorpusSample("Colour A4 300dpi.jpg");
    CViewerWindow window(LaunchFor("Colour A4 300dpi.jpg", path));
    window.ApplyGeometry();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.OpenDocument());
    CPageView* view = window.View();
    const double fit = view->Zoom();
    EXPECT_TRUE(view->IsFitted());
    EXPECT_LE(view->PageRect().height(), view->viewport()->height());
    // An A4 page at 300 dpi is 3508 pixels high, and the fit leaves 16 pixels of the viewport
    // height free. A viewport 760 high would give 744 / 3508, about 0.212. The height decides
    // because this window is relatively wider than the page.
    EXPECT_NEAR(fit, (view->viewport()->height() - 16) / 3508.0, 0.01);

    window.ZoomIn();
    EXPECT_FALSE(view->IsFitted());
    EXPECT_NEAR(view->Zoom(), fit * CPageView::kZoomStep, 1e-9);
    QTest::keyClick(&window, Qt::Key_Minus);
    QTest::keyClick(&window, Qt::Key_Minus);
    // One step in and two steps out leave the zoom one step below the fit, which also shows that
    // the key and the method use the same step.
    EXPECT_NEAR(view->Zoom(), fit / CPageView::kZoomStep, 1e-9);
    // Thirty steps are more than enough to reach the limit; the exact comparison then shows that
    // the zoom stops at kMaxZoom and does not step past it.
    for (int i = 0; i < 30; ++i) {
        window.ZoomIn();
    }
    EXPECT_DOUBLE_EQ(view->Zoom(), CPageView::kMaxZoom);
    const PageInk enlarged = InkOf(window);
    EXPECT_GT(enlarged.dark + enlarged.light, 0) << "an enlarged page is still drawn";
    window.FitToWindow();
    EXPECT_TRUE(view->IsFitted());
    // The window has not changed size since the first measurement, so fitting again must give the
    // same factor.
    EXPECT_DOUBLE_EQ(view->Zoom(), fit);
    // A fitted page follows the window's size.
    window.resize(400, 500);
    // Lets Qt deliver what the resize has queued, so that the view has fitted the page anew before
    // its zoom is read.
    QApplication::processEvents();
    EXPECT_LT(view->Zoom(), fit);
}

TEST_F(Viewer, ShowsJpegPdfAndColourTiff) {
    struct Case {
        std::string name;
        std::string path;
        int pages;
        QString kind;
        // Zero cannot be mistaken for a colour, since qRgb sets the alpha bits and even black is
        // therefore not 0.
        QRgb headingColour; // the page's top band; 0 for none
    };
    const std::string colourTiff = m_folder / "colour.tif";
    ASSERT_TRUE(WriteRgbTiff(colourTiff, 640, 480));
    const Case cases[] = {
        {"Colour A4 300dpi.jpg", m_folder.WriteCorpusSample("Colour A4 300dpi.jpg"), 1,
         QStringLiteral("JPEG"), qRgb(20, 50, 120)},
        {"grey-small.jpg", m_folder.WriteCorpusSample("grey-small.jpg"), 1, QStringLiteral("JPEG"),
         0},
        {"Quarterly_report_2005_final.pdf",
         m_folder.WriteCorpusSample("Quarterly_report_2005_final.pdf"), 3, QStringLiteral("PDF"),
         qRgb(20, 51, 120)},
        {"Photo album.pdf", m_folder.WriteCorpusSample("Photo album.pdf"), 2, QStringLiteral("PDF"),
         0},
        {"colour.tif", colourTiff, 1, QStringLiteral("TIFF"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CViewerWindow window(LaunchFor(c.name, c.path));
        window.ApplyGeometry();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(window.OpenDocument());
        EXPECT_EQ(window.PageCount(), c.pages);
        EXPECT_TRUE(window.PageStatusText().startsWith(c.kind));
        QImage shot;
        const PageInk ink = InkOf(window, &shot);
        EXPECT_GT(ink.dark + ink.light, 0);
        if (c.headingColour != 0) {
            const QRect page = window.View()->PageRect();
            // The sample is taken in the middle of the page, 3 pixels below its top edge, which is
            // inside the band. The margin of 20 per channel allows for JPEG loss and for scaling.
            const QRgb seen = shot.pixel(page.left() + page.width() / 2, page.top() + 3);
            EXPECT_NEAR(qRed(seen), qRed(c.headingColour), 20);
            EXPECT_NEAR(qGreen(seen), qGreen(c.headingColour), 20);
            EXPECT_NEAR(qBlue(seen), qBlue(c.headingColour), 20);
        }
        window.LastPage();
        // Page numbers start at 0, so a 3-page document ends at 2.
        EXPECT_EQ(window.CurrentPage(), c.pages - 1);
        EXPECT_TRUE(window.View()->HasPage());
    }
}

// A PDF without its "%PDF-" header opens as the PDF library reads it.
TEST_F(Viewer, APdfWithoutItsHeaderStillOpens) {
    std::vector<uint8_t> pdf = ReadFileBytes(m_folder.WriteCorpusSample("Meeting notes.pdf"));
    // Takes at most 16 bytes and never more than the file has. The search that follows is anchored
    // at position 0, so it tests for a prefix.
    const std::string head(pdf.begin(), pdf.begin() + std::min<std::size_t>(pdf.size(), 16));
    ASSERT_EQ(head.rfind("%PDF-", 0), 0u);
    // The header line goes (comment bytes of the same length stay out).
    const auto lineEnd = std::find(pdf.begin(), pdf.end(), '\n');
    ASSERT_NE(lineEnd, pdf.end());
    // The header is blanked and not erased: a PDF finds its objects by byte offset, and removing
    // bytes would shift them all and break more than the header.
    std::fill(pdf.begin(), lineEnd, ' ');
    CViewerWindow window(LaunchFor("no header.pdf", m_folder.Write("no header.pdf", pdf)));
    window.ApplyGeometry();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.OpenDocument()) << window.View()->Message().toStdString();
    EXPECT_TRUE(window.View()->HasPage());
}

TEST_F(Viewer, UnreadableFilesShowAMessage) {
    const std::vector<uint8_t> jpeg = ReadFileBytes(m_folder.WriteCorpusSample("IMG_0002.JPG"));
    const std::vector<uint8_t> pdf = ReadFileBytes(m_folder.WriteCorpusSample("Meeting notes.pdf"));
    std::vector<uint8_t> text(400, 'x');
    // Each row fails in its own way: halves and thirds of good files, no content, plain text, no
    // file, a folder. The TIFF row is a valid 8-byte header whose directory offset is 8, exactly
    // the end of the file, so there is no directory to read.
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"cut.jpg", m_folder.Write("cut.jpg", {jpeg.begin(), jpeg.begin() + jpeg.size() / 2})},
        {"cut.pdf", m_folder.Write("cut.pdf", {pdf.begin(), pdf.begin() + pdf.size() / 3})},
        {"empty.pdf", m_folder.Write("empty.pdf", {})},
        {"Welcome.txt", m_folder.Write("Welcome.txt", text)},
        {"tiff-header.tif", m_folder.Write("tiff-header.tif", {'I', 'I', 42, 0, 8, 0, 0, 0})},
        {"missing.jpg", m_folder / "missing.jpg"},
        {"a folder", m_folder.Path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CViewerWindow window(LaunchFor(c.name, c.path));
        window.ApplyGeometry();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A failed open is reported twice, by the return value and by a message in the view, which
        // screen readers get as the description.
        EXPECT_FALSE(window.OpenDocument());
        EXPECT_FALSE(window.View()->HasPage());
        EXPECT_TRUE(window.View()->Message().contains("cannot be shown."))
            << window.View()->Message().toStdString();
        EXPECT_EQ(window.View()->accessibleDescription(), window.View()->Message());
        // The window stays usable: paging and zooming do nothing harmful.
        window.NextPage();
        window.ZoomIn();
        window.FitToWindow();
        EXPECT_FALSE(window.View()->HasPage());
    }
}

// The page corner (top-left, top-right, bottom-right, bottom-left) whose
// outer quarter is dark on the screen; -1 unless exactly one is.
int DarkCorner(const CViewerWindow& window) {
    // Expects a page that lies wholly inside the viewport, as a fitted one does, since the spots
    // are not checked against the image.
    const QImage shot = window.View()->viewport()->grab().toImage();
    const QRect page = window.View()->PageRect();
    // An eighth of each side is the middle of the outer quarter: on a page of 320 by 160 the spots
    // lie 40 and 20 pixels in from the edges.
    const int dx = page.width() / 8, dy = page.height() / 8;
    const QPoint spots[] = {{page.left() + dx, page.top() + dy},
                            {page.right() - dx, page.top() + dy},
                            {page.right() - dx, page.bottom() - dy},
                            {page.left() + dx, page.bottom() - dy}};
    int found = -1;
    for (int c = 0; c < 4; ++c) {
        if (qGray(shot.pixel(spots[c])) < 64) {
            // A second dark corner makes the answer ambiguous, so the search gives up instead of
            // reporting the first.
            if (found >= 0) {
                return -1;
            }
            found = c;
        }
    }
    return found;
}

TEST_F(Viewer, PicturesTurnByTheirOrientation) {
    // Where the stored top-left corner is seen (as DarkCorner counts) and
    // whether the sides swap, for the values 1 to 8 of EXIF and TIFF.
    const struct {
        int corner;
        bool swapped;
    } seen[] = {{0, false}, {1, false}, {2, false}, {3, false},
                {0, true},  {1, true},  {2, true},  {3, true}};
    // The picture is twice as wide as high, so a swap of the sides shows as portrait instead of
    // landscape; a square would hide it.
    constexpr int kWidth = 320, kHeight = 160;
    const SamplePicture picture = MarkedPicture(kWidth, kHeight, 3);
    enum class Kind { Jpeg, BilevelTiff, ColourTiff };
    for (int o = 1; o <= 8; ++o) {
        for (Kind kind : {Kind::Jpeg, Kind::BilevelTiff, Kind::ColourTiff}) {
            SCOPED_TRACE("orientation " + std::to_string(o) + " kind " +
                         std::to_string(static_cast<int>(kind)));
            std::string path = m_folder / "turned";
            if (kind == Kind::Jpeg) {
                // The second argument is true for even orientations, so both settings of ExifBlock
                // are used with four values each.
                path = m_folder.Write("turned.jpg", EncodeJpeg(picture, ExifBlock(o, o % 2 == 0)));
            } else if (kind == Kind::BilevelTiff) {
                BilevelLayout layout;
                layout.orientation = o;
                ASSERT_TRUE(WriteBilevelTiff(path, BilevelRows(picture), kWidth, kHeight, layout));
            } else {
                ASSERT_TRUE(WriteRgbTiff(path, picture, o));
            }
            CViewerWindow window(LaunchFor("turned", path));
            window.ApplyGeometry();
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            ASSERT_TRUE(window.OpenDocument()) << window.View()->Message().toStdString();
            const QRect page = window.View()->PageRect();
            const bool swapped = seen[o - 1].swapped;
            EXPECT_EQ(page.width() > page.height(), !swapped)
                << page.width() << "x" << page.height();
            // The picture's own size has to turn as well, not just the rectangle it is drawn in.
            const QSize picturePixels = window.View()->PictureSize();
            EXPECT_EQ(picturePixels.width() > picturePixels.height(), !swapped);
            EXPECT_EQ(DarkCorner(window), seen[o - 1].corner);
        }
    }
}

// A cut CMYK JPEG says so as a cut colour one does; a whole one shows.
TEST_F(Viewer, CutJpegsSayDamagedOrIncomplete) {
    SamplePicture cmyk = MarkedPicture(640, 480, 4);
    // There are four bytes per pixel and only the first is set. The other inks stay as drawn, so
    // the marked corner can still be found as dark at the end of the test.
    for (size_t at = 0; at < cmyk.pixels.size(); at += 4) {
        cmyk.pixels[at] = 255; // cyan ink all over
    }
    const std::vector<uint8_t> cmykBytes = EncodeJpeg(cmyk, {});
    const std::vector<uint8_t> rgbBytes = EncodeJpeg(MarkedPicture(640, 480, 3), {});
    // Keeps the first half of the bytes, so the JPEG header is there but the picture data breaks
    // off.
    auto cut = [](const std::vector<uint8_t>& bytes) {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2);
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"cut-cmyk.jpg", cut(cmykBytes)}, {"cut-rgb.jpg", cut(rgbBytes)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CViewerWindow window(LaunchFor(c.name, m_folder.Write(c.name, c.bytes)));
        window.ApplyGeometry();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_FALSE(window.OpenDocument());
        EXPECT_EQ(window.View()->Message(),
                  QStringLiteral("This page cannot be shown.\n\n"
                                 "The JPEG picture is damaged or incomplete."));
    }
    CViewerWindow window(LaunchFor("cmyk.jpg", m_folder.Write("cmyk.jpg", cmykBytes)));
    window.ApplyGeometry();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.OpenDocument());
    const QImage shot = window.View()->viewport()->grab().toImage();
    const QRect page = window.View()->PageRect();
    // Full cyan ink takes away red and leaves green and blue, so the centre must be low in red and
    // high in the other two. Inverted ink values would give the opposite.
    const QRgb cyan = shot.pixel(page.center());
    EXPECT_LT(qRed(cyan), 40);
    EXPECT_GT(qGreen(cyan), 215);
    EXPECT_GT(qBlue(cyan), 215);
    EXPECT_EQ(DarkCorner(window), 0);
}

// A large picture is decoded at the scale shown; zooming in decodes it
// again, at full resolution only from 100 % on.
TEST_F(Viewer, LargeJpegsDecodeAtTheScaleShown) {
    constexpr int kWidth = 4000, kHeight = 3000;
    const std::string path =
        m_folder.WriteGenerated("large.jpg", CorpusKind::Jpeg, kWidth, kHeight, 3, 1, 1);
    CViewerWindow window(LaunchFor("large.jpg", path));
    window.ApplyGeometry();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.OpenDocument());
    CPageView* view = window.View();
    // Enough pixels for the screen, and no more than twice as many per side.
    auto checkScale = [view](const char* when) {
        SCOPED_TRACE(when);
        // Compares the size drawn on the screen with the size of the decoded picture behind it.
        // Fewer decoded pixels than shown would look blurred; twice as many or more would waste
        // memory.
        const QSize shown = view->PageRect().size();
        const QSize decoded = view->PictureSize();
        EXPECT_GE(decoded.width(), shown.width());
        EXPECT_GE(decoded.height(), shown.height());
        EXPECT_LT(decoded.width(), 2 * shown.width());
        // Cross-multiplying compares the proportions without rounding: 1000 by 750 gives 3,000,000
        // on both sides.
        EXPECT_EQ(decoded.width() * kHeight, decoded.height() * kWidth);
    };
    checkScale("fitted");
    // In a window 600 wide the fitted page is narrower than 600, so a quarter of the size, 1000 by
    // 750, already has enough pixels.
    EXPECT_LE(view->PictureSize().width(), kWidth / 4);
    // The loop ends before the zoom reaches 0.5: its last step starts below 0.5 / kZoomStep. The
    // page is then less than 2000 wide, so a reduced picture still suffices.
    while (view->Zoom() < 0.5 / CPageView::kZoomStep) {
        window.ZoomIn();
    }
    checkScale("zoomed in");
    EXPECT_LT(view->PictureSize().width(), kWidth);
    // Continues to 100 % or the first step beyond it, where the full 4000 by 3000 pixels are
    // expected.
    while (view->Zoom() < 1.0) {
        window.ZoomIn();
    }
    EXPECT_EQ(view->PictureSize(), QSize(kWidth, kHeight));
    window.FitToWindow();
    // Fitting again must also bring the decoded size back down; keeping the full picture would
    // break the upper bound in checkScale.
    checkScale("fitted again");
    EXPECT_TRUE(view->HasPage());
}

TEST_F(Viewer, AboutShowsTheVersionsFromTheEnvironment) {
    const std::string path = m_folder.WriteCorpusSample("tiny.jpg");
    ::setenv("VersionSystem", "1, 0, 0, 0", 1);
    ::setenv("VersionResource", "2, 3, 4, 5", 1);
    CViewerLaunch launch = LaunchFor("tiny.jpg", path);
    // Has to come after the variables are set and before the window is built from the launch
    // object.
    launch.ReadEnvironment();
    CViewerWindow window(launch);
    EXPECT_TRUE(window.AboutText().contains("VersionSystem: 1, 0, 0, 0"));
    EXPECT_TRUE(window.AboutText().contains("VersionResource: 2, 3, 4, 5"));

    ::unsetenv("VersionSystem");
    ::unsetenv("VersionResource");
    // Reading again with the variables gone must replace the earlier values by "unknown". The
    // second window is needed because the first was built from the old state.
    launch.ReadEnvironment();
    CViewerWindow bare(launch);
    EXPECT_TRUE(bare.AboutText().contains("VersionSystem: unknown"));
    EXPECT_TRUE(bare.AboutText().contains("VersionResource: unknown"));
}

} // namespace

// The platform is set before QApplication is constructed, because Qt chooses its platform plugin
// there; offscreen needs no display, and the viewer started through QProcess inherits the setting.
// The application object must exist before any test creates a widget. Returning the result of
// RUN_ALL_TESTS makes a failed test visible in the exit code.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
