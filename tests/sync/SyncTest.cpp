// arkleto-cli sync against the printer simulator: documents land in a folder
// through temporary files, once or while watching, and nothing local is ever
// overwritten; deletions on the printer follow only verified copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>

#include <poppler-document.h>
#include <poppler-page.h>

#include "CliRun.h"
#include "MfpServer.h"
#include "OcrSamples.h"
#include "PortHold.h"
#include "ftp/BoxFileEntry.h"
#include "util/Sha256Digest.h"

using namespace clirun;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kBox = "SCAN01";
const std::string kBoxPassword = "ARKLETO_PASSWORD=box";
// What arkmfp answers to SITE SYSNAME, as the state records it.
const std::string kDevice = "ARKMFP-C1000 :ARKMFP 1.0";
// A minute: the printer's listing shows no seconds.
constexpr long long kScanTime = 1700000040;

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    // rfind with position 0 can match only at the start of a line, which makes it a prefix test:
    // "RETR" counts "RETR a.jpg".
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

int CountText(const std::string& text, const std::string& part) {
    int n = 0;
    // Moves on by one character after a hit, so overlapping hits count as well: "aa" is found
    // twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

std::string Sha(const std::string& bytes) {
    return CSha256Digest::HexOf(bytes.data(), bytes.size());
}

// A state file's text: the header lines, a checksum over the body, the body.
std::string StateText(const std::vector<std::string>& header,
                      const std::vector<std::string>& body) {
    std::string text;
    for (const std::string& line : body) {
        text += line + "\n";
    }
    std::string head;
    for (const std::string& line : header) {
        head += line + "\n";
    }
    return head + "sha256 " + Sha(text) + "\n" + text;
}

// A record line as the state holds it, for a document of the fixed time.
std::string Record(const std::string& name, std::size_t size, const std::string& local,
                   const std::string& bytes) {
    return name + "\t" + std::to_string(size) + "\t" + std::to_string(kScanTime) + "\t" + local +
           "\t" + Sha(bytes) + "\tcopied";
}

// Looks every 50 ms for an effect of another process, such as a new file or a command in the
// transcript, and returns as soon as it is there.
bool WaitFor(const std::function<bool()>& condition, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look catches a condition that came true during the final sleep.
    return condition();
}

std::string PdfText(const std::string& path) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    std::string text;
    for (int i = 0; doc && i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        const poppler::byte_array utf8 = page->text().to_utf8();
        text.append(utf8.begin(), utf8.end());
    }
    return text;
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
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
        return ArgsFor(m_server, std::move(extra));
    }
    std::vector<std::string> ArgsFor(const CMfpServer& server,
                                     std::vector<std::string> extra) const {
        std::vector<std::string> args = {"--pause-ms",     "0",  "--timeout", "5",  "sync",
                                         server.Address(), kBox, "--to",      m_dir};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    Result Sync(std::vector<std::string> extra = {}) {
        return RunCli(m_home, Args(std::move(extra)), {kBoxPassword});
    }
    std::string StatePath() const { return m_dir + "/.arkleto-sync.state"; }
    void WriteLocal(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Edits the body lines of the folder's state and gives it a matching
    // checksum again, as a person or another program could.
    void EditState(const std::function<void(std::vector<std::string>&)>& edit) const {
        std::vector<std::string> header;
        std::vector<std::string> body;
        bool inBody = false;
        for (const std::string& line : Lines(ReadAll(StatePath()))) {
            if (inBody) {
                body.push_back(line);
            } else if (line.rfind("sha256 ", 0) == 0) {
                inBody = true;
            } else {
                header.push_back(line);
            }
        }
        ASSERT_TRUE(inBody);
        edit(body);
        std::ofstream(StatePath(), std::ios::binary | std::ios::trunc) << StateText(header, body);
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
    // Not a kind of file the sync takes: four files are in the box, but three copies are expected.
    Scan("notes.txt", "not a document");
    ASSERT_TRUE(Start());
    const Result first = Sync();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // No count can be -1, so the 0 expected below must have been written by Visible.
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

    // Drops the first run's commands, so that the counts below belong to the second run alone.
    m_server.ClearTranscript();
    const Result second = Sync();
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // A run with nothing to do prints nothing and costs a single LIST.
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
    // Scan gives both versions the same time, so in the listing the new scan differs by its size:
    // 10 bytes before, 23 now.
    const Result again = Sync();
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Local("FAX0001.tif"), "first scan");
    EXPECT_EQ(Local("FAX0001 (2).tif"), "the second scan, longer");
    // A space sorts before a dot, so "FAX0001 (2).tif" comes ahead of "FAX0001.tif".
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
    // Without this check a transcript with no DELE would leave firstDele at the end, and the
    // comparison of positions would pass for nothing.
    ASSERT_NE(firstDele, transcript.end());
    // Turns the reverse iterator into a forward index. With 7 lines and the last LIST at index 4,
    // lastList is 2 steps from rbegin, rend - lastList is 5, and 5 - 1 gives 4. Without any LIST
    // the result would be -1 and pass, which the count of 2 below rules out.
    EXPECT_LT(transcript.rend() - lastList - 1, firstDele - transcript.begin());
    EXPECT_EQ(Count(transcript, "LIST"), 2);
    EXPECT_EQ(Count(transcript, "DELE"), 2);
    // The next run finds an empty box and keeps the copies.
    m_server.ClearTranscript();
    // The copies are no longer on the printer, and that must not be taken as a reason to remove
    // them locally.
    ASSERT_EQ(Sync({"--remove-after-copy"}).exitCode, 0);
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 0);
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg", "b.pdf"}));
}

