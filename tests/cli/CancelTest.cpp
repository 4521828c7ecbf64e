// Stop signals end arkleto-cli at once, whatever it waits for: the printer
// stalls a download, a listing or a reply far longer than the time-out, and
// SIGINT, SIGTERM or SIGHUP still end the command within a second with exit
// 130 and nothing half-made left behind. A closed output pipe is no stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <sys/stat.h>

#include "CliRun.h"
#include "MfpServer.h"

using namespace clirun;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kAdmin = "ARKLETO_PASSWORD=admin";

int CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Waits until the printer has received `count` commands starting with prefix.
bool WaitForCommand(const CMfpServer& server, const std::string& prefix, int count = 1) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (CountStartingWith(server.Transcript(), prefix) >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct StopCase {
    const char* name;
    const char* scenario; // stalls one step for a minute
    const char* command;  // the stalled command, as the transcript shows it
    int occurrence;       // the how-many-th such command stalls
    int signal;
};
// A case prints as its name in test listings, not as its bytes.
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class CancelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_printer.WriteFile("SCAN01/big.jpg", std::string(256 << 10, 'b'));
        m_printer.WriteFile("SCAN01/small.pdf", std::string(3000, 's'));
        m_printer.WriteFile("PUBLIC/pub.tif", std::string(5000, 'p'));
        m_base = m_home.Path() + "/sets";
        mkdir(m_base.c_str(), 0700);
    }
    bool Start(CMfpServer& server, const std::string& scenario) {
        MfpServerOptions options;
        options.root = m_printer.Path();
        options.scenario = scenario;
        const bool ok = server.Start(options);
        EXPECT_TRUE(ok) << server.Error();
        return ok;
    }
    // Sends the signal once the printer has received the stalled command;
    // the command's result and how long it took to end after the signal.
    Result StopWhenStalled(CCliRun& run, const CMfpServer& server, const StopCase& c,
                           double& seconds) {
        EXPECT_TRUE(WaitForCommand(server, c.command, c.occurrence)) << c.command;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = Clock::now();
        kill(run.Pid(), c.signal);
        Result r = run.Finish(30);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return r;
    }

    // Runs arkleto-cli with args, stops it once the printer holds the
    // stalled command, and expects it to end at once with 130.
    Result ExpectPromptStop(const CMfpServer& server, const StopCase& c,
                            const std::vector<std::string>& args, const std::string& env) {
        CCliRun run(m_home, args, {env});
        double seconds = 0;
        const Result r = StopWhenStalled(run, server, c, seconds);
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_LT(seconds, 3.0);
        return r;
    }
    // A job log that a stop ended: its cancel line and no failure line.
    static void ExpectCancelledLog(const std::string& text, const char* cancelLine) {
        EXPECT_NE(text.find(cancelLine), std::string::npos) << text;
        EXPECT_EQ(text.find(", [1"), std::string::npos) << "a cancel is logged as no failure\n"
                                                        << text;
        EXPECT_EQ(text.find(", [2"), std::string::npos) << "a cancel is logged as no failure\n"
                                                        << text;
    }

    CTempDir m_home;
    CTempDir m_printer;
    std::string m_base;
};

class CancelBackupTest : public CancelTest, public ::testing::WithParamInterface<StopCase> {};

const StopCase kBackupStops[] = {
    {"RetrDataBySigint", "when RETR do datastall 60\n", "RETR", 1, SIGINT},
    {"ListDataBySigterm", "when LIST at 2 do datastall 60\n", "LIST", 2, SIGTERM},
    {"ReplyBySighup", "when CWD at 2 do stall 60\n", "CWD", 2, SIGHUP},
};

