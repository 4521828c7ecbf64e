// arkleto-cli sync against the printer simulator: documents land in a folder
// through temporary files, once or while watching, and nothing local is ever
// overwritten; deletions on the printer follow only verified copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "CliRun.h"
#include "MfpServer.h"
#include "PortHold.h"

using namespace clirun;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kBox = "SCAN01";
const std::string kBoxPassword = "ARKLETO_PASSWORD=box";
// A minute: the printer's listing shows no seconds.
constexpr long long kScanTime = 1700000040;

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

int CountText(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

bool WaitFor(const std::function<bool()>& condition, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_printer.MakeBox(kBox);
        m_dir = m_home.Path() + "/inbox";
        ASSERT_EQ(mkdir(m_dir.c_str(), 0700), 0);
    }

    // A document in the box with a fixed time stamp.
    void Scan(const std::string& name, const std::string& bytes) {
        m_printer.WriteFile(kBox + "/" + name, bytes);
        m_printer.SetTime(kBox + "/" + name, kScanTime);
    }
    bool Start(const std::string& scenario = "", int port = 0) {
        MfpServerOptions options;
        options.root = m_printer.Path();
        options.scenario = scenario;
        options.port = port;
        const bool ok = m_server.Start(options);
        EXPECT_TRUE(ok) << m_server.Error();
        return ok;
    }
    std::vector<std::string> Args(std::vector<std::string> extra) const {
        std::vector<std::string> args = {"--pause-ms",       "0",  "--timeout", "5",  "sync",
                                         m_server.Address(), kBox, "--to",      m_dir};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    Result Sync(std::vector<std::string> extra = {}) {
        return RunCli(m_home, Args(std::move(extra)), {kBoxPassword});
    }
    std::string Local(const std::string& name) const { return ReadAll(m_dir + "/" + name); }
    bool HasLocal(const std::string& name) const {
        struct stat st {};
        return lstat((m_dir + "/" + name).c_str(), &st) == 0;
    }
    bool OnPrinter(const std::string& name) const { return m_printer.Exists(kBox + "/" + name); }
    // The folder's visible files, sorted; hidden ones (state, lock, partial
    // downloads) counted apart.
    std::vector<std::string> Visible(int* partial = nullptr) const {
        std::vector<std::string> names;
        int parts = 0;
        DIR* dir = opendir(m_dir.c_str());
        while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
            const std::string name = entry->d_name;
            if (name.find(".part-") != std::string::npos) {
                ++parts;
            } else if (name[0] != '.') {
                names.push_back(name);
            }
        }
        if (dir != nullptr) {
            closedir(dir);
        }
        if (partial != nullptr) {
            *partial = parts;
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    CTempDir m_home;
    CTempDir m_printer;
    CMfpServer m_server;
    std::string m_dir;
};

TEST_F(SyncTest, FirstRunCopiesEverythingAndTheNextOnlyLists) {
    Scan("a.jpg", Binary(3000, 1));
    Scan("b.pdf", Binary(70000, 2));
    Scan("c.tif", Binary(1, 3));
    Scan("notes.txt", "not a document");
    ASSERT_TRUE(Start());
    const Result first = Sync();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    int partial = -1;
    EXPECT_EQ(Visible(&partial), (std::vector<std::string>{"a.jpg", "b.pdf", "c.tif"}));
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(Local("a.jpg"), Binary(3000, 1));
    EXPECT_EQ(Local("b.pdf"), Binary(70000, 2));
    EXPECT_EQ(Local("c.tif"), Binary(1, 3));
    struct stat st {};
    ASSERT_EQ(stat((m_dir + "/a.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kScanTime); // the printer's time stamp
    EXPECT_EQ(CountText(first.out, "fetched "), 3) << first.out;
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 3);

    m_server.ClearTranscript();
    const Result second = Sync();
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "");
    const std::vector<std::string> transcript = m_server.Transcript();
    EXPECT_EQ(Count(transcript, "LIST"), 1);
    EXPECT_EQ(Count(transcript, "RETR"), 0);
    EXPECT_EQ(Count(transcript, "DELE"), 0);
}

TEST_F(SyncTest, NoLocalFileIsEverOverwritten) {
    Scan("FAX0001.tif", "first scan");
    Scan("mine.pdf", "from the printer");
    // A file of the person's own that happens to carry a document's name.
    std::ofstream(m_dir + "/mine.pdf") << "my own";
    ASSERT_TRUE(Start());
    ASSERT_EQ(Sync().exitCode, 0);
    EXPECT_EQ(Local("mine.pdf"), "my own");
    EXPECT_EQ(Local("mine (2).pdf"), "from the printer");
    // The printer reuses the name for a new scan.
    Scan("FAX0001.tif", "the second scan, longer");
    const Result again = Sync();
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Local("FAX0001.tif"), "first scan");
    EXPECT_EQ(Local("FAX0001 (2).tif"), "the second scan, longer");
    EXPECT_EQ(Visible(), (std::vector<std::string>{"FAX0001 (2).tif", "FAX0001.tif", "mine (2).pdf",
                                                   "mine.pdf"}));
}

TEST_F(SyncTest, RemoveAfterCopyDeletesOnlyVerifiedCopies) {
    Scan("a.jpg", Binary(4000, 4));
    Scan("b.pdf", Binary(9000, 5));
    ASSERT_TRUE(Start());
    const Result r = Sync({"--remove-after-copy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Local("a.jpg"), Binary(4000, 4));
    EXPECT_EQ(Local("b.pdf"), Binary(9000, 5));
    EXPECT_FALSE(OnPrinter("a.jpg"));
    EXPECT_FALSE(OnPrinter("b.pdf"));
    const std::vector<std::string> transcript = m_server.Transcript();
    // Every delete follows a second listing that still shows the copy.
    const auto lastList = std::find(transcript.rbegin(), transcript.rend(), "LIST");
    const auto firstDele = std::find_if(transcript.begin(), transcript.end(),
                                        [](auto& l) { return l.rfind("DELE", 0) == 0; });
    ASSERT_NE(firstDele, transcript.end());
    EXPECT_LT(transcript.rend() - lastList - 1, firstDele - transcript.begin());
    EXPECT_EQ(Count(transcript, "LIST"), 2);
    EXPECT_EQ(Count(transcript, "DELE"), 2);
    // The next run finds an empty box and keeps the copies.
    m_server.ClearTranscript();
    ASSERT_EQ(Sync({"--remove-after-copy"}).exitCode, 0);
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 0);
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg", "b.pdf"}));
}

TEST_F(SyncTest, FailedDeleteIsRetriedByTheNextRun) {
    Scan("a.jpg", Binary(600, 21));
    ASSERT_TRUE(Start("when DELE do reply 550 4||Permission denied."));
    const Result refused = Sync({"--remove-after-copy"});
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_NE(refused.err.find("not deleted"), std::string::npos) << refused.err;
    EXPECT_EQ(Local("a.jpg"), Binary(600, 21));
    EXPECT_TRUE(OnPrinter("a.jpg"));
    m_server.ClearTranscript();
    const Result again = Sync({"--remove-after-copy"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_FALSE(OnPrinter("a.jpg"));
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 0);
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg"}));
}

TEST_F(SyncTest, ADocumentListedTwiceIsCopiedOnce) {
    Scan("a.jpg", Binary(500, 20));
    ASSERT_TRUE(Start("when LIST always do repeat a.jpg"));
    const Result r = Sync({"--remove-after-copy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg"}));
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 1);
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 1);
}

// A transfer that went wrong leaves no file under a final name, is never
// followed by a delete, and makes the run end with warnings.
struct FaultCase {
    const char* name;
    const char* scenario;
    bool smallKept; // small.pdf, the document without a fault
};
// A case prints as its name in test listings, not as its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SyncFaultTest : public SyncTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SyncFaultTest, FaultyTransferIsNeitherKeptNorDeleted) {
    Scan("big.jpg", Binary(200000, 6));
    Scan("small.pdf", Binary(2000, 7));
    ASSERT_TRUE(Start(GetParam().scenario));
    const Result r = Sync({"--remove-after-copy"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("big.jpg"), std::string::npos) << r.err;
    int partial = -1;
    const std::vector<std::string> names = Visible(&partial);
    EXPECT_EQ(partial, 0);
    EXPECT_FALSE(HasLocal("big.jpg"));
    EXPECT_TRUE(OnPrinter("big.jpg"));
    const std::vector<std::string> transcript = m_server.Transcript();
    EXPECT_EQ(Count(transcript, "DELE big.jpg"), 0);
    EXPECT_EQ(HasLocal("small.pdf"), GetParam().smallKept);
    EXPECT_EQ(OnPrinter("small.pdf"), !GetParam().smallKept);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SyncFaultTest,
    ::testing::Values(
        FaultCase{"ShortData", "when RETR arg big.jpg always do cut 1000", true},
        FaultCase{"MoreThanListed", "when LIST always do sizedelta -5", false},
        FaultCase{"Refused", "when RETR arg big.jpg always do reply 550 2||No file", true},
        FaultCase{"NoCompletion", "when RETR arg big.jpg always do final 426 Broken", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncTest, DamagedStateIsRefusedUntilRebuilt) {
    Scan("a.jpg", Binary(3000, 8));
    Scan("b.pdf", Binary(5000, 9));
    ASSERT_TRUE(Start());
    ASSERT_EQ(Sync().exitCode, 0);
    const std::string statePath = m_dir + "/.arkleto-sync.state";
    std::string state = ReadAll(statePath);
    ASSERT_FALSE(state.empty());
    state[state.size() - 3] ^= 0x01;
    std::ofstream(statePath, std::ios::binary | std::ios::trunc) << state;
    Scan("c.tif", Binary(700, 10));
    m_server.ClearTranscript();

    const Result refused = Sync();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("damaged"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--rebuild-state"), std::string::npos) << refused.err;
    EXPECT_TRUE(m_server.Transcript().empty());
    EXPECT_FALSE(HasLocal("c.tif"));

    // The rebuild recognises the copies by size and checksum: no second copy.
    const Result rebuilt = Sync({"--rebuild-state"});
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg", "b.pdf", "c.tif"}));
    EXPECT_EQ(CountText(rebuilt.out, "already in the folder"), 2) << rebuilt.out;
    EXPECT_TRUE(HasLocal(".arkleto-sync.state.damaged"));
    m_server.ClearTranscript();
    ASSERT_EQ(Sync().exitCode, 0);
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 0);
}

TEST_F(SyncTest, UnusableFolderIsRefused) {
    Scan("a.jpg", "x");
    ASSERT_TRUE(Start());
    const std::string missing = m_home.Path() + "/nowhere";
    Result r = RunCli(m_home, {"sync", m_server.Address(), kBox, "--to", missing}, {kBoxPassword});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(m_dir.c_str(), 0500), 0);
        r = Sync();
        chmod(m_dir.c_str(), 0700);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("not writable"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(m_server.Transcript().empty());
    EXPECT_TRUE(Visible().empty());
}

TEST_F(SyncTest, SecondSyncOfTheSameFolderIsRefused) {
    Scan("big.jpg", Binary(100000, 11));
    ASSERT_TRUE(Start("when RETR always do datastall 30"));
    CCliRun first(m_home, Args({}), {kBoxPassword});
    ASSERT_TRUE(WaitFor([&] { return Count(m_server.Transcript(), "RETR") > 0; }, 20));
    CTempDir otherHome;
    const Result second = RunCli(otherHome, Args({}), {kBoxPassword});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("another sync"), std::string::npos) << second.err;
    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Finish(10).exitCode, 130);
}

TEST_F(SyncTest, DryRunAndJsonTellWithoutChanging) {
    Scan("a.jpg", Binary(300, 12));
    Scan("b c.pdf", Binary(400, 13));
    ASSERT_TRUE(Start());
    const Result dry = Sync({"--dry-run", "--remove-after-copy"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("would fetch a.jpg -> a.jpg"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("would remove from the printer: a.jpg"), std::string::npos) << dry.out;
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 0);
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 0);
    int partial = -1;
    EXPECT_TRUE(Visible(&partial).empty());
    EXPECT_FALSE(HasLocal(".arkleto-sync.state"));

    const Result json = Sync({"--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("{\"action\":\"fetch\",\"name\":", 0), 0u) << line;
        EXPECT_NE(line.find("\"sha256\":\""), std::string::npos) << line;
        EXPECT_EQ(line.back(), '}');
    }
    EXPECT_NE(json.out.find("\"name\":\"b c.pdf\""), std::string::npos) << json.out;
}

// Runs arkleto-cli with its files limited to limitBytes, as on a full disk:
// a write past the limit fails with EFBIG (SIGXFSZ ignored).
Result RunWithFileLimit(const CTempDir& home, std::vector<std::string> args, rlim_t limitBytes) {
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
        const std::string out = home.Path() + "/limited-out.txt";
        const std::string err = home.Path() + "/limited-err.txt";
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(outFd, 1);
        dup2(errFd, 2);
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home.Path() + "/state").c_str(), 1);
        setenv("ARKLETO_PASSWORD", "box", 1);
        args.insert(args.begin(), kCli);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(kCli.c_str(), argv.data());
        _exit(127);
    }
    Result result;
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "arkleto-cli did not end in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(home.Path() + "/limited-out.txt");
    result.err = ReadAll(home.Path() + "/limited-err.txt");
    return result;
}

