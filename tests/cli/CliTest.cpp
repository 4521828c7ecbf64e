// arkleto-cli end to end: each command against the printer simulator, the
// exit codes, Ctrl-C, and where the password may (not) appear.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "MfpServer.h"
#include "util/Names.h"

namespace {

const std::string kCli = std::string(ARK_PROGRAM_DIR) + "/arkleto-cli";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs arkleto-cli detached from any terminal, with its own settings and
// state folders and the given extra environment.
class CCliRun {
public:
    CCliRun(const CTempDir& home, std::vector<std::string> args, std::vector<std::string> env = {})
        : m_outPath(home.Path() + "/out.txt"), m_errPath(home.Path() + "/err.txt") {
        std::vector<std::string> environment = {"HOME=" + home.Path(),
                                                "XDG_CONFIG_HOME=" + home.Path() + "/config",
                                                "XDG_STATE_HOME=" + home.Path() + "/state",
                                                "XDG_CACHE_HOME=" + home.Path() + "/cache",
                                                "PATH=/usr/bin:/bin",
                                                "TZ=UTC"};
        environment.insert(environment.end(), env.begin(), env.end());
        args.insert(args.begin(), kCli);
        m_pid = fork();
        if (m_pid == 0) {
            setsid();
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv;
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& e : environment) {
                envp.push_back(e.data());
            }
            envp.push_back(nullptr);
            execve(kCli.c_str(), argv.data(), envp.data());
            _exit(127);
        }
    }
    pid_t Pid() const { return m_pid; }
    Result Finish(int limitSeconds = 60) {
        Result result;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                ADD_FAILURE() << "arkleto-cli did not end in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadAll(m_outPath);
        result.err = ReadAll(m_errPath);
        return result;
    }

private:
    pid_t m_pid = -1;
    std::string m_outPath;
    std::string m_errPath;
};

Result RunCli(const CTempDir& home, std::vector<std::string> args,
              std::vector<std::string> env = {}) {
    CCliRun run(home, std::move(args), std::move(env));
    return run.Finish();
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_printer.WriteFile("SCAN01/page one.jpg", std::string(3000, 'j'));
        m_printer.SetTime("SCAN01/page one.jpg", 1100000040);
        m_printer.WriteFile("SCAN01/b.tif", "tiff bytes");
        m_printer.WriteFile("PUBLIC/pub.pdf", "%PDF-1.4 small");
        ASSERT_TRUE(Start(m_printer, m_server, ""));
    }
    static bool Start(const CTempDir& root, CMfpServer& server, const std::string& scenario) {
        MfpServerOptions options;
        options.root = root.Path();
        options.scenario = scenario;
        const bool ok = server.Start(options);
        EXPECT_TRUE(ok) << server.Error();
        return ok;
    }

    CTempDir m_home;
    CTempDir m_printer;
    CMfpServer m_server;
};

const std::string kAdmin = "ARKLETO_PASSWORD=admin";

} // namespace

TEST_F(CliTest, BoxesListsOneNamePerLine) {
    const Result r = RunCli(m_home, {"boxes", m_server.Address()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"PUBLIC", "SCAN01"}));
}

