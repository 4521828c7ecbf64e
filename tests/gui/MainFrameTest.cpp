// The main frame: menus and tool bar from the resource library, the title
// rule, the placement in Arkwin.ini and the splash.
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "GuiFixture.h"
#include "app/CommandIds.h"
#include "config/ProfileIO.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/SplashWnd.h"
#include "ui/frame/WindowPlacement.h"
#include "ui/resource/FrameResource.h"
#include "ui/resource/ResourceQt.h"
#include "ui/resource/ResourceTypes.h"
#include "util/FileSystem.h"

namespace {

// Drives the real main frame and checks what it builds from the resource library, how its
// placement goes to an ini file and comes back, and how the splash and the tool-bar pictures
// behave. The fixture loads the library and the frame resource first, so that a test can make a
// frame at once. The placement tests write the ini file themselves or let one frame save it, then
// read it through RestoreWindowState. The title and rectangle tests need no window and call static
// functions directly.
class MainFrameTest : public GuiFixture {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests rely on a loaded
    // resource without checking again. The folder has to exist because some tests write the ini
    // file before they make a frame.
    void SetUp() override {
        GuiFixture::SetUp();
        ASSERT_TRUE(m_resources.Loaded());
        ASSERT_TRUE(m_resource.Load(kFrameResourceId));
        std::filesystem::create_directories(ConfigFolder());
    }
    // The ini path is handed over after Create, so the geometry seen right after this call is
    // still the default one. Create is checked with EXPECT because a fatal assertion cannot stand
    // in a function that returns a value.
    std::unique_ptr<CMainFrame> MakeFrame() {
        auto frame = std::make_unique<CMainFrame>();
        EXPECT_TRUE(frame->Create(m_resource));
        frame->SetWindowSettingsPath(Path());
        return frame;
    }
    std::string Path() const { return ConfigFolder() + "Arkwin.ini"; }

    CActiveResources m_resources;
    CFrameResource m_resource;
};

} // namespace

TEST(FrameTitle, FrameTitleAloneOrAfterTheDocument) {
    EXPECT_EQ(CMainFrame::FormatTitle("T", "B01"), "B01 \u2013 T");
    // An empty document name leaves no dash behind.
    EXPECT_EQ(CMainFrame::FormatTitle("Ark Toolkit", ""), "Ark Toolkit");
    // A document name with a dash of its own is kept whole; the program's title is joined at the
    // end with one more.
    EXPECT_EQ(CMainFrame::FormatTitle("Ark Toolkit", "SCAN01 \u2013 MFP1 [10.0.0.5]"),
              "SCAN01 \u2013 MFP1 [10.0.0.5] \u2013 Ark Toolkit");
}

TEST(WindowPlacementFile, RectangleTextAndFallback) {
    WindowPlacement p;
    ASSERT_TRUE(CWindowPlacementFile::ParseRect("10,20,300,400,-1,-1,-8,-8", p));
    EXPECT_EQ(CWindowPlacementFile::FormatRect(p), "10,20,300,400,-1,-1,-8,-8");
    // Each text breaks one rule: empty, too few numbers, a last field that is no number, a ninth
    // number, the wrong separator.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5,6,7,x", "1,2,3,4,5,6,7,8,9", "1;2;3;4;5;6;7;8"})
        EXPECT_FALSE(CWindowPlacementFile::ParseRect(bad, p)) << bad;

    const DesktopRect desktop{0, 0, 1000, 800};
    struct {
        const char* what;
        int left, top, right, bottom;
        bool replaced;
    } const cases[] = {
        {"inside", 10, 10, 990, 790, false},
        {"right edge at the desktop's", 10, 10, 1000, 700, true},
        {"beyond the bottom", 10, 10, 500, 801, true},
        {"negative left", -1, 10, 500, 500, true},
        {"negative top", 10, -5, 500, 500, true},
    };
    // Touching the right edge already counts as outside: 1000 on a desktop 1000 wide is replaced,
    // while 990 stays.
    for (const auto& c : cases) {
        WindowPlacement placement;
        placement.left = c.left;
        placement.top = c.top;
        placement.right = c.right;
        placement.bottom = c.bottom;
        // A value unlike the fallback's, to show that the whole placement is replaced and not just
        // its four edges: no 7 is left in the expected text.
        placement.minX = 7;
        EXPECT_EQ(CWindowPlacementFile::ApplyFallback(placement, desktop), c.replaced) << c.what;
        if (c.replaced) {
            // The edges are 25, 15, 75 and 85 % of the 1000 by 800 desktop: 250, 120, 750 and 680.
            EXPECT_EQ(CWindowPlacementFile::FormatRect(placement), "250,120,750,680,0,0,-1,-1")
                << c.what;
        }
    }
}