TEST_F(SyncTest, FullDiskStopsFetchingAndDeletesNothing) {
    Scan("big.jpg", Binary(300000, 14));
    Scan("small.pdf", Binary(2000, 15));
    ASSERT_TRUE(Start());
    const Result full = RunWithFileLimit(m_home, Args({"--remove-after-copy"}), 64 * 1024);
    EXPECT_EQ(full.exitCode, 1) << full.err;
    EXPECT_NE(full.err.find("There is not enough free disk space. (507)"), std::string::npos)
        << full.err;
    int partial = -1;
    Visible(&partial);
    EXPECT_EQ(partial, 0);
    EXPECT_FALSE(HasLocal("big.jpg"));
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 0);
    EXPECT_TRUE(OnPrinter("big.jpg"));
    EXPECT_TRUE(OnPrinter("small.pdf"));
    // With room again the next run completes the folder.
    const Result room = Sync();
    ASSERT_EQ(room.exitCode, 0) << room.err;
    EXPECT_EQ(Local("big.jpg"), Binary(300000, 14));
    EXPECT_EQ(Local("small.pdf"), Binary(2000, 15));
    EXPECT_EQ(Visible(), (std::vector<std::string>{"big.jpg", "small.pdf"}));
}

TEST_F(SyncTest, WatchFetchesNewScansAndOutlivesThePrinter) {
    Scan("a.jpg", Binary(1000, 16));
    ASSERT_TRUE(Start());
    const int port = m_server.Port();
    CCliRun run(m_home, Args({"--watch", "--interval", "1"}), {kBoxPassword});
    ASSERT_TRUE(WaitFor([&] { return HasLocal("a.jpg"); }, 20));
    Scan("b.pdf", Binary(50000, 17));
    ASSERT_TRUE(WaitFor([&] { return HasLocal("b.pdf"); }, 10));
    EXPECT_EQ(Local("b.pdf"), Binary(50000, 17));

    m_server.Stop();
    CPortHold hold(port);
    ASSERT_TRUE(hold.Held());
    const std::string errPath = m_home.Path() + "/err.txt";
    ASSERT_TRUE(
        WaitFor([&] { return ReadAll(errPath).find("cannot reach") != std::string::npos; }, 20))
        << ReadAll(errPath);
    // Several failed polls, one message.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Scan("c.tif", Binary(800, 18));
    hold.Release();
    ASSERT_TRUE(Start("", port));
    ASSERT_TRUE(WaitFor([&] { return HasLocal("c.tif"); }, 40)) << ReadAll(errPath);
    EXPECT_EQ(Local("c.tif"), Binary(800, 18));

    const auto start = Clock::now();
    kill(run.Pid(), SIGTERM);
    const Result r = run.Finish(10);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
    EXPECT_EQ(r.exitCode, 130);
    EXPECT_EQ(CountText(r.err, "cannot reach"), 1) << r.err;
    EXPECT_EQ(CountText(r.err, "again"), 2) << r.err; // "trying again", "reached ... again"
}

