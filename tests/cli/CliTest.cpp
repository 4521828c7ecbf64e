// arkleto-cli end to end: each command against the printer simulator, the
// exit codes, Ctrl-C, and where the password may (not) appear.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "CliRun.h"
#include "MfpServer.h"
#include "StartMfp.h"
#include "util/Names.h"
#include "util/Sha256Digest.h"

using namespace clirun;

namespace {

// Each test gets its own printer simulator with two password-protected files and one public one,
// plus a fresh home folder. A test normally drives the program through RunCli and then checks
// three things: the Result, the files on disk and the commands in the simulator's Transcript.
// CCliRun captures stdout and stderr in out.txt and err.txt below home, so a run must be finished
// before the next one starts with the same home. Tests that need special printer behaviour start a
// second server with a scenario of their own.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Later tests rely on these exact contents: 3000 bytes for the page, 10 for b.tif and 14
        // for pub.pdf. The space in the first name also checks that names pass whole through the
        // arguments, the transfer and the data set.
        m_printer.WriteFile("SCAN01/page one.jpg", std::string(3000, 'j'));
        // This is 2004-11-09 11:34:00 in UTC, the zone CliEnvironment gives the child. Being a
        // whole minute, it would survive even a listing that drops the seconds.
        m_printer.SetTime("SCAN01/page one.jpg", 1100000040);
        m_printer.WriteFile("SCAN01/b.tif", "tiff bytes");
        m_printer.WriteFile("PUBLIC/pub.pdf", "%PDF-1.4 small");
        ASSERT_TRUE(StartMfp(m_printer, m_server, ""));
    }

    // Members are destroyed in reverse order, so the server goes before the folder it serves.
    CTempDir m_home;
    CTempDir m_printer;
    CMfpServer m_server;
};

// The backup and restore runs below sign in with this one, while runs that read a single box pass
// ARKLETO_PASSWORD=box instead.
const std::string kAdmin = "ARKLETO_PASSWORD=admin";

} // namespace

TEST_F(CliTest, BoxesListsOneNamePerLine) {
    // No password is passed here, so listing the boxes has to work without one. The expected order
    // is alphabetical, although the fixture creates SCAN01 first.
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
    // rfind with start position 0 can only match at the beginning, so this means "starts with".
    // The time of b.tif was never set, so its line is compared only up to the tab after the size,
    // whereas the page's line can be compared whole.
    EXPECT_EQ(lines[0].rfind("b.tif\t10\t", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "page one.jpg\t3000\t2004-11-09 11:34:00");
}

TEST_F(CliTest, PublicBoxNeedsNoPassword) {
    // The same call for SCAN01 without a password exits with 2 (see ExitCodesForUsageAndFailure),
    // so a 0 here shows that no password was asked for.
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

    // A file the printer does not have is a failure of the job (1), not a usage error (2) or a
    // completion with warnings (3).
    const Result missing =
        RunCli(m_home, {"get", m_server.Address(), "SCAN01", "none.jpg", "-o", target},
               {"ARKLETO_PASSWORD=box"});
    EXPECT_EQ(missing.exitCode, 1);
}

// The steps build on each other: the set made by the backup is verified, unpacked and restored,
// and only then damaged, because the damage makes it useless for the other steps.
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
    // The set folder is the last line of stdout. The other tests find their set the same way, with
    // Lines(...).back().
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

    // The second printer starts without any box, so whatever is found below emptyRoot afterwards
    // came from the restore, including the boxes themselves.
    CTempDir emptyRoot;
    CMfpServer second;
    ASSERT_TRUE(StartMfp(emptyRoot, second, ""));
    const Result restore = RunCli(
        m_home, {"-q", "restore", second.Address(), "--name", "MFP2", "--from", set, "--no-log"},
        {kAdmin});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(emptyRoot.ReadFile("SCAN01/page one.jpg"), std::string(3000, 'j'));
    EXPECT_EQ(emptyRoot.ReadFile("PUBLIC/pub.pdf"), "%PDF-1.4 small");

    // A damaged data file fails the check.
    const std::string box = set + "/" + HexEncodeName("SCAN01");
    // Whichever entry readdir gives last is taken, since either data file will do. If the folder
    // cannot be opened, first stays empty and the truncate below fails the test.
    std::string first;
    if (DIR* dir = opendir(box.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.') {
                first = box + "/" + e->d_name;
            }
        }
        closedir(dir);
    }
    // Truncating needs write permission on the file, which the set need not grant.
    chmod(first.c_str(), 0644);
    // Any data file becomes wrong at 200 bytes. With the 128-byte header that DataFile builds
    // below, the page shrinks from 3128 bytes to 200, while b.tif grows from 138 to 200, padded
    // with zeros. In both cases the content no longer has the length it was stored with.
    ASSERT_EQ(truncate(first.c_str(), 200), 0);
    const Result damaged = RunCli(m_home, {"verify", set});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.out.find("BAD"), std::string::npos);
}