TEST_F(MainFrameTest, MenusToolBarAndStatusBarComeFromTheLibrary) {
    auto frame = MakeFrame();
    const QList<QAction*> popups = frame->menuBar()->actions();
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(popups.size(), 5);
    EXPECT_EQ(popups[0]->text(), QStringLiteral("&Printer"));
    EXPECT_EQ(popups[4]->text(), QStringLiteral("&Help"));
    QAction* connect = frame->Action(kCmdConnect);
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->text(), QStringLiteral("&Connect..."));
    EXPECT_EQ(connect->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(connect->toolTip(), QStringLiteral("Connect"));
    EXPECT_EQ(connect->statusTip(),
              QStringLiteral("Connect to a printer and open one of its boxes"));
    EXPECT_FALSE(connect->icon().isNull());
    ASSERT_NE(frame->ToolBar(), nullptr);
    EXPECT_EQ(frame->ToolBar()->windowTitle(), QStringLiteral("Toolbar")) << "string 5022";
    EXPECT_TRUE(frame->ToolBar()->actions().contains(connect));
    EXPECT_EQ(frame->findChild<QLabel*>(QStringLiteral("IdleMessage"))->text(),
              QStringLiteral("Ready"));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Ark Toolkit"));

    // Nothing was loaded into this resource, so Create must return false.
    CFrameResource broken;
    CMainFrame refused;
    EXPECT_FALSE(refused.Create(broken)) << "no menu, no tool bar: the frame is not made";
}

TEST_F(MainFrameTest, AVersionOf0DeletesTheFileAndKeepsTheDefaultPlace) {
    // The rectangle is well formed on purpose: if the geometry stays as it was, the version alone
    // made the frame ignore it.
    WriteTextFile(Path(), "[Application]\nVersion=0\n[Window]\nWindow.Rect=1,2,300,400,0,0,0,0\n");
    auto frame = MakeFrame();
    const QRect before = frame->geometry();
    unsigned show = 0;
    EXPECT_FALSE(frame->RestoreWindowState(show));
    EXPECT_FALSE(IsFile(Path()));
    EXPECT_EQ(frame->geometry(), before);
    // The default place is the 25/15/75/85 % rectangle of the desktop.
    const DesktopRect desktop = CMainFrame::Desktop();
    // Multiplying before dividing keeps the whole-number result close: a width of 1366 gives 341,
    // where dividing first would give 325.
    EXPECT_EQ(before.x(), desktop.width * 25 / 100);
    EXPECT_EQ(before.y(), desktop.height * 15 / 100);
}

TEST_F(MainFrameTest, ARectangleBeyondTheDesktopFallsBack) {
    const DesktopRect desktop = CMainFrame::Desktop();
    // The right edge is put exactly on the desktop's width, the smallest value that makes the
    // placement fall back whatever screen the test runs on.
    WriteTextFile(Path(), "[Application]\nVersion=1\n[Window]\nWindow.Rect=10,10," +
                              std::to_string(desktop.width) + ",300,0,0,0,0\nWindow.CmdShow=1\n");
    auto frame = MakeFrame();
    unsigned show = 0;
    ASSERT_TRUE(frame->RestoreWindowState(show));
    EXPECT_EQ(show, 1u);
    const WindowPlacement fallback = CWindowPlacementFile::FallbackPlacement(desktop);
    // A placement holds edges but QRect takes a width and a height, hence the differences; 250 to
    // 750 becomes a width of 500.
    EXPECT_EQ(frame->geometry(), QRect(fallback.left, fallback.top, fallback.right - fallback.left,
                                       fallback.bottom - fallback.top));
}

TEST_F(MainFrameTest, ASavedPlacementComesBack) {
    {
        // This frame is gone at the end of the block, so the next one can learn the placement only
        // from the file.
        auto frame = MakeFrame();
        frame->setGeometry(40, 50, 420, 310);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // Hidden differs from the state of a new frame, so the check after ShowRestored proves
        // that the layout was read.
        frame->SetToolBarVisible(false);
        frame->SaveWindowState();
    }
    const CProfileIO profile(Path());
    std::string rect;
    ASSERT_TRUE(profile.ReadString("Window", "Window.Rect", rect));
    // The size is saved as right and bottom edges: 40 + 420 = 460 and 50 + 310 = 360.
    EXPECT_EQ(rect, "40,50,460,360,-1,-1,-1,-1");
    int version = 0;
    EXPECT_TRUE(profile.ReadInt("Application", "Version", version));
    EXPECT_EQ(version, 1);
    std::string bars;
    EXPECT_TRUE(profile.ReadString("Window", "Window.ControlBar", bars));

    auto frame = MakeFrame();
    unsigned show = 0;
    ASSERT_TRUE(frame->RestoreWindowState(show));
    EXPECT_EQ(frame->geometry(), QRect(40, 50, 420, 310));
    EXPECT_EQ(show, 1u);
    frame->ShowRestored(show);
    EXPECT_FALSE(frame->ToolBarVisible()) << "the tool bar layout is restored";

    // A maximised window comes back maximised.
    frame->showMaximized();
    // The window system may maximise the window later than the call, and saving too early would
    // record the normal state.
    ASSERT_TRUE(WaitFor([&] { return frame->isMaximized(); }, 2000));
    frame->SaveWindowState();
    auto again = MakeFrame();
    ASSERT_TRUE(again->RestoreWindowState(show));
    // The show value is 1 for a normal window and 3 for a maximised one.
    EXPECT_EQ(show, 3u);
}