TEST_F(SyncTest, WatchDeletesACopyOnceALaterPollConfirmsIt) {
    Scan("a.jpg", Binary(2500, 22));
    ASSERT_TRUE(Start());
    CCliRun run(m_home, Args({"--watch", "--interval", "1", "--remove-after-copy"}),
                {kBoxPassword});
    ASSERT_TRUE(WaitFor([&] { return !OnPrinter("a.jpg"); }, 20));
    EXPECT_EQ(Local("a.jpg"), Binary(2500, 22));
    // Polls after the delete neither fetch nor delete again.
    const int lists = Count(m_server.Transcript(), "LIST");
    ASSERT_TRUE(WaitFor([&] { return Count(m_server.Transcript(), "LIST") >= lists + 2; }, 20));
    kill(run.Pid(), SIGINT);
    const Result r = run.Finish(10);
    EXPECT_EQ(r.exitCode, 130);
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    const std::vector<std::string> transcript = m_server.Transcript();
    EXPECT_EQ(Count(transcript, "RETR"), 1);
    EXPECT_EQ(Count(transcript, "DELE"), 1);
    // The copy was made by one poll and deleted by a later one.
    const auto retr = std::find(transcript.begin(), transcript.end(), "RETR a.jpg");
    const auto dele = std::find(transcript.begin(), transcript.end(), "DELE a.jpg");
    EXPECT_NE(std::find(retr, dele, "LIST"), dele);
}