// Every command is declared, in the order the help lists them, and each
// refuses a call without what it requires (exit 2) before it does anything.
TEST_F(CliTest, EveryCommandIsListedAndChecksItsArguments) {
    const Result help = RunCli(m_home, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    std::vector<std::string> names;
    // Set by the "Subcommands:" heading. It is updated at the end of each round, so the heading
    // itself is not taken for a command name.
    bool listing = false;
    for (const std::string& line : Lines(help.out)) {
        if (listing && !line.empty()) {
            // Takes the word after the two-space indent: for "  boxes  ..." the next space is at
            // 7, so 5 characters from position 2 give "boxes". A description wrapped onto a
            // deeper-indented line would add an empty name and fail the comparison, so each
            // command has to keep to one line of help.
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
        listing = listing || line == "Subcommands:";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"boxes", "files", "get", "backup", "restore",
                                               "unpack", "verify", "backup-all", "sync", "ocr"}));
    const std::string address = m_server.Address();
    // Each entry leaves out something required, gives a value out of range, or combines options
    // that do not go together, such as --log with --no-log. A new command belongs both in the list
    // of names above and here.
    const std::vector<std::vector<std::string>> incomplete = {
        {"files", address},
        {"get", address, "SCAN01"},
        {"backup", address, "--to", m_home.Path()},
        {"backup", address, "--name", "MFP1", "--to", m_home.Path(), "--log", "x", "--no-log"},
        {"restore", address, "--name", "MFP1"},
        {"unpack", m_home.Path()},
        {"verify"},
        {"backup-all"},
        {"backup-all", "--to", m_home.Path(), "--jobs", "0"},
        {"sync", address, "SCAN01"},
        {"sync", address, "SCAN01", "--to", m_home.Path(), "--interval", "3"},
        {"sync", address, "SCAN01", "--to", m_home.Path(), "--remove-verify"},
        {"ocr"},
        {"ocr", "scan.jpg", "--jobs", "0"},
        {"ocr", "scan.jpg", "-o", m_home.Path() + "/no such folder"},
    };
    for (const std::vector<std::string>& args : incomplete) {
        SCOPED_TRACE(args[0] + " " + std::to_string(args.size()));
        // The password is supplied on purpose: a missing one also exits with 2, which would hide
        // an argument check that does not work.
        const Result r = RunCli(m_home, args, {kAdmin});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        // Stdout is what scripts read, so a refused call must leave it empty. The reason belongs
        // on stderr.
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliTest, ExitCodesForUsageAndFailure) {
    EXPECT_EQ(RunCli(m_home, {}).exitCode, 2);
    EXPECT_EQ(RunCli(m_home, {"boxes"}).exitCode, 2);
    // There is no way to give a password as an argument.
    EXPECT_EQ(RunCli(m_home, {"--password", "admin", "boxes", m_server.Address()}).exitCode, 2);
    // A well-formed call whose login the printer rejects is a failure (1), not a usage error (2),
    // and the message carries the error code in brackets.
    const Result wrong = RunCli(
        m_home, {"backup", m_server.Address(), "--name", "MFP1", "--to", m_home.Path(), "--no-log"},
        {"ARKLETO_PASSWORD=wrong"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("(937)"), std::string::npos) << wrong.err;
    // No password source and no terminal.
    const Result none = RunCli(m_home, {"files", m_server.Address(), "SCAN01"});
    // CCliRun gives the child /dev/null as stdin and a session of its own, so it has no terminal
    // to prompt on. It must give up with a usage error that names the variable to set, not wait
    // for input.
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("ARKLETO_PASSWORD"), std::string::npos);
}

TEST_F(CliTest, PasswordFileIsRead) {
    const std::string file = m_printer.WriteFile("../pw.txt", "box\n");
    // No password is in the environment, so the file is the only source. The newline at the end of
    // the file must not count as part of the password, or the login would fail.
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
    // An unusual password makes the searches below meaningful, since it cannot turn up by chance
    // in a path, a box name or a message.
    options.args = {"--admin-password", "s3cret-pw"};
    ASSERT_TRUE(server.Start(options)) << server.Error();
    CCliRun run(m_home,
                {"--trace", "backup", server.Address(), "--name", "MFP1", "--to", m_home.Path(),
                 "--no-log"},
                {"ARKLETO_PASSWORD=s3cret-pw"});
    // This has to come before Finish: once the child has been waited for, its /proc entry is gone.
    const std::string cmdline = ReadAll("/proc/" + std::to_string(run.Pid()) + "/cmdline");
    const Result r = run.Finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cmdline.find("s3cret"), std::string::npos);
    // The line ends right after PASS, so the trace does record the command but leaves out its
    // argument. Without this check, an empty trace would pass the two searches below.
    EXPECT_NE(r.err.find(":PASS\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
    // The password must not show in its encoded form either, as that would reveal it just as well.
    EXPECT_EQ(r.err.find(EncodeTestPassword("s3cret-pw")), std::string::npos);
}

TEST_F(CliTest, CtrlCCancelsTheBackupAndDeletesTheSet) {
    CTempDir root;
    root.WriteFile("BOX/big.jpg", std::string(256 << 10, 'c'));
    CMfpServer server;
    ASSERT_TRUE(StartMfp(root, server, "when RETR do datastall 4\n"));
    const std::string base = m_home.Path() + "/sets";
    mkdir(base.c_str(), 0700);
    const std::string log = m_home.Path() + "/backup.log";
    CCliRun run(m_home, {"backup", server.Address(), "--name", "MFP1", "--to", base, "--log", log},
                {kAdmin});
    const auto start = std::chrono::steady_clock::now();
    bool retrSeen = false;
    // Polls the transcript until the download has been requested. The 20 second limit turns a job
    // that never gets that far into a failed assertion, not a hang.
    while (!retrSeen && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        for (const auto& line : server.Transcript()) {
            retrSeen = retrSeen || line == "RETR big.jpg";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(retrSeen);
    // The transcript shows that the command arrived, not that the client has begun to receive. The
    // pause lets it get into the transfer, so that the signal interrupts a file in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(run.Pid(), SIGINT);
    const Result r = run.Finish();
    // 130 is the shell's convention for an end by Ctrl-C, 128 plus SIGINT's 2. The program has to
    // catch the signal and exit with this code itself: if the signal killed it, WIFEXITED would be
    // false and Finish would report -1.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const std::string text = ReadAll(log);
    EXPECT_NE(text.find("[006]  Backup terminated by the user."), std::string::npos) << text;
    EXPECT_NE(text.find("[002]  Unable to complete backup processing."), std::string::npos);
    EXPECT_NE(text.find("[301]  All backup files will be deleted."), std::string::npos);
    struct stat st {};
    int entries = 0;
    if (DIR* dir = opendir(base.c_str())) {
        while (dirent* e = readdir(dir)) {
            // The comparison adds 1 for each entry that does not start with a dot. The count has
            // to be 0: the set folder is gone, while the base folder, which the person made,
            // stays.
            entries += e->d_name[0] != '.';
        }
        closedir(dir);
    }
    (void)st;
    EXPECT_EQ(entries, 0);
}

// Follows the same steps as the cancelled backup above: wait for RETR, let the transfer begin,
// send SIGINT, then expect 130.
TEST_F(CliTest, CtrlCDuringGetLeavesNoPartialFile) {
    CTempDir root;
    root.WriteFile("SCAN01/big.jpg", std::string(256 << 10, 'g'));
    CMfpServer server;
    ASSERT_TRUE(StartMfp(root, server, "when RETR do datastall 4\n"));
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
    // A stat that fails means there is no file under the final name. The next test compares the
    // whole folder, temporary files included.
    EXPECT_NE(stat((target + "/big.jpg").c_str(), &st), 0);
}

// A file the person already has is replaced only by a complete copy; a failed
// or cancelled fetch leaves it as it was and leaves nothing else behind.
TEST_F(CliTest, GetNeverDestroysAnExistingFile) {
    struct Case {
        const char* scenario;
        int exitCode;
    };
    // The first case is a printer that refuses the file, the second a connection lost during the
    // request. Both count as plain failures, so the exit code is 1 and not the 3 of a transfer
    // with a wrong size.
    const Case cases[] = {
        {"when RETR do reply 550 2||No such file\n", 1},
        {"when RETR do drop\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        CTempDir root;
        root.WriteFile("SCAN01/FAX0001.tif", std::string(5000, 'n'));
        CMfpServer server;
        ASSERT_TRUE(StartMfp(root, server, c.scenario));
        CTempDir target;
        // This text differs from the printer's 5000 bytes in both length and content, so even a
        // partly overwritten file would be noticed.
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
                // Only the two standard entries are skipped, not every name with a leading dot,
                // because the temporary files of get begin with one.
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

// On a full disk (here: a file size limit, whose EFBIG counts as a full disk)
// get and unpack say so with the message a backup gives, not "The operation
// could not be completed" or the system's "File too large", and leave no
// part of a file behind.
TEST_F(CliTest, AFullDiskIsSaidAsSuchByGetAndUnpack) {
    // The file has to be larger than the limit used below: 300000 bytes against 64 * 1024 = 65536.
    // The backup runs without a limit, so the set that unpack reads is whole.
    CTempDir root;
    root.WriteFile("SCAN01/big.jpg", std::string(300000, 'b'));
    CMfpServer server;
    ASSERT_TRUE(StartMfp(root, server, ""));
    CTempDir sets;
    const Result backup = RunCli(
        m_home,
        {"-q", "backup", server.Address(), "--name", "MFP1", "--to", sets.Path(), "--no-log"},
        {kAdmin});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    const std::string set = Lines(backup.out).back();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* said;
    };
    // Both cases write below this one folder, and its content is checked after the loop for the
    // two of them together.
    CTempDir target;
    const Case cases[] = {
        {"get",
         {"get", server.Address(), "SCAN01", "big.jpg", "-o", target.Path()},
         "There is not enough free disk space. (507)"},
        {"unpack",
         {"unpack", set, "--to", target.Path() + "/unpacked"},
         "big.jpg: There is not enough free disk space."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is set in the child between fork and execve, so neither the test process nor
        // later runs are affected. It covers every file the child writes, including the captured
        // stdout and stderr.
        CCliRun run(m_home, c.args, {"ARKLETO_PASSWORD=box"}, 64 * 1024);
        const Result r = run.Finish();
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // The system's own text for EFBIG must not reach the person: it would speak of a file that
        // is too large, when the message should be about the disk.
        EXPECT_EQ(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("could not be completed"), std::string::npos) << r.err;
    }
    // The get left nothing at all, not even a temporary file. Unpack may leave the folders it had
    // already created, but the box folder has to be empty.
    EXPECT_EQ(FolderNames(target.Path()), (std::vector<std::string>{"unpacked"}));
    EXPECT_EQ(FolderNames(target.Path() + "/unpacked/SCAN01"), std::vector<std::string>{});
}

TEST_F(CliTest, BackupWithAFileShorterThanListedExitsWith3) {
    CTempDir root;
    root.WriteFile("SCAN01/a.jpg", std::string(5007, 'a'));
    CMfpServer server;
    ASSERT_TRUE(StartMfp(root, server, "when RETR do cut 1000\n"));
    CTempDir sets;
    const Result r = RunCli(
        m_home, {"backup", server.Address(), "--name", "MFP1", "--to", sets.Path()}, {kAdmin});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("completed with warnings: 1 file(s)"), std::string::npos) << r.err;
    // Even with warnings the set exists and is usable, so a script still gets its path, and as the
    // only line on stdout.
    EXPECT_EQ(Lines(r.out).size(), 1u) << "the set folder is still printed";
}

TEST_F(CliTest, PasswordLeavesTheEnvironmentOnceRead) {
    CTempDir root;
    root.WriteFile("SCAN01/a.jpg", "a");
    CMfpServer server;
    MfpServerOptions options;
    options.root = root.Path();
    // The stall at LIST keeps the job running long enough for its environment to be read from
    // outside.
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
    // On Linux this file shows the memory in which the process received its initial environment.
    // Removing the variable from the program's own list is therefore not enough: the bytes
    // themselves have to be overwritten for the search below to find nothing.
    const std::string environ = ReadAll("/proc/" + std::to_string(run.Pid()) + "/environ");
    const Result r = run.Finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // ReadAll gives an empty string for a file it cannot open, and the search below would then
    // pass without having checked anything.
    EXPECT_FALSE(environ.empty());
    EXPECT_EQ(environ.find("envpw-7781"), std::string::npos);
}

// --- complete sets, one rule for data files, one writer per log ---------------

namespace {

// Waits (bounded) until the printer has received `command` count times.
bool WaitForCommand(const CMfpServer& server, const std::string& command, int count,
                    int limitSeconds = 20) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(limitSeconds)) {
        // One copy per round, so begin and end belong to the same list even while the server goes
        // on adding commands.
        const auto lines = server.Transcript();
        // Only whole lines count, so "RETR a.jpg" must match exactly. At least count is enough,
        // because the client may already have moved on between two polls.
        if (std::count(lines.begin(), lines.end(), command) >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A data file written by hand: header fields as given, content scrambled.
std::string DataFile(const std::string& name, const std::string& content, int64_t size,
                     int nameLength = -1) {
    // The header takes 128 bytes, zero where nothing is set: the 15-character magic at 0, the
    // name's length at 31, the name from 32, and the content's size in the last 8 bytes from 120.
    // The content follows directly at 128.
    std::string bytes(128, '\0');
    std::memcpy(bytes.data(), "TESKARI-ARKLETO", 15);
    bytes[16] = 1;
    // With the default of -1 the true length is stored. Any other value goes in unchecked, which
    // lets a test write a header that contradicts its name.
    bytes[31] = static_cast<char>(nameLength < 0 ? static_cast<int>(name.size()) : nameLength);
    // At most 41 bytes of the name are stored, in positions 32 to 72. A longer name would be cut
    // here while byte 31 still held its full length.
    for (std::size_t i = 0; i < name.size() && i < 41; ++i) {
        // XOR with a fixed value, so applying it again gives the name back: 'x' (0x78) is stored
        // as 0x13.
        bytes[32 + i] = static_cast<char>(name[i] ^ 0x6B);
    }
    for (int i = 0; i < 8; ++i) {
        // Lowest byte first: a size of 13 gives 0x0D at 120 and zeros up to 127. The size is the
        // one passed in, not content.size(), so the two can be made to disagree.
        bytes[120 + i] = static_cast<char>(static_cast<uint64_t>(size) >> (8 * i));
    }
    for (const char c : content) {
        // The content uses a different value from the name: 'x' (0x78) becomes 0xCE here.
        bytes.push_back(static_cast<char>(c ^ static_cast<char>(0xB6)));
    }
    return bytes;
}

// An existing file is replaced, and an empty string still creates a file, which the "an empty
// file" case below needs.
void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace

// A backup killed with SIGKILL at any of these points leaves a set that
// verify calls incomplete (3), never complete; killed after its completion
// record the set is complete.
TEST_F(CliTest, KillMinus9NeverLeavesASetThatVerifiesAsComplete) {
    struct Case {
        const char* what;
        const char* scenario;
        const char* command; // the point: this command reached the printer
        int count;
        int settleMs; // time for the client to get on with it
        int verify;
    };
    // Each scenario stalls the printer at one command, and WaitForCommand waits for that same
    // command, so the kill falls at a known stage. LIST shows the counting: the first lists the
    // boxes, the second BOXA and the third BOXB. Only the kill at QUIT comes after the completion
    // record. Anyone who changes the order of the backup's commands has to adjust these counts.
    const Case cases[] = {
        {"listing the boxes", "when LIST at 1 do stall 10\n", "LIST", 1, 0, 3},
        {"counting the second box", "when LIST at 3 do stall 10\n", "LIST", 3, 0, 3},
        {"first data file opened", "when RETR at 1 do stall 10\n", "RETR a.jpg", 1, 0, 3},
        {"halfway through a file", "when RETR at 1 do datastall 10\n", "RETR a.jpg", 1, 400, 3},
        {"between files", "when RETR at 3 do stall 10\n", "RETR c.jpg", 1, 0, 3},
        {"after the last file", "when CDUP at 4 do stall 10\n", "CDUP", 4, 0, 3},
        {"after the completion record", "when QUIT do stall 10\n", "QUIT", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir root;
        // At 1 MiB the first file is large enough for its transfer to be caught in the middle,
        // which the "halfway" case needs.
        root.WriteFile("BOXA/a.jpg", Binary(1 << 20, 1));
        root.WriteFile("BOXA/b.jpg", Binary(3000, 2));
        root.WriteFile("BOXB/c.jpg", Binary(5000, 3));
        CMfpServer server;
        ASSERT_TRUE(StartMfp(root, server, c.scenario));
        CTempDir sets;
        CCliRun run(m_home,
                    {"backup", server.Address(), "--name", "MFP1", "--to", sets.Path(), "--no-log"},
                    {kAdmin});
        ASSERT_TRUE(WaitForCommand(server, c.command, c.count))
            << ::testing::PrintToString(server.Transcript());
        std::this_thread::sleep_for(std::chrono::milliseconds(c.settleMs));
        kill(run.Pid(), SIGKILL);
        // Called to reap the child, so that the next run can use the same out.txt and err.txt. Its
        // result is ignored: after SIGKILL the exit code is always -1.
        run.Finish();
        const auto names = FolderNames(sets.Path());
        // SIGKILL cannot be caught, so the program has no chance to delete the set as it does on
        // Ctrl-C. The unfinished folder has to be there.
        ASSERT_EQ(names.size(), 1u);
        const std::string set = sets.Path() + "/" + names[0];
        const Result verify = RunCli(m_home, {"verify", set});
        EXPECT_EQ(verify.exitCode, c.verify) << verify.out << verify.err;
        if (c.verify == 0) {
            continue;
        }
        EXPECT_NE(verify.err.find("completion record"), std::string::npos) << verify.err;
        // Unpack and restore say so, take what the set holds and give
        // verify's verdict.
        const Result unpack = RunCli(m_home, {"unpack", set, "--to", sets.Path() + "/unpacked"});
        EXPECT_NE(unpack.err.find("warning: "), std::string::npos) << unpack.err;
        EXPECT_EQ(unpack.exitCode, 3) << unpack.err;
        // Only this case also runs a restore. The kill came when BOXA was finished and c.jpg had
        // just been requested, so it is known exactly which files must arrive and which must not.
        if (std::string(c.command) == "RETR c.jpg") {
            CTempDir target;
            CMfpServer printer;
            ASSERT_TRUE(StartMfp(target, printer, ""));
            const Result restore = RunCli(
                m_home,
                {"-q", "restore", printer.Address(), "--name", "MFP2", "--from", set, "--no-log"},
                {kAdmin});
            EXPECT_NE(restore.err.find("warning: "), std::string::npos) << restore.err;
            // The unfinished data file is refused, as part of an incomplete set.
            EXPECT_EQ(restore.exitCode, 3) << restore.err;
            // EXPECT_TRUE with == is used in place of EXPECT_EQ, so that a mismatch does not print
            // a megabyte of binary data.
            EXPECT_TRUE(target.ReadFile("BOXA/a.jpg") == Binary(1 << 20, 1));
            EXPECT_TRUE(target.ReadFile("BOXA/b.jpg") == Binary(3000, 2));
            EXPECT_FALSE(target.Exists("BOXB/c.jpg"));
        }
    }
}

// A printer that closes the data connection early and still answers 250:
// the file is kept, the log and the manifest tell both sizes, and neither
// the backup nor verify calls the set a full copy.
TEST_F(CliTest, ShortTransferIsKeptAndTheManifestShowsBothSizes) {
    CTempDir root;
    root.WriteFile("SCAN01/a.jpg", std::string(5007, 'a'));
    CMfpServer server;
    ASSERT_TRUE(StartMfp(root, server, "when RETR do cut 1000\n"));
    CTempDir sets;
    const std::string log = m_home.Path() + "/short.log";
    const Result r = RunCli(
        m_home,
        {"-q", "backup", server.Address(), "--name", "MFP1", "--to", sets.Path(), "--log", log},
        {kAdmin});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(ReadAll(log).find("[010]  Size of file [SCAN01-1] differs from the server file "
                                "list: 5007 bytes listed, 1000 received."),
              std::string::npos);
    const std::string set = Lines(r.out).back();
    const std::string received(1000, 'a');
    const auto manifest = Lines(ReadAll(set + "/Manifest.txt"));
    // Two lines come before the entries, so the only file is at index 2.
    ASSERT_EQ(manifest.size(), 3u);
    // The fields are separated by tabs: box, data file, name on the printer, size listed, size
    // received and the SHA-256 of the received bytes. The hash is taken over the plain 1000 bytes,
    // not over their scrambled form in the data file.
    EXPECT_EQ(manifest[2], "SCAN01\t00000001.dat\ta.jpg\t5007\t1000\t" +
                               CSha256Digest::HexOf(received.data(), received.size()));
    const Result verify = RunCli(m_home, {"verify", set});
    EXPECT_EQ(verify.exitCode, 3) << verify.out;
    EXPECT_NE(verify.err.find("1 data files differ"), std::string::npos) << verify.err;
}

// Verify's and unpack's lines are read by scripts: each data file, the
// totals and the verdict, exactly, for a set with a short file and then with
// a data file gone.
TEST_F(CliTest, VerifyAndUnpackPrintEachFileAndTheVerdictExactly) {
    CTempDir root;
    root.WriteFile("SCAN01/a.jpg", std::string(5007, 'a'));
    root.WriteFile("SCAN01/b.tif", "tiff bytes");
    CMfpServer server;
    // The scenario is limited to a.jpg, so b.tif arrives whole and the set holds one short file
    // and one good one.
    ASSERT_TRUE(StartMfp(root, server, "when RETR arg a.jpg do cut 1000\n"));
    CTempDir sets;
    const Result backup = RunCli(
        m_home,
        {"-q", "backup", server.Address(), "--name", "MFP1", "--to", sets.Path(), "--no-log"},
        {kAdmin});
    ASSERT_EQ(backup.exitCode, 3) << backup.err;
    const std::string set = Lines(backup.out).back();
    const std::string differs = "1 data files differ in size from the printer's file list (see "
                                "Manifest.txt)";
    const Result verify = RunCli(m_home, {"verify", set});
    EXPECT_EQ(verify.exitCode, 3);
    // A short file is still "ok", as its data file is sound. The listed size is added only to the
    // line where it differs, and the verdict is what turns the result into 3.
    EXPECT_EQ(verify.out, "ok\tSCAN01\ta.jpg\t1000\t(listed as 5007 bytes)\n"
                          "ok\tSCAN01\tb.tif\t10\n"
                          "2 data files, all sound\n"
                          "complete with warnings: the set is complete, but " +
                              differs + "\n");
    EXPECT_EQ(verify.err, "arkleto-cli: warning: the set is complete, but " + differs + "\n");
    CTempDir target;
    const Result unpack = RunCli(m_home, {"unpack", set, "--to", target.Path() + "/all"});
    EXPECT_EQ(unpack.exitCode, 3);
    EXPECT_EQ(unpack.out, "SCAN01/a.jpg\nSCAN01/b.tif\n");
    EXPECT_EQ(unpack.err, "warning: SCAN01/a.jpg: 1000 bytes kept, the printer listed 5007\n"
                          "arkleto-cli: completed with warnings: " +
                              differs + "\n");

    // b.tif is the second file of its box, hence 00000002.dat. The box's folder carries the
    // encoded form of its name.
    const std::string gone = set + "/" + HexEncodeName("SCAN01") + "/00000002.dat";
    ASSERT_EQ(::unlink(gone.c_str()), 0);
    const Result damaged = RunCli(m_home, {"verify", set});
    // An unsound set outranks one with warnings: the short a.jpg alone gave 3, but the missing
    // file makes it 1. The file count drops to the one that is still there.
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(damaged.out, "ok\tSCAN01\ta.jpg\t1000\t(listed as 5007 bytes)\n"
                           "BAD\tSCAN01\t" +
                               gone +
                               "\tlisted in the manifest but missing\n"
                               "1 data files, some unsound\n"
                               "damaged: the set holds unsound data files\n");
    EXPECT_EQ(damaged.err, "arkleto-cli: error: the set holds unsound data files\n");
    // This goes into a new folder, so that nothing from the first unpack can pass for a result of
    // this one. The sound file is still written although the run as a whole fails.
    const Result partial = RunCli(m_home, {"unpack", set, "--to", target.Path() + "/partial"});
    EXPECT_EQ(partial.exitCode, 1);
    EXPECT_EQ(partial.out, "SCAN01/a.jpg\n");
    EXPECT_EQ(partial.err, "warning: SCAN01/a.jpg: 1000 bytes kept, the printer listed 5007\n"
                           "skipped " +
                               gone +
                               ": listed in the manifest but missing\n"
                               "arkleto-cli: error: some data files were not unpacked\n");
}

// What verify calls complete goes back to a printer byte for byte.
TEST_F(CliTest, ASetVerifyCallsCompleteRestoresByteForByte) {
    CTempDir root;
    // The files cover several buffers' worth of data, a single byte and a size just past 512. One
    // name has a space and a percent sign, which must come back unchanged.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"BOXA/x.pdf", Binary(70001, 4)}, {"BOXA/y 1%.jpg", "y"}, {"BOXB/z.tif", Binary(513, 5)}};
    for (const auto& [path, content] : files) {
        root.WriteFile(path, content);
    }
    root.MakeBox("EMPTY");
    CMfpServer server;
    ASSERT_TRUE(StartMfp(root, server, ""));
    CTempDir sets;
    const Result backup = RunCli(
        m_home,
        {"-q", "backup", server.Address(), "--name", "MFP1", "--to", sets.Path(), "--no-log"},
        {kAdmin});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    const std::string set = Lines(backup.out).back();
    const Result verify = RunCli(m_home, {"verify", set});
    ASSERT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    // 70001 + 1 + 513 = 70515 bytes. The empty box adds nothing to the number of files. Only the
    // start of the line is compared, so it may go on with further text.
    EXPECT_EQ(Lines(verify.out).back().rfind("complete: 3 data files, 70515 bytes", 0), 0u)
        << verify.out;

    CTempDir target;
    CMfpServer second;
    ASSERT_TRUE(StartMfp(target, second, ""));
    const Result restore = RunCli(
        m_home, {"-q", "restore", second.Address(), "--name", "MFP2", "--from", set, "--no-log"},
        {kAdmin});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.err.find("warning"), std::string::npos) << restore.err;
    for (const auto& [path, content] : files) {
        EXPECT_TRUE(target.ReadFile(path) == content) << path;
    }
    // Comparing the whole folder also shows a file restored twice or under an altered name, which
    // the content checks above would miss.
    EXPECT_EQ(FolderNames(target.Path() + "/BOXA"),
              (std::vector<std::string>{"x.pdf", "y 1%.jpg"}));
}

// Each kind of bad entry in a set is refused alike by verify, unpack and
// restore (exit 1), the rest of the set is still restored, and nothing
// outside the set is ever read through a link.
TEST_F(CliTest, BadDataFilesAreRefusedAlikeAndLinksAreNeverFollowed) {
    CTempDir sets;
    const Result backup = RunCli(
        m_home,
        {"-q", "backup", m_server.Address(), "--name", "MFP1", "--to", sets.Path(), "--no-log"},
        {kAdmin});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    const std::string good = Lines(backup.out).back();
    const std::string scan = "/" + HexEncodeName("SCAN01");
    CTempDir outside;
    // The lure is well formed, and its size matches the 13 bytes of "outside bytes". Nothing but
    // the link itself gives a reason to refuse it, and a program that followed the link would show
    // the name OUTSIDE.jpg.
    const std::string lure = DataFile("OUTSIDE.jpg", "outside bytes", 13);
    outside.WriteFile("box/00000001.dat", lure);
    const std::string outsideFile = outside.Path() + "/box/00000001.dat";
    // The set has only two files in SCAN01, so number 50 is free. The damage adds an entry and
    // leaves the good files as they are, which is why they can still be expected at the end.
    const std::string extra = "/00000050.dat";
    struct Case {
        const char* what;
        std::function<void(const std::string& set)> damage;
    };
    // Each case does one kind of damage to a fresh copy of the good set. The FIFO is there because
    // opening one for reading normally blocks until a writer appears: a command that did so would
    // hang until Finish kills it after 60 seconds.
    const Case cases[] = {
        {"wrong magic",
         [&](const std::string& set) {
             std::string bytes = DataFile("x.jpg", "xyz", 3);
             // Turns the K of the magic into an X and leaves everything else valid.
             bytes[3] = 'X';
             WriteRaw(set + scan + extra, bytes);
         }},
        {"name length 0",
         [&](const std::string& set) {
             WriteRaw(set + scan + extra, DataFile("x.jpg", "xyz", 3, 0));
         }},
        {"name length 31",
         [&](const std::string& set) {
             // The name has 5 characters but the header claims 31, so a reader trusting the length
             // would take 26 unused header bytes into the name.
             WriteRaw(set + scan + extra, DataFile("x.jpg", "xyz", 3, 31));
         }},
        {"a FIFO", [&](const std::string& set) { mkfifo((set + scan + extra).c_str(), 0644); }},
        {"an empty file", [&](const std::string& set) { WriteRaw(set + scan + extra, ""); }},
        {"a header without its content",
         [&](const std::string& set) { WriteRaw(set + scan + extra, DataFile("x.jpg", "", 3)); }},
        {"a NUL inside the stored name",
         [&](const std::string& set) {
             // The explicit length of 7 keeps the NUL and what follows it. Built from the literal
             // alone, the string would end after the x.
             WriteRaw(set + scan + extra, DataFile(std::string("x\0y.jpg", 7), "xyz", 3));
         }},
        {"size INT64_MAX",
         [&](const std::string& set) {
             // The content is only 3 bytes long. The value also tests the size arithmetic, because
             // adding the 128 header bytes to it would overflow a signed 64-bit number.
             WriteRaw(set + scan + extra, DataFile("x.jpg", "xyz", INT64_MAX));
         }},
        {"a link in place of a data file",
         [&](const std::string& set) {
             // A failed ASSERT inside a lambda leaves only the lambda, not the test, but it still
             // marks the test as failed.
             ASSERT_EQ(symlink(outsideFile.c_str(), (set + scan + extra).c_str()), 0);
         }},
        {"a link in place of a Local-Box",
         [&](const std::string& set) {
             // Here a whole box folder is a link. If it were followed, a box named EVIL holding
             // OUTSIDE.jpg would appear, and the checks below look for both names.
             ASSERT_EQ(symlink((outside.Path() + "/box").c_str(),
                               (set + "/" + HexEncodeName("EVIL")).c_str()),
                       0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir copy;
        const std::string set = copy.Path() + "/set";
        std::filesystem::copy(good, set, std::filesystem::copy_options::recursive);
        // Adding an entry needs write permission on the box folder, which the copied set need not
        // grant.
        chmod((set + scan).c_str(), 0755);
        c.damage(set);

        const Result verify = RunCli(m_home, {"verify", set});
        EXPECT_EQ(verify.exitCode, 1) << verify.out << verify.err;
        EXPECT_NE(verify.out.find("BAD"), std::string::npos) << verify.out;

        const std::string unpacked = copy.Path() + "/unpacked";
        const Result unpack = RunCli(m_home, {"unpack", set, "--to", unpacked});
        EXPECT_EQ(unpack.exitCode, 1) << unpack.err;
        EXPECT_EQ(ReadAll(unpacked + "/SCAN01/b.tif"), "tiff bytes") << "the rest is unpacked";
        EXPECT_FALSE(std::filesystem::exists(unpacked + "/EVIL"));
        EXPECT_FALSE(std::filesystem::exists(unpacked + "/SCAN01/OUTSIDE.jpg"));

        CTempDir target;
        CMfpServer printer;
        ASSERT_TRUE(StartMfp(target, printer, ""));
        const std::string log = copy.Path() + "/restore.log";
        const Result restore = RunCli(
            m_home,
            {"-q", "restore", printer.Address(), "--name", "MFP2", "--from", set, "--log", log},
            {kAdmin});
        EXPECT_EQ(restore.exitCode, 1) << restore.err;
        EXPECT_NE(ReadAll(log).find("[012]  Unable to use ["), std::string::npos) << ReadAll(log);
        EXPECT_EQ(target.ReadFile("SCAN01/b.tif"), "tiff bytes") << "the rest is restored";
        EXPECT_EQ(target.ReadFile("PUBLIC/pub.pdf"), "%PDF-1.4 small");
        // Both names are searched for in everything the printer received, so even an attempt to
        // create the box or upload the file would be noticed, whether or not it succeeded.
        for (const std::string& line : printer.Transcript()) {
            EXPECT_EQ(line.find("OUTSIDE"), std::string::npos) << line;
            EXPECT_EQ(line.find("EVIL"), std::string::npos) << line;
        }
        EXPECT_EQ(FolderNames(target.Path()), (std::vector<std::string>{"PUBLIC", "SCAN01"}));
    }
}

// Two backups at once with the default log: the second writes its own
// numbered log beside it and says so; neither log holds a line of the other.
TEST_F(CliTest, TwoConcurrentBackupsNeverShareTheDefaultLog) {
    CTempDir rootA;
    rootA.WriteFile("BOXA/a.jpg", Binary(20000, 6));
    CTempDir rootB;
    rootB.WriteFile("BOXB/b.jpg", Binary(30000, 7));
    CMfpServer printerA;
    CMfpServer printerB;
    // Printer A stalls its download, so job A is still running, with its log in use, during the
    // whole time job B needs. Printer B answers normally.
    ASSERT_TRUE(StartMfp(rootA, printerA, "when RETR do stall 3\n"));
    ASSERT_TRUE(StartMfp(rootB, printerB, ""));
    // Two homes whose state folders (where the default log lives) are one.
    CTempDir homeB;
    // The homes have to be separate because each run captures its output below its home. The link
    // gives them a common state folder all the same, so both jobs want the same default log.
    const std::string state = m_home.Path() + "/state";
    mkdir(state.c_str(), 0700);
    ASSERT_EQ(symlink(state.c_str(), (homeB.Path() + "/state").c_str()), 0);
    CTempDir setsA;
    CTempDir setsB;
    CCliRun runA(m_home, {"backup", printerA.Address(), "--name", "MFPA", "--to", setsA.Path()},
                 {kAdmin});
    // Job B may start only once A is well under way, otherwise B could be the one to get
    // Backup.log.
    ASSERT_TRUE(WaitForCommand(printerA, "RETR a.jpg", 1));
    const Result b = RunCli(
        homeB, {"backup", printerB.Address(), "--name", "MFPB", "--to", setsB.Path()}, {kAdmin});
    const Result a = runA.Finish();
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    const std::string logA = state + "/arkleto/Backup.log";
    // The path goes through homeB's link, because the message names the log as job B sees it. It
    // is the same folder as the one holding logA.
    const std::string logB = homeB.Path() + "/state/arkleto/Backup_2.log";
    EXPECT_NE(b.err.find("is in use by another job; this job writes its log to " + logB),
              std::string::npos)
        << b.err;
    EXPECT_NE(b.err.find("log: " + logB), std::string::npos) << b.err;
    EXPECT_NE(a.err.find("log: " + logA), std::string::npos) << a.err;
    const std::pair<std::string, std::string> logs[] = {{logA, "MFPA"}, {logB, "MFPB"}};
    for (const auto& [path, printer] : logs) {
        SCOPED_TRACE(path);
        const auto lines = Lines(ReadAll(path));
        ASSERT_GT(lines.size(), 9u);
        EXPECT_EQ(lines[5], "# MFP Controller Name       : " + printer);
        // The log begins with 9 heading lines, index 0 to 8. The records after them are numbered
        // from 1 without gaps: index 9 must start with "000001, ". A line from the other job would
        // break the sequence.
        for (std::size_t i = 9; i < lines.size(); ++i) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "%06zu, ", i - 8);
            EXPECT_EQ(lines[i].rfind(expected, 0), 0u) << lines[i];
        }
        EXPECT_NE(lines.back().find("[002]  Backup processing completed successfully."),
                  std::string::npos);
        // Each printer has a box of its own, so the other one's box name in a log would mean that
        // the jobs had mixed their lines.
        const std::string other = printer == "MFPA" ? "BOXB" : "BOXA";
        EXPECT_EQ(ReadAll(path).find(other), std::string::npos);
    }
}

// A log that cannot be written (here a device that is always full) does not
// fail the job, but is reported at its end.
TEST_F(CliTest, ALogThatCannotBeWrittenIsReportedAtTheEnd) {
    // On Linux /dev/full can be opened for writing, but each write fails as on a full disk. The
    // log therefore opens normally and the problem shows only while the job is running.
    CTempDir sets;
    const Result backup = RunCli(m_home,
                                 {"-q", "backup", m_server.Address(), "--name", "MFP1", "--to",
                                  sets.Path(), "--log", "/dev/full"},
                                 {kAdmin});
    EXPECT_EQ(backup.exitCode, 0) << backup.err;
    EXPECT_NE(backup.err.find("Could not write to the backup log file. (1109)"), std::string::npos)
        << backup.err;
    CTempDir target;
    CMfpServer printer;
    ASSERT_TRUE(StartMfp(target, printer, ""));
    // The restore uses the set from the backup above, which also shows that the failing log did
    // not harm the set. Restore has its own message and code for this.
    const Result restore = RunCli(m_home,
                                  {"-q", "restore", printer.Address(), "--name", "MFP2", "--from",
                                   Lines(backup.out).back(), "--log", "/dev/full"},
                                  {kAdmin});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_NE(restore.err.find("Could not write to the restore log file. (1207)"),
              std::string::npos)
        << restore.err;
}

TEST_F(CliTest, DocumentsOf2GiBAndMoreAreListedAndFetchedWithTheirSize) {
    // A sparse 3 GiB document whose transfer the printer cuts after 3 MB: the
    // whole 3 GiB would only take long to write, the listed size is the point.
    constexpr int64_t kListed = int64_t{3} << 30;
    CTempDir root;
    root.WriteFile("SCAN01/big.pdf", "");
    std::filesystem::resize_file(root.Path() + "/SCAN01/big.pdf", kListed);
    CMfpServer server;
    ASSERT_TRUE(StartMfp(root, server, "when RETR do cut 3000000\n"));
    const Result files =
        RunCli(m_home, {"files", server.Address(), "SCAN01"}, {"ARKLETO_PASSWORD=box"});
    EXPECT_EQ(files.exitCode, 0) << files.err;
    ASSERT_EQ(Lines(files.out).size(), 1u);
    EXPECT_EQ(Lines(files.out)[0].rfind("big.pdf\t3221225472\t", 0), 0u) << files.out;

    CTempDir target;
    const Result get =
        RunCli(m_home, {"get", server.Address(), "SCAN01", "big.pdf", "-o", target.Path()},
               {"ARKLETO_PASSWORD=box"});
    EXPECT_EQ(get.exitCode, 3) << get.err;
    EXPECT_NE(get.err.find("received 3000000 bytes, the printer listed 3221225472"),
              std::string::npos)
        << get.err;
    // The 3000000 bytes received are kept because no file of that name was there before, and the
    // size difference is what gives exit code 3.
    EXPECT_EQ(std::filesystem::file_size(target.Path() + "/big.pdf"), 3000000u);
}

// restore --dry-run lists the box it would create and the files it would
// upload or replace, and sends the printer nothing that changes it.
TEST_F(CliTest, ARestoreDryRunChangesNothingOnThePrinter) {
    const std::string base = m_home.Path() + "/sets";
    mkdir(base.c_str(), 0700);
    const Result backup = RunCli(
        m_home,
        {"--quiet", "backup", m_server.Address(), "--name", "MFP1", "--to", base, "--no-log"},
        {kAdmin});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    const std::string set = Lines(backup.out).back();

    // The target holds one of the files (other content) and lacks PUBLIC.
    CTempDir target;
    // With 5 bytes against the 10 in the set, this file must be reported as one to replace, not as
    // one to upload. The missing PUBLIC must be reported as a box to create.
    target.WriteFile("SCAN01/b.tif", "other");
    CMfpServer second;
    ASSERT_TRUE(StartMfp(target, second, ""));
    // The log exists already, so the check at the end shows that a dry run neither adds to it nor
    // empties it, even when --log is given.
    const std::string log = m_home.WriteFile("restore.log", "the last restore\n");
    const Result r = RunCli(m_home,
                            {"-q", "restore", second.Address(), "--name", "MFP2", "--from", set,
                             "--log", log, "--dry-run"},
                            {kAdmin});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    auto lines = Lines(r.out);
    // The order of the lines is not part of what is tested, so they are sorted before the
    // comparison.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"would create box PUBLIC",
                                               "would replace SCAN01/b.tif (10 bytes)",
                                               "would upload PUBLIC/pub.pdf (14 bytes)",
                                               "would upload SCAN01/page one.jpg (3000 bytes)"}))
        << r.out;
    const auto transcript = second.Transcript();
    // Proves that the dry run really compared the set with the printer. With an empty transcript,
    // the search for changing commands below would pass without meaning anything.
    EXPECT_NE(std::find(transcript.begin(), transcript.end(), "CWD /SCAN01"), transcript.end())
        << "it looked into the box: " << ::testing::PrintToString(transcript);
    for (const std::string& line : transcript) {
        for (const char* verb : {"STOR", "APPE", "DELE", "RNFR", "RNTO", "MKBOX", "MKD"}) {
            // The verb is looked for anywhere in the line, so it is also found when it follows
            // another command as an argument.
            EXPECT_EQ(line.find(verb), std::string::npos) << line;
        }
    }
    EXPECT_EQ(target.ReadFile("SCAN01/b.tif"), "other");
    EXPECT_FALSE(std::filesystem::exists(target.Path() + "/PUBLIC"));
    EXPECT_FALSE(std::filesystem::exists(target.Path() + "/SCAN01/page one.jpg"));
    EXPECT_EQ(ReadAll(log), "the last restore\n") << "a dry run writes no log";
}

// Every error line has one form, "arkleto-cli: error: TEXT (CODE)", and no
// line asks a question the command line cannot answer.
TEST_F(CliTest, ErrorsSpeakWithOneVoiceAndAskNothing) {
    const std::string missing = m_home.Path() + "/no/such/base";
    // STOCK in an argument or an expected line stands for the server started below, whose address
    // is known only once it runs. Names ending in .invalid are reserved and never resolve, so that
    // case needs no real network.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exitCode;
        std::string line; // a whole line of stderr
    } cases[] = {
        {"AMissingBase",
         {"-q", "backup", m_server.Address(), "--name", "MFP1", "--to", missing, "--no-log"},
         {kAdmin},
         1,
         "arkleto-cli: error: the base folder does not exist (--create-base creates it): " +
             missing},
        {"AWrongPassword",
         {"-q", "files", m_server.Address(), "SCAN01"},
         {"ARKLETO_PASSWORD=wrong"},
         1,
         "arkleto-cli: error: Login failed. Check the box name and the password. (937)"},
        {"ARefusedConnection",
         {"boxes", "127.0.0.1:1"},
         {},
         1,
         "arkleto-cli: error: cannot connect to 127.0.0.1: the connection was refused or the "
         "host is unreachable (20003)"},
        {"ANameThatDoesNotResolve",
         {"--timeout", "5", "boxes", "no-such-printer.invalid"},
         {},
         1,
         "arkleto-cli: error: cannot resolve host no-such-printer.invalid (20002)"},
        {"AStockFtpServer",
         {"boxes", "STOCK"},
         {},
         1,
         "arkleto-cli: error: STOCK is an FTP server but not a supported printer: it refused "
         "SITE SYSNAME (632)"},
        {"AnUnknownOption",
         {"boxes", m_server.Address(), "--frobnicate"},
         {},
         2,
         "arkleto-cli: error: The following argument was not expected: --frobnicate (see "
         "--help)"},
    };
    CTempDir stockRoot;
    CMfpServer stock;
    ASSERT_TRUE(StartMfp(stockRoot, stock, "when SITE always do reply 500 Unknown command\n"));
    // Taken by value, because the placeholder is replaced in the copy while the table itself is
    // const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        for (std::string& arg : c.args) {
            if (arg == "STOCK") {
                arg = stock.Address();
            }
        }
        const std::size_t stockAt = c.line.find("STOCK");
        if (stockAt != std::string::npos) {
            c.line.replace(stockAt, 5, stock.Address().substr(0, stock.Address().rfind(':')));
        }
        const Result r = RunCli(m_home, c.args, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const auto lines = Lines(r.err);
        // The expected text must be a complete line of its own. Other lines may stand beside it,
        // but the loop below holds them to the same prefix as well.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << r.err;
        for (const std::string& line : lines) {
            EXPECT_EQ(line.rfind("arkleto-cli: ", 0), 0u) << line;
            EXPECT_EQ(line.find('?'), std::string::npos) << line;
        }
    }
    // The refused backup must not have created the base folder, since --create-base was not given.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// --version prints the program and its version as people write it, and the
// desktop program prints it and ends without opening a window.
TEST_F(CliTest, BothProgramsPrintTheirVersionAndEnd) {
    const Result cli = RunCli(m_home, {"--version"});
    EXPECT_EQ(cli.exitCode, 0) << cli.err;
    // regex_match has to cover the whole output, so an extra line or a missing newline at the end
    // fails the test.
    EXPECT_TRUE(std::regex_match(cli.out, std::regex("arkleto-cli [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << cli.out;
    const std::string desktop = std::string(ARK_PROGRAM_DIR) + "/arkleto";
    // The desktop program may not have been built. The checks of the command line program have
    // already run by then, and a failure among them still counts.
    if (::access(desktop.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "no desktop program built";
    }
    CTempDir out;
    const std::string command = desktop + " --version > " + out.Path() + "/v.txt 2>&1";
    // No display: a window could not open, so only the version can print.
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= ";
    // std::system returns 0 here only if the program ended with exit code 0. Stderr goes into the
    // same file, so any warning printed beside the version would fail the match below.
    EXPECT_EQ(std::system((env + command).c_str()), 0);
    EXPECT_TRUE(std::regex_match(ReadAll(out.Path() + "/v.txt"),
                                 std::regex("arkleto [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << ReadAll(out.Path() + "/v.txt");
}
