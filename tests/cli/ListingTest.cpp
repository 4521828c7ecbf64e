// What arkleto-cli makes of listings that are not whole, and of names from
// the printer that hold control characters: files, boxes, backup, verify.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "CliRun.h"
#include "MfpServer.h"
#include "StartMfp.h"

using namespace clirun;

namespace {

const std::string kAdmin = "ARKLETO_PASSWORD=admin";
const std::string kBox = "ARKLETO_PASSWORD=box";
// arkmfp's file line: a 17-character stamp, a space, the size in 20
// characters, a space, the name, CR LF.
constexpr std::size_t kLineBytesBeforeName = 17 + 1 + 20 + 1;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The set folder a backup printed last, or "".
std::string SetOf(const Result& backup) {
    const auto lines = Lines(backup.out);
    return lines.empty() ? std::string() : lines.back();
}

struct ListingCase {
    const char* what;
    std::string action;   // what the box's listings do
    int exitCode;         // of files, backup and verify alike
    const char* filesErr; // what files says on stderr ("" for nothing)
    std::vector<std::string> names;
    const char* logText; // a line of the backup's log
    const char* leftOut; // a line of LeftOut.txt ("" for no list)
};

class CliListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_printer.WriteFile("SCAN01/a.jpg", "12345");
        m_printer.WriteFile("SCAN01/last.pdf", "123456789012");
        m_printer.SetTime("SCAN01/a.jpg", 1100000040);
        m_printer.SetTime("SCAN01/last.pdf", 1100000040);
    }

    CTempDir m_home;
    CTempDir m_printer;
};

// A printer whose last listing line lacks its LF, or whose data connection
// ends in the middle of a line or fails before 250: never a complete list
// without a word.
TEST_F(CliListingTest, AListingThatIsNotWholeIsNeverCalledComplete) {
    const std::size_t firstLine = kLineBytesBeforeName + std::string("a.jpg").size() + 2;
    const ListingCase cases[] = {
        {"no final LF",
         "unterminated",
         0,
         "",
         {"a.jpg", "last.pdf"},
         "Files listed: 2, copied: 2, left out: 0",
         ""},
        {"cut mid-line",
         "cut " + std::to_string(firstLine + 20),
         3,
         "warning: line 2 of the file list of box SCAN01 could not be read: \"",
         {"a.jpg"},
         "Unable to read line 2 of the file list of [SCAN01]: \"",
         "\t20\tunreadable-line"},
        {"data failure then 250",
         "reset " + std::to_string(firstLine),
         3,
         "warning: the file list of box SCAN01 may be incomplete",
         {"a.jpg"},
         "The file list of [SCAN01] may be incomplete",
         "SCAN01\t\t0\tincomplete-list"},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CMfpServer server;
            ASSERT_TRUE(StartMfp(m_printer, server, "when LIST always do " + c.action + "\n"));
            const Result files = RunCli(m_home, {"files", server.Address(), "SCAN01"}, {kBox});
            EXPECT_EQ(files.exitCode, c.exitCode) << files.err;
            std::vector<std::string> names;
            for (const std::string& line : Lines(files.out))
                names.push_back(line.substr(0, line.find('\t')));
            EXPECT_EQ(names, c.names);
            if (*c.filesErr == '\0')
                EXPECT_EQ(files.err, "");
            else
                EXPECT_TRUE(Has(files.err, c.filesErr)) << files.err;
        }
        // The box list is LIST 1; the box is listed twice after it.
        CMfpServer server;
        ASSERT_TRUE(StartMfp(m_printer, server, "when LIST at 2 always do " + c.action + "\n"));
        CTempDir sets;
        const std::string log = m_home.Path() + "/backup.log";
        const Result backup = RunCli(m_home,
                                     {"--quiet", "backup", server.Address(), "--name", "MFP1",
                                      "--to", sets.Path(), "--log", log},
                                     {kAdmin});
        EXPECT_EQ(backup.exitCode, c.exitCode) << backup.err;
        const std::string logText = ReadAll(log);
        EXPECT_TRUE(Has(logText, c.logText)) << logText;
        EXPECT_EQ(Has(logText, "Backup processing completed successfully."), c.exitCode == 0)
            << logText;
        const std::string set = SetOf(backup);
        ASSERT_FALSE(set.empty()) << backup.err;
        const std::string leftOut = ReadAll(set + "/LeftOut.txt");
        if (*c.leftOut == '\0')
            EXPECT_EQ(leftOut, "");
        else
            EXPECT_TRUE(Has(leftOut, c.leftOut)) << leftOut;
        const Result verify = RunCli(m_home, {"verify", set});
        EXPECT_EQ(verify.exitCode, c.exitCode) << verify.out << verify.err;
    }
}

