/*
 * Runs the screenshot program on a private X server and checks the pictures it leaves behind. The
 * test is skipped when no such server can be started. Otherwise a child process gets the server's
 * display through its environment, and a time limit ends it if it hangs. Each saved picture is
 * then loaded, measured against the designed size and sampled for enough colours to count as
 * drawn.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        // Takes one folder per round: "/usr/bin:/bin" yields "/usr/bin", the erase leaves "/bin",
        // and the missing colon ends the loop after that. Empty elements are skipped.
        const auto colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            break;
        rest.erase(0, colon + 1);
    }
    return false;
}

// Waits for a child up to limitMs; kills it when the time runs out. Its
// exit status, or -1.
int WaitChild(pid_t pid, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // Asks without blocking every 20 ms, so the limit can take effect. A child that was ended
        // by a signal gives -1, the same as a time-out.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // The blocking wait after the kill has collected the child, so no zombie process is left.
    return -1;
}

// An X server of its own on a free display, ended with the object.
class CXvfb {
public:
    bool Start() {
        // The server picks a free display itself and writes its number to the write end of this
        // pipe. The parent closes its own copy of that end, so if the program cannot be run, the
        // read meets the end of the pipe instead of waiting for the time limit.
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        // Reads one character at a time up to the line end: "1", "2" and a newline become ":12".
        // If nothing arrives for 10 seconds the loop ends, and an empty number means that the
        // start failed.
        while (::poll(&wait, 1, 10000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        m_display = number.empty() ? std::string() : ":" + number;
        return !m_display.empty();
    }
    ~CXvfb() {
        // The id is -1 when no process was started, and kill with -1 would signal every process
        // this user may signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            WaitChild(m_pid, 5000);
        }
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

struct ShotRule {
    int width;
    int height;
};

// Not blank: more than a handful of colours and no colour covering
// nearly everything.
bool LooksDrawn(const QImage& image, std::string& why) {
    std::map<QRgb, int> counts;
    // Every second pixel in both directions is enough, which is about a quarter of the picture.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ++counts[image.pixel(x, y)];
    int total = 0;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        total += count;
        most = std::max(most, count);
    }
    why = std::to_string(counts.size()) + " colours, the commonest " +
          std::to_string(total > 0 ? most * 100 / total : 100) + " %";
    // Multiplying instead of dividing avoids rounding: of 10000 samples, 9699 in one colour still
    // pass and 9700 do not.
    return counts.size() >= 6 && most * 100 < total * 97;
}

TEST(DialogShotsTest, EveryDialogIsDrawnAtItsSize) {
    if (!OnPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    CXvfb server;
    if (!server.Start())
        GTEST_SKIP() << "Xvfb did not start";
    // The process id in the name keeps test runs that happen at the same time out of each other's
    // folder.
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("dialog-shots-" + std::to_string(::getpid()));
    std::filesystem::create_directories(out);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("DISPLAY", server.Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::execl(DIALOG_SHOTS, DIALOG_SHOTS, out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The program returns 0 only if every picture was saved, so one failed dialog already stops
    // the test here.
    ASSERT_EQ(WaitChild(child, 60000), 0);

    // Designed sizes; the window may differ with the fonts of the system.
    const std::map<std::string, ShotRule> rules = {
        {"printer_setup", {500, 330}}, {"connect", {400, 110}},    {"backup", {470, 220}},
        {"restore", {470, 220}},       {"log_viewer", {600, 400}}, {"folder_browse", {380, 410}},
        {"rename", {300, 110}},
    };
    for (const auto& [name, rule] : rules) {
        const QImage image(QString::fromStdString((out / (name + ".png")).string()));
        ASSERT_FALSE(image.isNull()) << name;
        // Sizes may lie between 60 and 160 percent of the design: a width of 500 allows 300 to
        // 800, and a height of 330 allows 198 to 528.
        EXPECT_GE(image.width(), rule.width * 6 / 10) << name;
        EXPECT_LE(image.width(), rule.width * 16 / 10) << name;
        EXPECT_GE(image.height(), rule.height * 6 / 10) << name;
        EXPECT_LE(image.height(), rule.height * 16 / 10) << name;
        std::string why;
        EXPECT_TRUE(LooksDrawn(image, why)) << name << ": " << why;
    }
    // With an error code the removal does not throw, so a failed clean-up cannot fail the test. A
    // failed ASSERT returns earlier and leaves the pictures in place to look at.
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
}

} // namespace