TEST_F(SyncTest, FailedDeleteIsRetriedByTheNextRun) {
    Scan("a.jpg", Binary(600, 21));
    // The rule has no "always", so it refuses one DELE and lets the one of the next run through.
    ASSERT_TRUE(Start("when DELE do reply 550 4||Permission denied."));
    const Result refused = Sync({"--remove-after-copy"});
    // Exit code 3 stands for a run that ended with warnings; the copy itself is complete and
    // stays.
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_NE(refused.err.find("not deleted"), std::string::npos) << refused.err;
    EXPECT_EQ(Local("a.jpg"), Binary(600, 21));
    EXPECT_TRUE(OnPrinter("a.jpg"));
    m_server.ClearTranscript();
    const Result again = Sync({"--remove-after-copy"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_FALSE(OnPrinter("a.jpg"));
    // The copy from the first run is enough: the retry deletes the document without fetching it
    // again.
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 0);
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg"}));
}

TEST_F(SyncTest, ADocumentListedTwiceIsCopiedOnce) {
    Scan("a.jpg", Binary(500, 20));
    ASSERT_TRUE(Start("when LIST always do repeat a.jpg"));
    const Result r = Sync({"--remove-after-copy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A second copy of the same document would show up here as "a (2).jpg".
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg"}));
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 1);
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 1);
}

// A transfer that went wrong leaves no file under a final name, is never
// followed by a delete, and makes the run end with warnings.
struct FaultCase {
    // Becomes part of the test's name, so it must be unique in the list and hold no spaces.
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
    // With --remove-after-copy a document ends up in one place: a copy that was kept is gone from
    // the printer, one that was refused is still there. The next two checks are therefore
    // opposites.
    EXPECT_EQ(HasLocal("small.pdf"), GetParam().smallKept);
    EXPECT_EQ(OnPrinter("small.pdf"), !GetParam().smallKept);
}

// MoreThanListed spoils the listing rather than a transfer: sizes appear 5 bytes too small, 199995
// for big.jpg, so both documents arrive longer than announced and neither is kept. The other three
// cases hit big.jpg alone, and small.pdf has to come through in spite of them.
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
    // The last record ends in "copied" and a line end, so the third byte from the end is the 'e',
    // which becomes a 'd'. The length stays the same.
    state[state.size() - 3] ^= 0x01;
    std::ofstream(statePath, std::ios::binary | std::ios::trunc) << state;
    Scan("c.tif", Binary(700, 10));
    m_server.ClearTranscript();

    const Result refused = Sync();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("damaged"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--rebuild-state"), std::string::npos) << refused.err;
    // The refusal comes before the first command to the printer.
    EXPECT_TRUE(m_server.Transcript().empty());
    EXPECT_FALSE(HasLocal("c.tif"));

    // The rebuild recognises the copies by size and checksum: no second copy.
    const Result rebuilt = Sync({"--rebuild-state"});
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg", "b.pdf", "c.tif"}));
    // Two and not three: c.tif was scanned after the first run and has no copy to recognise.
    EXPECT_EQ(CountText(rebuilt.out, "already in the folder"), 2) << rebuilt.out;
    // The damaged state is set aside under another name and not thrown away.
    EXPECT_TRUE(HasLocal(".arkleto-sync.state.damaged"));
    m_server.ClearTranscript();
    // A plain run works again, which shows that the rebuild left a valid state behind.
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
    // Root may write to a folder whatever its mode says, so this part would fail there.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(m_dir.c_str(), 0500), 0);
        r = Sync();
        // Made writable again at once, before the checks, so that the folder can be used and
        // removed normally afterwards.
        chmod(m_dir.c_str(), 0700);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("not writable"), std::string::npos) << r.err;
    }
    // Both refusals happen before the printer is contacted.
    EXPECT_TRUE(m_server.Transcript().empty());
    EXPECT_TRUE(Visible().empty());
}