TEST_F(MainFrameTest, MissingRectangleKeepsTheDefaultPlace) {
    WriteTextFile(Path(), "[Application]\nVersion=1\n[Window]\nWindow.CmdShow=3\n");
    auto frame = MakeFrame();
    const QRect before = frame->geometry();
    unsigned show = 0;
    // Unlike a version of 0, a missing rectangle does not make the restore fail: the show value is
    // still taken from the file.
    ASSERT_TRUE(frame->RestoreWindowState(show));
    EXPECT_EQ(frame->geometry(), before);
    EXPECT_EQ(show, 3u);
}

TEST_F(MainFrameTest, SplashGoesAtTheFirstKeyOrAfterASecond) {
    // This has to come before MakeFrame, since Create looks at the switch.
    CSplashWnd::EnableSplash(true);
    auto frame = MakeFrame(); // Create shows the splash
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    EXPECT_EQ(CSplashWnd::Current()->size(), QSize(360, 240));
    // The splash is already up here, and the single key below still leaves none, so a second call
    // does not stack another one.
    CSplashWnd::ShowSplash(frame.get());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(CSplashWnd::SplashPreTranslate(&key));
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_FALSE(CSplashWnd::SplashPreTranslate(&key)) << "nothing left to hide";

    CSplashWnd::ShowSplash(frame.get());
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    EXPECT_FALSE(CSplashWnd::SplashPreTranslate(&move)) << "moving the mouse keeps it";
    // The splash goes by itself after a second; the longer limit leaves room for a slow machine.
    EXPECT_TRUE(WaitFor([] { return CSplashWnd::Current() == nullptr; }, 3000));

    // The switch is static and outlives this test, so it is left off at the end.
    CSplashWnd::EnableSplash(false);
    CSplashWnd::ShowSplash(frame.get());
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

namespace {

// Opaque pixels of a tool-bar picture, and those too close to the window's
// own brightness to be seen on it.
struct Ink {
    int opaque = 0;
    int faint = 0;
};

// Transparent pixels show the window through and are not counted. With the dark window used below,
// whose grey is 45, a pixel is faint from grey 6 to 84, while text of grey 230 is 185 away and
// clearly seen.
Ink InkOn(const QImage& picture, const QColor& window) {
    const int background = qGray(window.rgb());
    Ink ink;
    // One known format for all pictures, so that alpha and colour are read alike.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 128)
                continue;
            ++ink.opaque;
            if (std::abs(qGray(pixel) - background) < 40)
                ++ink.faint;
        }
    }
    return ink;
}

} // namespace

// In a dark theme the library's tool-bar pictures take the palette's text
// colour for their dark ink, so none is lost on the dark window; back in a
// light one they are the library's own again.
TEST_F(MainFrameTest, InADarkPaletteTheToolBarPicturesStayVisible) {
    auto frame = MakeFrame();
    // Pictures from an icon theme are not the library's, so neither half of the test would apply
    // to them.
    if (frame->UsesThemeIcons())
        GTEST_SKIP() << "the desktop's icon theme draws the pictures";
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::Button, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    frame->setPalette(dark);
    auto* tools = frame->findChild<QToolBar*>();
    ASSERT_NE(tools, nullptr);
    int pictures = 0;
    for (QAction* action : tools->actions()) {
        if (action->isSeparator() || action->icon().isNull())
            continue;
        ++pictures;
        const Ink ink =
            InkOn(action->icon().pixmap(24, 24).toImage(), dark.color(QPalette::Window));
        ASSERT_GT(ink.opaque, 0) << action->objectName().toStdString();
        // Fewer than a fifth may be faint: of 100 opaque pixels 19 pass and 20 do not.
        EXPECT_LT(ink.faint * 5, ink.opaque)
            << action->objectName().toStdString() << ": " << ink.faint << " of " << ink.opaque;
    }
    // Guards against a loop that skipped nearly everything and so proved nothing.
    EXPECT_GT(pictures, 10);

    frame->setPalette(QPalette(QColor(240, 240, 240)));
    for (QAction* action : tools->actions()) {
        // The object name is three characters followed by the command id, which is also the id of
        // the library's picture.
        const unsigned id = action->objectName().mid(3).toUInt();
        const QIcon library = CResourceQt::Icon(id);
        if (action->isSeparator() || library.isNull())
            continue;
        // Both sides are brought to the same size and format, so that the comparison is about
        // pixels alone.
        EXPECT_EQ(action->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32),
                  library.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32))
            << id;
    }
}