TEST_P(CancelBackupTest, StopEndsTheBackupAtOnceAndDeletesTheSet) {
    const StopCase& c = GetParam();
    CMfpServer server;
    ASSERT_TRUE(Start(server, c.scenario));
    const std::string log = m_home.Path() + "/backup.log";
    ExpectPromptStop(server, c,
                     {"--timeout", "40", "backup", server.Address(), "--name", "MFP1", "--to",
                      m_base, "--log", log},
                     kAdmin);
    EXPECT_TRUE(FolderNames(m_base).empty()) << "the partial set is deleted";
    const std::string text = ReadAll(log);
    ExpectCancelledLog(text, "Backup terminated by the user.");
    EXPECT_NE(text.find("[301]  All backup files will be deleted."), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Stalls, CancelBackupTest, ::testing::ValuesIn(kBackupStops),
                         [](const auto& info) { return std::string(info.param.name); });

class CancelRestoreTest : public CancelTest, public ::testing::WithParamInterface<StopCase> {};

// The restore's own box listing is the second LIST; its upload, the STOR,
// and the rename that names the file follow.
const StopCase kRestoreStops[] = {
    {"StorReplyBySigint", "when STOR do stall 60\n", "STOR", 1, SIGINT},
    {"ListDataBySigterm", "when LIST at 2 do datastall 60\n", "LIST", 2, SIGTERM},
    {"RenameReplyBySighup", "when RNFR do stall 60\n", "RNFR", 1, SIGHUP},
};

TEST_P(CancelRestoreTest, StopEndsTheRestoreAtOnceAndLogsNoFailure) {
    const StopCase& c = GetParam();
    CMfpServer source;
    ASSERT_TRUE(Start(source, ""));
    const Result backup = RunCli(
        m_home, {"-q", "backup", source.Address(), "--name", "MFP1", "--to", m_base, "--no-log"},
        {kAdmin});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    const std::string set = Lines(backup.out).back();
    CMfpServer server;
    ASSERT_TRUE(Start(server, c.scenario));
    const std::string log = m_home.Path() + "/restore.log";
    ExpectPromptStop(server, c,
                     {"--timeout", "40", "restore", server.Address(), "--name", "MFP1", "--from",
                      set, "--log", log},
                     kAdmin);
    ExpectCancelledLog(ReadAll(log), "Restore terminated by the user.");
}

INSTANTIATE_TEST_SUITE_P(Stalls, CancelRestoreTest, ::testing::ValuesIn(kRestoreStops),
                         [](const auto& info) { return std::string(info.param.name); });

class CancelGetTest : public CancelTest, public ::testing::WithParamInterface<StopCase> {};

const StopCase kGetStops[] = {
    {"RetrDataBySigterm", "when RETR do datastall 60\n", "RETR big.jpg", 1, SIGTERM},
    {"ListDataBySighup", "when LIST do datastall 60\n", "LIST", 1, SIGHUP},
    {"ReplyBySigint", "when TYPE arg I do stall 60\n", "TYPE I", 1, SIGINT},
    {"LoginReplyBySigterm", "when SITE do stall 60\n", "SITE", 1, SIGTERM},
    {"PassReplyBySigint", "when PASS do stall 60\n", "PASS", 1, SIGINT},
};

TEST_P(CancelGetTest, StopEndsTheFetchAtOnceAndLeavesNothingBehind) {
    const StopCase& c = GetParam();
    CMfpServer server;
    ASSERT_TRUE(Start(server, c.scenario));
    const std::string target = m_home.Path() + "/got";
    mkdir(target.c_str(), 0700);
    const Result r = ExpectPromptStop(
        server, c, {"--timeout", "40", "get", server.Address(), "SCAN01", "big.jpg", "-o", target},
        "ARKLETO_PASSWORD=box");
    EXPECT_TRUE(FolderNames(target).empty());
    // Said as the cancel it is, not as a failed step ("Login failed ...
    // (20012)", "A communication error ... (20012)").
    EXPECT_NE(r.err.find("arkleto-cli: cancelled"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("(20012)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Login failed"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Stalls, CancelGetTest, ::testing::ValuesIn(kGetStops),
                         [](const auto& info) { return std::string(info.param.name); });

// A name whose look-up hangs (the test probe holds it up for 12 s, deaf to
// signals, as a look-up stuck on a name server is): a stop signal still ends
// the command at once, and the time-out bounds the look-up.
struct LookupCase {
    const char* name;
    int signal; // 0: none, the time-out ends it
    const char* timeout;
    int exitCode;
    const char* said;
};
// A case prints as its name in test listings, not as its bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

class CancelLookupTest : public CancelTest, public ::testing::WithParamInterface<LookupCase> {};

const LookupCase kLookups[] = {
    {"SigintEndsIt", SIGINT, "40", 130, "arkleto-cli: cancelled"},
    {"SigtermEndsIt", SIGTERM, "40", 130, "arkleto-cli: cancelled"},
    {"TimeoutBoundsIt", 0, "1", 1, "(20010)"},
};

TEST_P(CancelLookupTest, ASlowNameLookupEndsAtOnce) {
    const LookupCase& c = GetParam();
    const std::string probe = m_home.Path() + "/probe";
    mkdir(probe.c_str(), 0700);
    std::vector<std::string> env = ProbeEnvironment(probe);
    env.push_back("ARKLETO_PASSWORD=box");
    CCliRun run(m_home, {"--timeout", c.timeout, "files", "slow-lookup.invalid", "SCAN01"}, env);
    ASSERT_TRUE(WaitForFile(probe + "/" + std::to_string(run.Pid()) + ".lookup"));
    const auto start = Clock::now();
    if (c.signal != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(run.Pid(), c.signal);
    }
    const Result r = run.Finish(30);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_LT(seconds, 4.0);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Lookups, CancelLookupTest, ::testing::ValuesIn(kLookups),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGTERM to backup-all reaches every running backup at once.
TEST_F(CancelTest, StopEndsEveryBackupOfBackupAll) {
    CMfpServer first;
    CMfpServer second;
    ASSERT_TRUE(Start(first, "when RETR always do datastall 60\n"));
    ASSERT_TRUE(Start(second, "when RETR always do datastall 60\n"));
    const std::string book = m_home.WriteFile(
        "book.ini", "[MFP]\nMFP.Count=2\nMFP0.Name=MFP01\nMFP0.IP=" + first.Address() +
                        "\nMFP1.Name=MFP02\nMFP1.IP=" + second.Address() + "\n");
    CCliRun run(m_home,
                {"--timeout", "40", "backup-all", "--to", m_base, "--book", book, "--jobs", "2",
                 "--log-dir", m_home.Path() + "/logs"},
                {kAdmin});
    ASSERT_TRUE(WaitForCommand(first, "RETR"));
    ASSERT_TRUE(WaitForCommand(second, "RETR"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    kill(run.Pid(), SIGTERM);
    const Result r = run.Finish(30);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
    EXPECT_LT(seconds, 3.0);
    EXPECT_TRUE(FolderNames(m_base).empty()) << "cancelled sets are deleted";
}

// `backup ... | true`: the reader is gone before the set folder is printed.
// The set is complete all the same, and the backup says so with exit 0.
TEST_F(CancelTest, AClosedOutputPipeNeitherKillsNorFailsTheBackup) {
    CMfpServer server;
    ASSERT_TRUE(Start(server, ""));
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const std::string errPath = m_home.Path() + "/err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        close(pipeEnds[0]);
        const int in = open("/dev/null", O_RDONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(pipeEnds[1], 1);
        dup2(err, 2);
        // The same environment as every other run of the program here.
        const std::string home = "HOME=" + m_home.Path();
        const std::string config = "XDG_CONFIG_HOME=" + m_home.Path() + "/config";
        const std::string state = "XDG_STATE_HOME=" + m_home.Path() + "/state";
        const std::string cache = "XDG_CACHE_HOME=" + m_home.Path() + "/cache";
        const std::string address = server.Address();
        const char* argv[] = {kCli.c_str(), "--quiet", "backup",       address.c_str(), "--name",
                              "MFP1",       "--to",    m_base.c_str(), nullptr};
        const std::vector<std::string> inherited = InheritedEnvironment();
        std::vector<const char*> envp = {home.c_str(),  config.c_str(),           state.c_str(),
                                         cache.c_str(), "ARKLETO_PASSWORD=admin", "TZ=UTC"};
        for (const std::string& variable : inherited)
            envp.push_back(variable.c_str());
        envp.push_back(nullptr);
        execve(kCli.c_str(), const_cast<char**>(argv), const_cast<char**>(envp.data()));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    close(pipeEnds[1]);
    close(pipeEnds[0]); // as `| true` does: nobody reads
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "arkleto-cli did not end in time";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(errPath);
    const auto sets = FolderNames(m_base);
    ASSERT_EQ(sets.size(), 1u);
    const Result verify = RunCli(m_home, {"verify", m_base + "/" + sets[0]});
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
}

} // namespace