TEST_F(SyncTest, WatchSaysAFaultThatRepeatsOnce) {
    Scan("big.jpg", Binary(20000, 23));
    ASSERT_TRUE(Start("when RETR always do cut 1000"));
    CCliRun run(m_home, Args({"--watch", "--interval", "1"}), {kBoxPassword});
    ASSERT_TRUE(WaitFor([&] { return Count(m_server.Transcript(), "RETR") >= 3; }, 20));
    kill(run.Pid(), SIGTERM);
    const Result r = run.Finish(10);
    EXPECT_EQ(r.exitCode, 130);
    EXPECT_EQ(CountText(r.err, "warning: big.jpg"), 1) << r.err;
    EXPECT_FALSE(HasLocal("big.jpg"));
}

// A stop signal ends a transfer the printer has stalled for a minute within
// a second, with nothing under a final name and no partial file left.
struct StopCase {
    const char* name;
    int signal;
    bool watch;
};
// A case prints as its name in test listings, not as its bytes.
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class SyncStopTest : public SyncTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SyncStopTest, StopEndsAStalledTransfer) {
    Scan("big.jpg", Binary(256 << 10, 19));
    ASSERT_TRUE(Start("when RETR always do datastall 60"));
    std::vector<std::string> extra;
    if (GetParam().watch) {
        extra = {"--watch", "--remove-after-copy"};
    }
    CCliRun run(m_home, Args(extra), {kBoxPassword});
    ASSERT_TRUE(WaitFor([&] { return Count(m_server.Transcript(), "RETR") > 0; }, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    kill(run.Pid(), GetParam().signal);
    const Result r = run.Finish(30);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    int partial = -1;
    EXPECT_TRUE(Visible(&partial).empty());
    EXPECT_EQ(partial, 0);
    EXPECT_TRUE(OnPrinter("big.jpg"));
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, SyncStopTest,
                         ::testing::Values(StopCase{"Interrupt", SIGINT, false},
                                           StopCase{"Terminate", SIGTERM, true},
                                           StopCase{"HangUp", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