TEST_F(SyncTest, SecondSyncOfTheSameFolderIsRefused) {
    Scan("big.jpg", Binary(100000, 11));
    // The stall keeps the first run busy in the folder while the second one starts.
    ASSERT_TRUE(Start("when RETR always do datastall 30"));
    CCliRun first(m_home, Args({}), {kBoxPassword});
    // A RETR shows that the first run is at work; starting the second any earlier would leave open
    // which of them comes first.
    ASSERT_TRUE(WaitFor([&] { return Count(m_server.Transcript(), "RETR") > 0; }, 20));
    // A separate home makes sure that the refusal comes from the shared target folder and not from
    // something both runs find in their home.
    CTempDir otherHome;
    const Result second = RunCli(otherHome, Args({}), {kBoxPassword});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("another sync"), std::string::npos) << second.err;
    kill(first.Pid(), SIGTERM);
    // A run stopped by a signal exits with 130, for SIGTERM as well as for SIGINT.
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
    // No state may be written either. The --json run below depends on this, as it expects both
    // documents to be fetched as new.
    EXPECT_FALSE(HasLocal(".arkleto-sync.state"));

    const Result json = Sync({"--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> lines = Lines(json.out);
    // One line for each document and nothing else, so a reader can parse the output line by line.
    ASSERT_EQ(lines.size(), 2u) << json.out;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("{\"action\":\"fetch\",\"name\":", 0), 0u) << line;
        EXPECT_NE(line.find("\"sha256\":\""), std::string::npos) << line;
        EXPECT_EQ(line.back(), '}');
    }
    // The space in the name has to survive both the printer's listing and the JSON line.
    EXPECT_NE(json.out.find("\"name\":\"b c.pdf\""), std::string::npos) << json.out;
}

