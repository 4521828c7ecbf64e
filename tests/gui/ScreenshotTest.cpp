// The real program on a real X server (Xvfb): what a person would see. The
// main window must be painted, with its menu bar, tool bar and status bar;
// a second start and a cleaning run must end without a window; a
// termination signal must close the program in order.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GuiFixture.h"
#include "InheritedEnv.h"
#include "config/ProfileIO.h"

// Runs the program on an Xvfb display of its own and judges it by pixels, exit codes and saved
// settings. StartServer must come first, since it sets the display number that Environment() hands
// to the program and to the screen grabber. Screenshot starts this test program again to save the
// screen as a PNG file, and Look turns the picture into counts that the test compares with
// thresholds. The program's runs share the folders under m_root, and CChild kills whatever is
// still running when the test leaves.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Looks in fixed folders, not in PATH, and returns the first executable match or an empty string,
// which makes SetUp skip the test.
std::string FindProgram(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string path = std::string(folder) + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// A child process, killed when the object goes unless it has ended.
class CChild {
public:
    CChild() = default;
    ~CChild() {
        // The check matters: kill with -1 would signal every process this user may signal. waitpid
        // then reaps the child, so that no zombie stays.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // env is the child's whole environment; nothing is inherited. args[0] must be a path, as
    // posix_spawn does not search PATH. keepFd, when given, becomes descriptor 3 in the child.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
               int keepFd = -1) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : env)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        posix_spawn_file_actions_adddup2(&actions, devNull, STDOUT_FILENO);
        if (keepFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
        const int result =
            ::posix_spawn(&m_pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(devNull);
        // After a failure the value of m_pid is unspecified, so it is reset to what the other
        // methods take as no child.
        if (result != 0)
            m_pid = -1;
        return m_pid > 0;
    }
    // The exit code, or -1 when it did not end within ms (or died by a
    // signal).
    int Wait(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (m_pid > 0) {
            int status = 0;
            // WNOHANG makes this a poll, and it comes before the deadline check, so even Wait(0)
            // looks once. After a timeout m_pid is kept and the destructor can still kill the
            // child.
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                // Once the child is reaped its number may go to another process, so it is
                // forgotten and later signals do nothing.
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (Clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    void Signal(int signal) {
        if (m_pid > 0)
            ::kill(m_pid, signal);
    }

private:
    pid_t m_pid = -1;
};

struct WindowLook {
    int distinctColours = 0;
    int menuInk = 0;       // dark pixels in the menu bar's row
    int toolbarColour = 0; // coloured pixels in the tool bar's rows
    int statusInk = 0;     // dark pixels in the status bar
    double brightness = 0;
};

// The window's place on the screen, equal to the Window.Rect that SetUp writes: 40 + 640 = 680 and
// 30 + 480 = 510. Change both together, or Look measures the wrong rows.
constexpr int kLeft = 40, kTop = 30, kWidth = 640, kHeight = 480;

// A null image has no rows, so the result stays all zero; the polling loop can therefore pass a
// failed screenshot straight in.
WindowLook Look(const QImage& image) {
    WindowLook look;
    std::set<QRgb> colours;
    double sum = 0;
    for (int y = kTop; y < kTop + kHeight && y < image.height(); ++y) {
        for (int x = kLeft; x < kLeft + kWidth && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            colours.insert(c.rgb());
            // The weights add up to 1000, so luma runs from 0 to 255: pure red gives 255 * 299 /
            // 1000 = 76 and counts as dark, being below 110.
            const int luma = (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000;
            sum += luma;
            const int spread =
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            // Rows count from the window's top: 0 to 21 for the menu bar, 22 to 69 for the tool
            // bar, 456 to 479 for the status bar.
            const int row = y - kTop;
            if (row < 22 && luma < 110)
                ++look.menuInk;
            if (row >= 22 && row < 70 && spread > 60)
                ++look.toolbarColour;
            if (row >= kHeight - 24 && luma < 110)
                ++look.statusInk;
        }
    }
    look.distinctColours = static_cast<int>(colours.size());
    look.brightness = sum / (kWidth * kHeight);
    return look;
}

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_xvfb = FindProgram("Xvfb");
        if (m_xvfb.empty())
            GTEST_SKIP() << "needs Xvfb (Debian package xvfb)";
        m_self = std::filesystem::read_symlink("/proc/self/exe").string();
        // The runtime folder is made separately with mode 0700, because the XDG base directory
        // rules demand that only its owner has access.
        for (const char* sub : {"home", "config/arkleto", "state", "cache", "tmp"})
            std::filesystem::create_directories(m_root / sub);
        ::mkdir((m_root / "run").c_str(), 0700);
        WriteTextFile(m_root / "config/arkleto/Arkwin.ini",
                      "[Application]\nVersion=1\n[Window]\nWindow.Rect=40,30,680,510,-1,-1,-1,-1\n"
                      "Window.CmdShow=1\nWindow.Flag=0\n");
    }

    std::vector<std::string> Environment() const {
        std::vector<std::string> env = {
            "HOME=" + (m_root / "home"),
            "XDG_CONFIG_HOME=" + (m_root / "config"),
            "XDG_STATE_HOME=" + (m_root / "state"),
            "XDG_CACHE_HOME=" + (m_root / "cache"),
            "XDG_RUNTIME_DIR=" + (m_root / "run"),
            "TMPDIR=" + (m_root / "tmp"),
            "DISPLAY=" + m_display,
            "QT_QPA_PLATFORM=xcb",
            "PATH=/usr/bin:/bin",
        };
        const std::vector<std::string> inherited = InheritedEnvironment(false);
        env.insert(env.end(), inherited.begin(), inherited.end());
        return env;
    }

    bool StartServer(CChild& server) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        // -displayfd picks a free display and writes its number.
        const bool started = server.Start(
            {m_xvfb, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
            {"PATH=/usr/bin:/bin"}, fds[1]);
        ::close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        const auto end = Clock::now() + std::chrono::seconds(10);
        // The parent's write end is closed by now, so if Xvfb dies, read returns 0 and the loop
        // ends early. The number may come in pieces and is complete only at the newline: "99\n"
        // gives ":99".
        while (started && Clock::now() < end && number.find('\n') == std::string::npos) {
            if (::poll(&wait, 1, 100) > 0) {
                char buffer[16];
                const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
                if (n <= 0)
                    break;
                number.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos)
            return false;
        m_display = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    QImage Screenshot(const std::string& name) {
        const std::string file = m_root / name;
        CChild grab;
        // A separate process is needed because this one runs Qt on the offscreen platform. A
        // failed start, a timeout or a nonzero exit code gives a null image.
        if (!grab.Start({m_self, "--grab-screen", file}, Environment()) || grab.Wait(15000) != 0)
            return QImage();
        return QImage(QString::fromStdString(file));
    }

    CTempFolder m_root;
    std::string m_xvfb;
    std::string m_self; // this test program, which can grab the screen
    std::string m_display;
};

} // namespace

TEST_F(ScreenshotTest, MainWindowIsPaintedWithMenuToolAndStatusBar) {
    // Declared before the program's children, so it is destroyed after them and the display
    // outlives its clients.
    CChild server;
    ASSERT_TRUE(StartServer(server)) << "Xvfb did not start";
    const std::string program = std::string(ARK_PROGRAM_DIR) + "/arkleto";
    CChild first;
    ASSERT_TRUE(first.Start({program}, Environment()));

    // Wait for a painted menu bar, then for the one-second splash to go.
    WindowLook look;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
        look = Look(Screenshot("poll.png"));
        if (look.menuInk > 40)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_GT(look.menuInk, 40) << "no menu bar appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const QImage shot = Screenshot("window.png");
    ASSERT_FALSE(shot.isNull());
    shot.save(
        QString::fromStdString(std::string(ARK_PROGRAM_DIR) + "/../tests/arkleto-main-window.png"));
    look = Look(shot);
    EXPECT_GT(look.distinctColours, 30) << "the window is blank";
    EXPECT_GT(look.brightness, 120) << "the window is not painted";
    EXPECT_GT(look.menuInk, 40) << "menu bar";
    EXPECT_GT(look.toolbarColour, 60) << "tool bar pictures";
    EXPECT_GT(look.statusInk, 10) << "status bar text";

    // A second start asks the first to show itself and ends; so does a
    // cleaning run, without a window.
    CChild second;
    ASSERT_TRUE(second.Start({program}, Environment()));
    EXPECT_EQ(second.Wait(15000), 0);
    CChild cleaner;
    ASSERT_TRUE(cleaner.Start({program, "/clean"}, Environment()));
    EXPECT_EQ(cleaner.Wait(15000), 0);

    // SIGTERM closes the window as a person would: the placement is saved.
    ::unlink((m_root / "config/arkleto/Arkwin.ini").c_str());
    // The settings file was removed just before, so the rectangle read below must have been
    // written since. Exit code 0 also rules out death by the signal, which Wait reports as -1.
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(15000), 0);
    const CProfileIO profile(m_root / "config/arkleto/Arkwin.ini");
    std::string rect;
    EXPECT_TRUE(profile.ReadString("Window", "Window.Rect", rect));
    // A prefix test: the four edges must match, while the numbers after them are left open.
    EXPECT_EQ(rect.rfind("40,30,680,510", 0), 0u) << rect;
}

// The window's place is kept in the screen's own pixels: saved under a
// scale factor of 2 it covers the same part of the screen at scale 1, and
// the saved numbers do not drift from one run to the next.
TEST_F(ScreenshotTest, TheWindowKeepsItsSizeOnTheScreenAcrossScaleFactors) {
    CChild server;
    ASSERT_TRUE(StartServer(server)) << "Xvfb did not start";
    const std::string program = std::string(ARK_PROGRAM_DIR) + "/arkleto";
    const std::string settings = m_root / "config/arkleto/Arkwin.ini";
    std::vector<QImage> shots;
    for (const char* scale : {"2", "1"}) {
        std::vector<std::string> env = Environment();
        env.push_back(std::string("QT_SCALE_FACTOR=") + scale);
        CChild run;
        ASSERT_TRUE(run.Start({program}, env));
        WindowLook look;
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end && look.menuInk <= 40) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            look = Look(Screenshot("poll.png"));
        }
        ASSERT_GT(look.menuInk, 40) << "no menu bar appeared at scale " << scale;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        shots.push_back(Screenshot(std::string("scale") + scale + ".png"));
        run.Signal(SIGTERM);
        ASSERT_EQ(run.Wait(15000), 0) << scale;
        const CProfileIO profile(settings);
        std::string rect;
        EXPECT_TRUE(profile.ReadString("Window", "Window.Rect", rect));
        EXPECT_EQ(rect.rfind("40,30,680,510", 0), 0u) << "scale " << scale << ": " << rect;
    }
    ASSERT_EQ(shots.size(), 2u);
    // Just right of the window the screen is the same at both scales; a
    // window twice as large would cover it at scale 2.
    const auto column = [](const QImage& shot, int x) {
        std::vector<QRgb> pixels;
        for (int y = 60; y < 500; ++y)
            pixels.push_back(shot.pixel(x, y));
        return pixels;
    };
    EXPECT_EQ(column(shots[0], 720), column(shots[1], 720));
    EXPECT_NE(column(shots[1], 600), column(shots[1], 720)) << "the window is there";
}