// boxes and files say every line they could not read, and a box list
// whose data connection failed, and end with 3.
TEST_F(CliListingTest, UnreadableLinesAreWarningsOfFilesAndBoxes) {
    struct Case {
        const char* what;
        std::string scenario;
        std::vector<std::string> args;
        std::vector<std::string> errLines;
    };
    const Case cases[] = {
        {"files: two unreadable lines",
         "when LIST do addline garbage\nwhen LIST do addline 01-15-04  09:30AM -3 neg.pdf\n",
         {"files", "SCAN01"},
         {"arkleto-cli: warning: line 3 of the file list of box SCAN01 could not be read: "
          "\"garbage\" (7 bytes)",
          "arkleto-cli: warning: line 4 of the file list of box SCAN01 could not be read: "
          "\"01-15-04  09:30AM -3 neg.pdf\" (28 bytes)"}},
        {"files: a line with a terminal escape",
         "when LIST do addline bad\x1b[2Jline\n",
         {"files", "SCAN01"},
         {"arkleto-cli: warning: line 3 of the file list of box SCAN01 could not be read: "
          "\"bad\\033[2Jline\" (11 bytes)"}},
        {"boxes: an unreadable line",
         "when LIST do addline garbage\n",
         {"boxes"},
         {"arkleto-cli: warning: line 3 of the box list could not be read: \"garbage\" (7 "
          "bytes)"}},
        {"boxes: data failure then 250",
         "when LIST do reset 0\n",
         {"boxes"},
         {"arkleto-cli: warning: the box list may be incomplete: its data connection failed "
          "before the end"}},
    };
    m_printer.MakeBox("PUBLIC");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMfpServer server;
        ASSERT_TRUE(StartMfp(m_printer, server, c.scenario));
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, server.Address());
        const Result r = RunCli(m_home, args, {kBox});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_EQ(Lines(r.err), c.errLines);
    }
}

// arkleto-cli with its standard output on a terminal (a pseudo-terminal of
// the test), its standard error in a file.
Result RunOnTerminal(const CTempDir& home, std::vector<std::string> args,
                     const std::vector<std::string>& env) {
    Result result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return result;
    }
    const std::string slave = ptsname(master);
    const std::string errPath = home.Path() + "/tty-err.txt";
    std::vector<std::string> environment = CliEnvironment(home, env);
    args.insert(args.begin(), kCli);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(slave.c_str(), O_RDWR);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(kCli.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // Read until the child has ended and the terminal holds nothing more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool ended = false;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN) != 0) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                result.out.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
        }
        if (ended)
            break;
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "arkleto-cli did not end in time";
            break;
        }
    }
    close(master);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadAll(errPath);
    return result;
}

// A name from the printer never steers the terminal nor breaks a line or a
// field: on a terminal its control characters are escaped as ls -b does,
// for programs only TAB, CR, LF and the backslash are.
TEST_F(CliListingTest, ControlCharactersInNamesAreEscaped) {
    CTempDir printer;
    printer.WriteFile("SCAN01/clear\x1b[2J.jpg", "12345");
    printer.WriteFile("SCAN01/tab\there.pdf", "12345");
    printer.WriteFile("SCAN01/back\\slash.tif", "12345");
    printer.WriteFile("SCAN01/csi\xc2\x9b"
                      "2J.jpg",
                      "12345");
    for (const char* name : {"clear\x1b[2J.jpg", "tab\there.pdf", "back\\slash.tif",
                             "csi\xc2\x9b"
                             "2J.jpg"})
        printer.SetTime(std::string("SCAN01/") + name, 1100000040);
    printer.MakeBox("B\x1b[2J\a"); // box names have at most 8 bytes
    CMfpServer server;
    ASSERT_TRUE(StartMfp(printer, server));
    const std::string stamp = "\t5\t2004-11-09 11:34:00";
    struct Case {
        const char* what;
        bool terminal;
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"files for programs",
         false,
         {"files", "SCAN01"},
         {"back\\\\slash.tif" + stamp, "clear\x1b[2J.jpg" + stamp,
          "csi\xc2\x9b"
          "2J.jpg" +
              stamp,
          "tab\\there.pdf" + stamp}},
        {"files on a terminal",
         true,
         {"files", "SCAN01"},
         {"back\\\\slash.tif" + stamp, "clear\\033[2J.jpg" + stamp, "csi\\302\\2332J.jpg" + stamp,
          "tab\\there.pdf" + stamp}},
        {"boxes for programs", false, {"boxes"}, {"B\x1b[2J\a", "SCAN01"}},
        {"boxes on a terminal", true, {"boxes"}, {"B\\033[2J\\a", "SCAN01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, server.Address());
        const Result r =
            c.terminal ? RunOnTerminal(m_home, args, {kBox}) : RunCli(m_home, args, {kBox});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Lines(r.out), c.lines);
    }
}

// A listed name that is no box document is not in the list, and stderr says
// which and why; the list itself stays a success.
TEST_F(CliListingTest, NamesTheListLeavesOutAreNoted) {
    CTempDir printer;
    printer.WriteFile("SCAN01/a.jpg", "12345");
    printer.WriteFile("SCAN01/ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf", "12345");
    printer.WriteFile("SCAN01/notes.txt", "12345");
    CMfpServer server;
    ASSERT_TRUE(StartMfp(printer, server));
    const Result r = RunCli(m_home, {"files", server.Address(), "SCAN01"}, {kBox});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(Lines(r.out)[0].rfind("a.jpg\t", 0), 0u) << r.out;
    EXPECT_NE(r.err.find("arkleto-cli: note: ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf is not listed: its "
                         "name is longer than 30 characters\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("arkleto-cli: note: notes.txt is not listed: it is not a JPEG, TIFF or "
                         "PDF document\n"),
              std::string::npos)
        << r.err;
    const Result json = RunCli(m_home, {"files", server.Address(), "SCAN01", "--json"}, {kBox});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"files_not_listed\":2"), std::string::npos) << json.out;
}

} // namespace