TEST_F(CliTest, FilesPrintsNameSizeAndTimeSeparatedByTabs) {
    const Result r =
        RunCli(m_home, {"files", m_server.Address(), "SCAN01"}, {"ARKLETO_PASSWORD=box"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("b.tif\t10\t", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "page one.jpg\t3000\t2004-11-09 11:34:00");
}

TEST_F(CliTest, PublicBoxNeedsNoPassword) {
    const Result r = RunCli(m_home, {"files", m_server.Address(), "PUBLIC"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 1u);
}

TEST_F(CliTest, GetKeepsThePrintersTimeStamp) {
    const std::string target = m_home.Path() + "/got";
    mkdir(target.c_str(), 0700);
    const Result r =
        RunCli(m_home, {"get", m_server.Address(), "SCAN01", "page one.jpg", "-o", target},
               {"ARKLETO_PASSWORD=box"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat((target + "/page one.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3000);
    EXPECT_EQ(st.st_mtime, 1100000040);

    const Result missing =
        RunCli(m_home, {"get", m_server.Address(), "SCAN01", "none.jpg", "-o", target},
               {"ARKLETO_PASSWORD=box"});
    EXPECT_EQ(missing.exitCode, 1);
}

TEST_F(CliTest, BackupVerifyUnpackAndRestoreRoundTrip) {
    const std::string base = m_home.Path() + "/sets";
    mkdir(base.c_str(), 0700);
    const std::string log = m_home.Path() + "/backup.log";
    const Result backup = RunCli(
        m_home,
        {"--quiet", "backup", m_server.Address(), "--name", "MFP1", "--to", base, "--log", log},
        {kAdmin});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    const auto out = Lines(backup.out);
    ASSERT_FALSE(out.empty());
    const std::string set = out.back();
    EXPECT_EQ(set.rfind(base + "/MFP1_", 0), 0u) << set;
    EXPECT_NE(ReadAll(log).find("[002]  Backup processing completed successfully."),
              std::string::npos);

    const Result verify = RunCli(m_home, {"verify", set});
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;

    const std::string unpacked = m_home.Path() + "/unpacked";
    const Result unpack = RunCli(m_home, {"unpack", set, "--to", unpacked});
    EXPECT_EQ(unpack.exitCode, 0) << unpack.err;
    EXPECT_EQ(ReadAll(unpacked + "/SCAN01/page one.jpg"), std::string(3000, 'j'));
    struct stat st {};
    ASSERT_EQ(stat((unpacked + "/SCAN01/page one.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1100000040);

    CTempDir emptyRoot;
    CMfpServer second;
    ASSERT_TRUE(Start(emptyRoot, second, ""));
    const Result restore = RunCli(
        m_home, {"-q", "restore", second.Address(), "--name", "MFP2", "--from", set, "--no-log"},
        {kAdmin});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(emptyRoot.ReadFile("SCAN01/page one.jpg"), std::string(3000, 'j'));
    EXPECT_EQ(emptyRoot.ReadFile("PUBLIC/pub.pdf"), "%PDF-1.4 small");

    // A damaged data file fails the check.
    const std::string box = set + "/" + HexEncodeName("SCAN01");
    std::string first;
    if (DIR* dir = opendir(box.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.') {
                first = box + "/" + e->d_name;
            }
        }
        closedir(dir);
    }
    chmod(first.c_str(), 0644);
    ASSERT_EQ(truncate(first.c_str(), 200), 0);
    const Result damaged = RunCli(m_home, {"verify", set});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.out.find("BAD"), std::string::npos);
}

TEST_F(CliTest, ExitCodesForUsageAndFailure) {
    EXPECT_EQ(RunCli(m_home, {}).exitCode, 2);
    EXPECT_EQ(RunCli(m_home, {"boxes"}).exitCode, 2);
    // There is no way to give a password as an argument.
    EXPECT_EQ(RunCli(m_home, {"--password", "admin", "boxes", m_server.Address()}).exitCode, 2);
    const Result wrong = RunCli(
        m_home, {"backup", m_server.Address(), "--name", "MFP1", "--to", m_home.Path(), "--no-log"},
        {"ARKLETO_PASSWORD=wrong"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("(937)"), std::string::npos) << wrong.err;
    // No password source and no terminal.
    const Result none = RunCli(m_home, {"files", m_server.Address(), "SCAN01"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("ARKLETO_PASSWORD"), std::string::npos);
}

TEST_F(CliTest, PasswordFileIsRead) {
    const std::string file = m_printer.WriteFile("../pw.txt", "box\n");
    const Result r =
        RunCli(m_home, {"--password-file", file, "files", m_server.Address(), "SCAN01"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(CliTest, PasswordNeverAppearsInTheTraceOrTheCommandLine) {
    CTempDir root;
    root.WriteFile("SCAN01/a.jpg", "a");
    CMfpServer server;
    MfpServerOptions options;
    options.root = root.Path();
    options.args = {"--admin-password", "s3cret-pw"};
    ASSERT_TRUE(server.Start(options)) << server.Error();
    CCliRun run(m_home,
                {"--trace", "backup", server.Address(), "--name", "MFP1", "--to", m_home.Path(),
                 "--no-log"},
                {"ARKLETO_PASSWORD=s3cret-pw"});
    const std::string cmdline = ReadAll("/proc/" + std::to_string(run.Pid()) + "/cmdline");
    const Result r = run.Finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cmdline.find("s3cret"), std::string::npos);
    EXPECT_NE(r.err.find(":PASS\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
    EXPECT_EQ(r.err.find(EncodeTestPassword("s3cret-pw")), std::string::npos);
}

TEST_F(CliTest, CtrlCCancelsTheBackupAndDeletesTheSet) {
    CTempDir root;
    root.WriteFile("BOX/big.jpg", std::string(256 << 10, 'c'));
    CMfpServer server;
    ASSERT_TRUE(Start(root, server, "when RETR do datastall 4\n"));
    const std::string base = m_home.Path() + "/sets";
    mkdir(base.c_str(), 0700);
    const std::string log = m_home.Path() + "/backup.log";
    CCliRun run(m_home, {"backup", server.Address(), "--name", "MFP1", "--to", base, "--log", log},
                {kAdmin});
    const auto start = std::chrono::steady_clock::now();
    bool retrSeen = false;
    while (!retrSeen && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        for (const auto& line : server.Transcript()) {
            retrSeen = retrSeen || line == "RETR big.jpg";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(retrSeen);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(run.Pid(), SIGINT);
    const Result r = run.Finish();
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const std::string text = ReadAll(log);
    EXPECT_NE(text.find("[006]  Backup terminated by the user."), std::string::npos) << text;
    EXPECT_NE(text.find("[002]  Unable to complete backup processing."), std::string::npos);
    EXPECT_NE(text.find("[301]  All backup files will be deleted."), std::string::npos);
    struct stat st {};
    int entries = 0;
    if (DIR* dir = opendir(base.c_str())) {
        while (dirent* e = readdir(dir)) {
            entries += e->d_name[0] != '.';
        }
        closedir(dir);
    }
    (void)st;
    EXPECT_EQ(entries, 0);
}

TEST_F(CliTest, CtrlCDuringGetLeavesNoPartialFile) {
    CTempDir root;
    root.WriteFile("SCAN01/big.jpg", std::string(256 << 10, 'g'));
    CMfpServer server;
    ASSERT_TRUE(Start(root, server, "when RETR do datastall 4\n"));
    const std::string target = m_home.Path() + "/got";
    mkdir(target.c_str(), 0700);
    CCliRun run(m_home, {"get", server.Address(), "SCAN01", "big.jpg", "-o", target},
                {"ARKLETO_PASSWORD=box"});
    const auto start = std::chrono::steady_clock::now();
    bool retrSeen = false;
    while (!retrSeen && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        for (const auto& line : server.Transcript()) {
            retrSeen = retrSeen || line == "RETR big.jpg";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(retrSeen);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(run.Pid(), SIGINT);
    const Result r = run.Finish();
    EXPECT_EQ(r.exitCode, 130) << r.err;
    struct stat st {};
    EXPECT_NE(stat((target + "/big.jpg").c_str(), &st), 0);
}

// A file the person already has is replaced only by a complete copy; a failed
// or cancelled fetch leaves it as it was and leaves nothing else behind.
TEST_F(CliTest, GetNeverDestroysAnExistingFile) {
    struct Case {
        const char* scenario;
        int exitCode;
    };
    const Case cases[] = {
        {"when RETR do reply 550 2||No such file\n", 1},
        {"when RETR do drop\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        CTempDir root;
        root.WriteFile("SCAN01/FAX0001.tif", std::string(5000, 'n'));
        CMfpServer server;
        ASSERT_TRUE(Start(root, server, c.scenario));
        CTempDir target;
        const std::string mine = target.WriteFile("FAX0001.tif", "23 bytes of my own file");
        const Result r =
            RunCli(m_home, {"get", server.Address(), "SCAN01", "FAX0001.tif", "-o", target.Path()},
                   {"ARKLETO_PASSWORD=box"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(target.ReadFile("FAX0001.tif"), "23 bytes of my own file");
        std::vector<std::string> names;
        if (DIR* dir = opendir(target.Path().c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            closedir(dir);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"FAX0001.tif"})) << "no temporary file left";
    }
    // A complete copy does replace it.
    CTempDir target;
    target.WriteFile("page one.jpg", "old");
    const Result ok =
        RunCli(m_home, {"get", m_server.Address(), "SCAN01", "page one.jpg", "-o", target.Path()},
               {"ARKLETO_PASSWORD=box"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(target.ReadFile("page one.jpg"), std::string(3000, 'j'));
}

TEST_F(CliTest, BackupWithAFileShorterThanListedExitsWith3) {
    CTempDir root;
    root.WriteFile("SCAN01/a.jpg", std::string(5007, 'a'));
    CMfpServer server;
    ASSERT_TRUE(Start(root, server, "when RETR do cut 1000\n"));
    CTempDir sets;
    const Result r = RunCli(
        m_home, {"backup", server.Address(), "--name", "MFP1", "--to", sets.Path()}, {kAdmin});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("completed with warnings: 1 file(s)"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 1u) << "the set folder is still printed";
}

TEST_F(CliTest, PasswordLeavesTheEnvironmentOnceRead) {
    CTempDir root;
    root.WriteFile("SCAN01/a.jpg", "a");
    CMfpServer server;
    MfpServerOptions options;
    options.root = root.Path();
    options.scenario = "when LIST always do stall 1.5\n";
    options.args = {"--admin-password", "envpw-7781"};
    ASSERT_TRUE(server.Start(options)) << server.Error();
    CCliRun run(m_home, {"backup", server.Address(), "--name", "MFP1", "--to", m_home.Path()},
                {"ARKLETO_PASSWORD=envpw-7781"});
    // Once the job talks to the printer the password has been read.
    const auto start = std::chrono::steady_clock::now();
    bool listSeen = false;
    while (!listSeen && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        for (const auto& line : server.Transcript()) {
            listSeen = listSeen || line == "LIST";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(listSeen) << ::testing::PrintToString(server.Transcript());
    const std::string environ = ReadAll("/proc/" + std::to_string(run.Pid()) + "/environ");
    const Result r = run.Finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(environ.empty());
    EXPECT_EQ(environ.find("envpw-7781"), std::string::npos);
}