// Runs arkleto-cli with its files limited to limitBytes, as on a full disk:
// a write past the limit fails with EFBIG (SIGXFSZ ignored).
Result RunWithFileLimit(const CTempDir& home, std::vector<std::string> args, rlim_t limitBytes) {
    const pid_t pid = fork();
    // The limit, the signal setting and the environment are changed in the child only, so the test
    // process keeps its own.
    if (pid == 0) {
        const rlimit limit{limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        // By default this signal ends the process. Ignored, it lets the write fail with an error
        // the client can handle, and both this setting and the limit stay in force across execv.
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
        // execv wants an array of writable strings that ends with a null pointer. The entries
        // point into args, which must not change from here on.
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(kCli.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers the
        // child inherited from the test.
        _exit(127);
    }
    Result result;
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // WNOHANG returns 0 while the child is running, which leaves room to check the deadline
    // between two looks.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, so that no zombie stays behind and status holds its end.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "arkleto-cli did not end in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal has no exit code and is reported as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(home.Path() + "/limited-out.txt");
    result.err = ReadAll(home.Path() + "/limited-err.txt");
    return result;
}

TEST_F(SyncTest, FullDiskStopsFetchingAndDeletesNothing) {
    Scan("big.jpg", Binary(300000, 14));
    Scan("small.pdf", Binary(2000, 15));
    ASSERT_TRUE(Start());
    // The limit of 65536 bytes lies between the two documents: the 2000 bytes of small.pdf fit,
    // the 300000 of big.jpg do not.
    const Result full = RunWithFileLimit(m_home, Args({"--remove-after-copy"}), 64 * 1024);
    EXPECT_EQ(full.exitCode, 1) << full.err;
    EXPECT_NE(full.err.find("There is not enough free disk space. (507)"), std::string::npos)
        << full.err;
    int partial = -1;
    Visible(&partial);
    EXPECT_EQ(partial, 0);
    EXPECT_FALSE(HasLocal("big.jpg"));
    // The full disk ends the whole run, so small.pdf is not deleted either, whether or not it was
    // copied before.
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 0);
    EXPECT_TRUE(OnPrinter("big.jpg"));
    EXPECT_TRUE(OnPrinter("small.pdf"));
    // With room again the next run completes the folder.
    const Result room = Sync();
    ASSERT_EQ(room.exitCode, 0) << room.err;
    EXPECT_EQ(Local("big.jpg"), Binary(300000, 14));
    EXPECT_EQ(Local("small.pdf"), Binary(2000, 15));
    // No numbered copies: whatever the stopped run left behind does not make the next one store a
    // document twice.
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

// Ctrl-C while the file list is halfway through its data connection is a
// cancel, not a listing that may be incomplete.
TEST_F(SyncTest, ACancelDuringTheListingSaysNoMoreThanCancelled) {
    Scan("a.jpg", Binary(100, 23));
    Scan("b.pdf", Binary(100, 24));
    ASSERT_TRUE(Start("when LIST always do datastall 5"));
    CCliRun run(m_home, Args({}), {kBoxPassword});
    ASSERT_TRUE(WaitFor([&] { return Count(m_server.Transcript(), "LIST") >= 1; }, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // into the data's pause
    kill(run.Pid(), SIGINT);
    const Result r = run.Finish(10);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_EQ(Visible(), std::vector<std::string>{});
}

TEST_F(SyncTest, WatchDeletesACopyOnceALaterPollConfirmsIt) {
    Scan("a.jpg", Binary(2500, 22));
    ASSERT_TRUE(Start());
    CCliRun run(m_home, Args({"--watch", "--interval", "1", "--remove-after-copy"}),
                {kBoxPassword});
    // The document's disappearance from the printer is the sign that copy, confirmation and delete
    // are all done.
    ASSERT_TRUE(WaitFor([&] { return !OnPrinter("a.jpg"); }, 20));
    EXPECT_EQ(Local("a.jpg"), Binary(2500, 22));
    // Polls after the delete neither fetch nor delete again.
    const int lists = Count(m_server.Transcript(), "LIST");
    // Two more listings, so that at least one poll made after the delete is complete when the run
    // is stopped.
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
    // The search runs from the RETR up to the DELE and returns dele when it finds nothing, so a
    // different result means that a LIST lies between them.
    EXPECT_NE(std::find(retr, dele, "LIST"), dele);
}

TEST_F(SyncTest, WatchSaysAFaultThatRepeatsOnce) {
    Scan("big.jpg", Binary(20000, 23));
    ASSERT_TRUE(Start("when RETR always do cut 1000"));
    CCliRun run(m_home, Args({"--watch", "--interval", "1"}), {kBoxPassword});
    // By the third RETR two transfers have already failed, enough for a repeated warning to show.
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
    // Also adds --remove-after-copy, so that these cases could show a delete wrongly sent after
    // the stop.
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
    // Gives the client time to get from the command into the stalled data, so that the signal
    // arrives while it is waiting there.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    kill(run.Pid(), GetParam().signal);
    // Waits longer than the 3 seconds allowed below, so a slow stop shows in the measured time;
    // the stall of 60 seconds would outlast both.
    const Result r = run.Finish(30);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    int partial = -1;
    EXPECT_TRUE(Visible(&partial).empty());
    EXPECT_EQ(partial, 0);
    EXPECT_TRUE(OnPrinter("big.jpg"));
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 0);
}

// SIGINT stops a single run, the other two a watching one, so both modes are covered.
INSTANTIATE_TEST_SUITE_P(Signals, SyncStopTest,
                         ::testing::Values(StopCase{"Interrupt", SIGINT, false},
                                           StopCase{"Terminate", SIGTERM, true},
                                           StopCase{"HangUp", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --remove-after-copy after something went wrong with a copy or the state
// since the copy was made: the document concerned stays on the printer, the
// rest of the box is moved as usual.
class SyncRemovalTest;
struct RemovalCase {
    const char* name;
    // Harms the folder after a first sync copied a.jpg and b.pdf (4000 bytes
    // each); returns the document that must stay on the printer.
    std::string (*harm)(SyncRemovalTest&);
    int exitCode;
    const char* said;
};

void PrintTo(const RemovalCase& c, std::ostream* out) {
    *out << c.name;
}

class SyncRemovalTest : public SyncTest, public ::testing::WithParamInterface<RemovalCase> {
public:
    static const std::string& A() {
        static const std::string bytes = Binary(4000, 30);
        return bytes;
    }
    void ScanOf(const std::string& name, const std::string& bytes) { Scan(name, bytes); }
    void Write(const std::string& name, const std::string& bytes) { WriteLocal(name, bytes); }
    void Edit(const std::function<void(std::vector<std::string>&)>& edit) { EditState(edit); }
    std::string Dir() const { return m_dir; }
};

TEST_P(SyncRemovalTest, OnlyIntactCopiesLetTheDocumentGo) {
    Scan("a.jpg", A());
    Scan("b.pdf", Binary(4000, 31));
    ASSERT_TRUE(Start());
    ASSERT_EQ(Sync().exitCode, 0);
    const std::string kept = GetParam().harm(*this);
    const std::vector<std::string> before = Visible();
    m_server.ClearTranscript();

    const Result r = Sync({"--remove-after-copy"});
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    EXPECT_NE(r.err.find(GetParam().said), std::string::npos) << r.err;
    EXPECT_TRUE(OnPrinter(kept));
    EXPECT_EQ(Count(m_server.Transcript(), "DELE " + kept), 0);
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 0);
    EXPECT_EQ(Visible(), before); // nothing local touched
    // The intact copy of the other document lets it go; a damaged state
    // stops everything.
    const std::string other = kept == "b.pdf" ? "a.jpg" : "b.pdf";
    EXPECT_EQ(OnPrinter(other), GetParam().exitCode == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncRemovalTest,
    ::testing::Values(
        RemovalCase{"DeletedCopy",
                    [](SyncRemovalTest& self) {
                        EXPECT_EQ(unlink((self.Dir() + "/a.jpg").c_str()), 0);
                        return std::string("a.jpg");
                    },
                    3,
                    "a.jpg: not deleted on the printer: its copy a.jpg is no longer in the folder"},
        RemovalCase{"EditedCopy",
                    [](SyncRemovalTest& self) {
                        self.Write("a.jpg", Binary(4000, 99));
                        return std::string("a.jpg");
                    },
                    3, "its copy a.jpg has changed since it was copied"},
        RemovalCase{"GrownCopy",
                    [](SyncRemovalTest& self) {
                        self.Write("a.jpg", SyncRemovalTest::A() + "x");
                        return std::string("a.jpg");
                    },
                    3, "its copy a.jpg has changed since it was copied"},
        RemovalCase{"CopyNowALink",
                    [](SyncRemovalTest& self) {
                        const std::string dir = self.Dir();
                        EXPECT_EQ(rename((dir + "/a.jpg").c_str(), (dir + "/a-moved.jpg").c_str()),
                                  0);
                        EXPECT_EQ(symlink("a-moved.jpg", (dir + "/a.jpg").c_str()), 0);
                        return std::string("a.jpg");
                    },
                    3, "its copy a.jpg is a symbolic link now"},
        // A record for a scan that came after the copy, with the scan's
        // own checksum: there is no copy to vouch for it.
        RemovalCase{"RecordAddedForANewScan",
                    [](SyncRemovalTest& self) {
                        const std::string bytes = Binary(5000, 32);
                        self.ScanOf("c.pdf", bytes);
                        self.Edit([&](std::vector<std::string>& body) {
                            body.push_back(Record("c.pdf", 5000, "c.pdf", bytes));
                        });
                        return std::string("c.pdf");
                    },
                    3, "its copy c.pdf is no longer in the folder"},
        // The record of a new scan names the copy of another document.
        RemovalCase{"RecordNamesAnotherCopy",
                    [](SyncRemovalTest& self) {
                        self.ScanOf("c.pdf", Binary(4000, 33));
                        self.Edit([&](std::vector<std::string>& body) {
                            body.push_back(Record("c.pdf", 4000, "a.jpg", SyncRemovalTest::A()));
                        });
                        return std::string("c.pdf");
                    },
                    1, "two records name the file a.jpg"},
        // The printer reused the name for a longer scan; the record was
        // given its size.
        RemovalCase{"RecordMovedToANewScan",
                    [](SyncRemovalTest& self) {
                        self.ScanOf("a.jpg", Binary(6000, 34));
                        self.Edit([&](std::vector<std::string>& body) {
                            for (std::string& line : body) {
                                if (line.rfind("a.jpg\t", 0) == 0) {
                                    line.replace(6, 4, "6000");
                                }
                            }
                        });
                        return std::string("a.jpg");
                    },
                    3, "its copy a.jpg has changed since it was copied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncTest, RemoveVerifyDownloadsAgainBeforeEachDelete) {
    Scan("a.jpg", Binary(3000, 35));
    ASSERT_TRUE(Start());
    const Result usage = Sync({"--remove-verify"});
    EXPECT_EQ(usage.exitCode, 2) << usage.err;
    const Result r = Sync({"--remove-after-copy", "--remove-verify"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Local("a.jpg"), Binary(3000, 35));
    EXPECT_FALSE(OnPrinter("a.jpg"));
    std::vector<std::string> commands;
    for (const std::string& line : m_server.Transcript()) {
        if (line.rfind("RETR", 0) == 0 || line == "LIST" || line.rfind("DELE", 0) == 0) {
            commands.push_back(line);
        }
    }
    EXPECT_EQ(commands,
              (std::vector<std::string>{"LIST", "RETR a.jpg", "LIST", "RETR a.jpg", "DELE a.jpg"}));
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg"}));
}

// The printer replaces a document's content but keeps its size and its
// listed time: the listing cannot tell, only a new download can.
struct ChangeCase {
    const char* name;
    bool verify;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class SyncContentChangeTest : public SyncTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SyncContentChangeTest, ContentChangedWithinTheMinuteAndSize) {
    const std::string first = Binary(3000, 36);
    const std::string second = Binary(3000, 37);
    Scan("a.jpg", first);
    ASSERT_TRUE(Start());
    ASSERT_EQ(Sync().exitCode, 0);
    Scan("a.jpg", second);
    m_server.ClearTranscript();
    std::vector<std::string> extra = {"--remove-after-copy"};
    if (GetParam().verify) {
        extra.push_back("--remove-verify");
    }
    const Result r = Sync(extra);
    EXPECT_EQ(Local("a.jpg"), first);
    EXPECT_FALSE(OnPrinter("a.jpg"));
    if (!GetParam().verify) {
        // What the manual says: without --remove-verify the new content is
        // deleted unseen.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg"}));
        EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 0);
        return;
    }
    // The new content is kept as a copy of its own and deleted only once a
    // further download matched it.
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("a new download differs from its copy a.jpg"), std::string::npos) << r.err;
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a (2).jpg", "a.jpg"}));
    EXPECT_EQ(Local("a (2).jpg"), second);
    EXPECT_EQ(Count(m_server.Transcript(), "RETR a.jpg"), 2);
    EXPECT_EQ(Count(m_server.Transcript(), "DELE a.jpg"), 1);
}

INSTANTIATE_TEST_SUITE_P(Verify, SyncContentChangeTest,
                         ::testing::Values(ChangeCase{"ListingOnly", false},
                                           ChangeCase{"RemoveVerify", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A printer that sends other bytes on every download: one new copy is kept,
// then the document stays on the printer and the folder stops growing.
TEST_F(SyncTest, RemoveVerifyKeepsOneCopyOfAPrinterThatVariesEveryDownload) {
    Scan("a.jpg", Binary(2000, 55));
    ASSERT_TRUE(Start("when RETR arg a.jpg at 2 always do vary"));
    CCliRun run(m_home,
                Args({"--watch", "--interval", "1", "--remove-after-copy", "--remove-verify"}),
                {kBoxPassword});
    ASSERT_TRUE(WaitFor([&] { return Count(m_server.Transcript(), "RETR a.jpg") >= 5; }, 30));
    kill(run.Pid(), SIGTERM);
    const Result r = run.Finish(10);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_TRUE(OnPrinter("a.jpg"));
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 0);
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a (2).jpg", "a.jpg"}));
    EXPECT_EQ(Local("a.jpg"), Binary(2000, 55));
    EXPECT_EQ(CountText(r.err, "each download of it brings other content"), 1) << r.err;
}

// A second printer with a box of the same name and a document of the same
// name, size and time: the folder's state is not its own.
TEST_F(SyncTest, AnotherPrintersStateIsRefused) {
    Scan("a.jpg", Binary(3000, 40));
    ASSERT_TRUE(Start());
    ASSERT_EQ(Sync().exitCode, 0);
    CTempDir otherRoot;
    otherRoot.MakeBox(kBox);
    otherRoot.WriteFile(kBox + "/a.jpg", Binary(3000, 41));
    otherRoot.SetTime(kBox + "/a.jpg", kScanTime);
    CMfpServer other;
    MfpServerOptions options;
    options.root = otherRoot.Path();
    ASSERT_TRUE(other.Start(options)) << other.Error();

    const Result elsewhere =
        RunCli(m_home, ArgsFor(other, {"--remove-after-copy"}), {kBoxPassword});
    EXPECT_EQ(elsewhere.exitCode, 1) << elsewhere.err;
    EXPECT_NE(
        elsewhere.err.find("of the printer " + m_server.Address() + ", not of " + other.Address()),
        std::string::npos)
        << elsewhere.err;
    EXPECT_NE(elsewhere.err.find("nothing was fetched or deleted"), std::string::npos);
    EXPECT_TRUE(other.Transcript().empty());
    EXPECT_TRUE(otherRoot.Exists(kBox + "/a.jpg"));

    // Another device at the same address.
    const int port = m_server.Port();
    m_server.Stop();
    ASSERT_TRUE(Start("sysname arkmfp-c1000", port));
    const Result replaced = Sync({"--remove-after-copy"});
    EXPECT_EQ(replaced.exitCode, 1) << replaced.err;
    EXPECT_NE(replaced.err.find("belongs to the printer that reported \"" + kDevice +
                                "\"; the printer at " + m_server.Address() +
                                " reports \"arkmfp-c1000 :ARKMFP 1.0\""),
              std::string::npos)
        << replaced.err;
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 0);
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 0);
    EXPECT_TRUE(OnPrinter("a.jpg"));
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg"}));
    EXPECT_EQ(Local("a.jpg"), Binary(3000, 40));
}

// While watching, the address comes to answer with another printer (a
// new lease, a replaced device): the watch ends before it deletes anything.
TEST_F(SyncTest, WatchEndsWhenAnotherPrinterAnswersAtTheAddress) {
    Scan("a.jpg", Binary(2000, 52));
    ASSERT_TRUE(Start());
    const int port = m_server.Port();
    CCliRun run(m_home, Args({"--watch", "--interval", "1", "--remove-after-copy"}),
                {kBoxPassword});
    ASSERT_TRUE(WaitFor([&] { return !OnPrinter("a.jpg"); }, 20));
    m_server.Stop();
    // The other printer holds a document the folder's state knows.
    Scan("a.jpg", Binary(2000, 52));
    ASSERT_TRUE(Start("sysname arkmfp-c1000", port));
    const Result r = run.Finish(40);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("reports \"arkmfp-c1000 :ARKMFP 1.0\"; nothing was fetched or deleted"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(OnPrinter("a.jpg"));
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 0);
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 0);
}

// A state of the first format names the box alone: its copies may come
// from another printer. They are not fetched again, and deleted only after
// a new download matched them.
TEST_F(SyncTest, AnOldStateIsReadButDeletesOnlyAfterAVerifyingDownload) {
    const std::string a = Binary(3000, 42);
    const std::string otherB = Binary(5000, 44);
    Scan("a.jpg", a);
    Scan("b.pdf", Binary(5000, 43));
    // b.pdf was copied from another printer's box of the same name.
    WriteLocal("a.jpg", a);
    WriteLocal("b.pdf", otherB);
    std::ofstream(StatePath(), std::ios::binary)
        << StateText({"arkleto-sync-state 1", "source " + kBox},
                     {Record("a.jpg", 3000, "a.jpg", a), Record("b.pdf", 5000, "b.pdf", otherB)});
    ASSERT_TRUE(Start());
    const Result plain = Sync();
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 0);

    const Result unverified = Sync({"--remove-after-copy"});
    EXPECT_EQ(unverified.exitCode, 3) << unverified.err;
    EXPECT_EQ(CountText(unverified.err, "was recorded before the folder's state named the printer"),
              2)
        << unverified.err;
    EXPECT_EQ(Count(m_server.Transcript(), "DELE"), 0);
    EXPECT_TRUE(OnPrinter("a.jpg"));
    EXPECT_TRUE(OnPrinter("b.pdf"));

    m_server.ClearTranscript();
    const Result verified = Sync({"--remove-after-copy", "--remove-verify"});
    EXPECT_EQ(verified.exitCode, 3) << verified.err;
    EXPECT_NE(verified.err.find("b.pdf: not deleted on the printer: a new download differs"),
              std::string::npos)
        << verified.err;
    EXPECT_FALSE(OnPrinter("a.jpg"));
    EXPECT_FALSE(OnPrinter("b.pdf"));
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg", "b (2).pdf", "b.pdf"}));
    EXPECT_EQ(Local("b.pdf"), otherB);
    EXPECT_EQ(Local("b (2).pdf"), Binary(5000, 43));
    EXPECT_EQ(ReadAll(StatePath())
                  .rfind("arkleto-sync-state 2\nsource SCAN01\nprinter " + m_server.Address() +
                             "\ndevice " + kDevice + "\n",
                         0),
              0u)
        << ReadAll(StatePath());
}

// Names the folder cannot take are said, escaped for the terminal, and
// carried in the JSON lines as they are.
TEST_F(SyncTest, DocumentsLeftOutForTheirNamesAreWarnings) {
    Scan("ok.pdf", Binary(100, 45));
    Scan("esc\x1b[2J.pdf", Binary(100, 46));
    Scan("tab\there.jpg", Binary(100, 47));
    Scan("caf\xC3\xA9.tif", Binary(100, 48));
    Scan("CON.pdf", Binary(100, 49));
    Scan("ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf", Binary(100, 50));
    Scan("notes.txt", Binary(100, 51)); // no document: no word
    ASSERT_TRUE(Start());
    // With a confirming second listing: each said once all the same.
    const Result r = Sync({"--remove-after-copy"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(Visible(), (std::vector<std::string>{"ok.pdf"}));
    EXPECT_FALSE(OnPrinter("ok.pdf"));
    EXPECT_EQ(Count(m_server.Transcript(), "LIST"), 2);
    EXPECT_EQ(CountText(r.err, "warning: "), 5) << r.err;
    for (const char* said : {
             "warning: ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf: not copied: its name is longer than 30 "
             "characters",
             "warning: esc\\033[2J.pdf: not copied: its name holds control characters",
             "warning: tab\\there.jpg: not copied: its name holds control characters",
             "warning: caf\xC3\xA9.tif: not copied: its name holds bytes outside ASCII",
             "warning: CON.pdf: not copied: its name is a reserved device name",
         }) {
        EXPECT_EQ(CountText(r.err, said), 1) << said << "\n" << r.err;
    }
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err.find('\t'), std::string::npos);

    const Result json = Sync({"--json"});
    EXPECT_EQ(json.exitCode, 3) << json.err;
    const std::vector<std::string> lines = Lines(json.out);
    EXPECT_EQ(lines.size(), 5u) << json.out;
    for (const char* name : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf", "esc\\u001b[2J.pdf",
                             "tab\\u0009here.jpg", "caf\xC3\xA9.tif", "CON.pdf"}) {
        const std::string start = std::string("{\"action\":\"warning\",\"name\":\"") + name + "\"";
        EXPECT_EQ(Count(lines, start), 1) << start << "\n" << json.out;
    }
}

// A listing cut in the middle of a line: the lost line is a warning, and
// the copy of the document it held is not forgotten (nor fetched again).
TEST_F(SyncTest, ALineTheListingLostIsAWarningAndKeepsItsRecord) {
    Scan("a.jpg", Binary(100, 53));
    Scan("b.pdf", Binary(200, 54));
    ASSERT_TRUE(Start());
    ASSERT_EQ(Sync().exitCode, 0);
    const int port = m_server.Port();
    m_server.Stop();
    // arkmfp's file line: a 17-character stamp, a space, the size in 20
    // characters, a space, the name, CR LF.
    const std::size_t firstLine = 17 + 1 + 20 + 1 + 5 + 2;
    ASSERT_TRUE(Start("when LIST always do cut " + std::to_string(firstLine + 20), port));
    const Result cut = Sync({"--json"});
    EXPECT_EQ(cut.exitCode, 3) << cut.err;
    EXPECT_NE(cut.out.find("{\"action\":\"warning\",\"text\":\"line 2 of the file list of box " +
                           kBox + " could not be read"),
              std::string::npos)
        << cut.out;
    m_server.Stop();
    ASSERT_TRUE(Start("", port));
    m_server.ClearTranscript();
    const Result whole = Sync();
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 0);
    EXPECT_EQ(Visible(), (std::vector<std::string>{"a.jpg", "b.pdf"}));
}

// A document of 3 GiB that the state holds is not fetched again on the
// next poll (its size no longer wraps to a negative number).
TEST_F(SyncTest, ACopiedDocumentOf3GiBIsNotFetchedAgain) {
    if constexpr (sizeof(BoxFileEntry::size) < 8) {
        GTEST_SKIP() << "listed sizes are 32-bit";
    }
    constexpr off_t k3GiB = 3LL << 30;
    const std::string path = m_printer.WriteFile(kBox + "/big.pdf", "");
    ASSERT_EQ(truncate(path.c_str(), k3GiB), 0); // sparse
    m_printer.SetTime(kBox + "/big.pdf", kScanTime);
    WriteLocal("big.pdf", "");
    std::ofstream(StatePath(), std::ios::binary) << StateText(
        {"arkleto-sync-state 2", "source " + kBox, "printer 127.0.0.1:0", "device " + kDevice}, {});
    ASSERT_TRUE(Start("when RETR always do reply 550 2||No file"));
    // The state's printer is the server's address, known only now.
    std::ofstream(StatePath(), std::ios::binary | std::ios::trunc)
        << StateText({"arkleto-sync-state 2", "source " + kBox, "printer " + m_server.Address(),
                      "device " + kDevice},
                     {"big.pdf\t" + std::to_string(k3GiB) + "\t" + std::to_string(kScanTime) +
                      "\tbig.pdf\t" + Sha("") + "\tcopied"});
    for (int poll = 0; poll < 2; ++poll) {
        const Result r = Sync();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(Count(m_server.Transcript(), "RETR"), 0);
    EXPECT_EQ(Count(m_server.Transcript(), "LIST"), 2);
}

} // namespace

namespace {

// Each new copy gets its searchable PDF once: the state remembers it, also
// when it failed (the copy is kept as it came and may still be deleted on
// the printer), and a PDF a stopped run still owed is made on restart.
TEST_F(SyncTest, OcrMakesEachNewCopySearchableOnce) {
    COcrSamples samples;
    Scan("scan.jpg", ReadBytes(samples.Jpeg("scan.jpg", "HARBOUR MEADOW")));
    Scan("bad.jpg", std::string(3000, 'j'));
    ASSERT_TRUE(Start());
    const Result first = Sync({"--ocr"});
    EXPECT_EQ(first.exitCode, 3) << first.err;
    EXPECT_NE(first.out.find("made searchable scan.jpg -> scan.pdf\n"), std::string::npos)
        << first.out;
    EXPECT_NE(first.err.find("bad.jpg: not made searchable (the copy bad.jpg is kept as it came)"),
              std::string::npos)
        << first.err;
    EXPECT_EQ(Visible(), (std::vector<std::string>{"bad.jpg", "scan.jpg", "scan.pdf"}));
    EXPECT_NE(PdfText(m_dir + "/scan.pdf").find("MEADOW"), std::string::npos);
    const std::string state = ReadAll(StatePath());
    EXPECT_NE(state.find("\tcopied\tocr-done:scan.pdf\n"), std::string::npos) << state;
    EXPECT_NE(state.find("\tcopied\tocr-failed\n"), std::string::npos) << state;

    const ino_t made = InodeOf(m_dir + "/scan.pdf");
    const Result second = Sync({"--ocr"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out.find("made searchable"), std::string::npos) << second.out;
    EXPECT_EQ(InodeOf(m_dir + "/scan.pdf"), made);

    // A run stopped while recognising still owes the PDF.
    EditState([](std::vector<std::string>& body) {
        for (std::string& line : body) {
            line = std::regex_replace(line, std::regex("\tocr-done:scan\\.pdf$"), "\tocr-pending");
        }
    });
    ASSERT_EQ(unlink((m_dir + "/scan.pdf").c_str()), 0);
    const Result restart = Sync({"--ocr"});
    EXPECT_EQ(restart.exitCode, 0) << restart.err;
    EXPECT_NE(restart.out.find("made searchable scan.jpg -> scan.pdf\n"), std::string::npos)
        << restart.out;
    EXPECT_NE(PdfText(m_dir + "/scan.pdf").find("MEADOW"), std::string::npos);

    // Deleting on the printer asks only for the copy, not for its PDF.
    const Result removing = Sync({"--ocr", "--remove-after-copy"});
    EXPECT_EQ(removing.exitCode, 0) << removing.err;
    EXPECT_FALSE(OnPrinter("scan.jpg"));
    EXPECT_FALSE(OnPrinter("bad.jpg"));
    EXPECT_EQ(Visible(), (std::vector<std::string>{"bad.jpg", "scan.jpg", "scan.pdf"}));
}

TEST_F(SyncTest, OcrWithoutTrainedDataFetchesNothing) {
    Scan("a.jpg", Binary(3000, 1));
    ASSERT_TRUE(Start());
    const Result r = Sync({"--ocr", "--ocr-lang", "zzq"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("install the Debian package tesseract-ocr-zzq"), std::string::npos)
        << r.err;
    EXPECT_TRUE(Visible().empty());
}

} // namespace
