// arkleto-cli where its inputs and outputs may be hostile or wrong: job logs
// that are links, transfers whose size differs from the printer's listing,
// password files that are not plain files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CliRun.h"
#include "MfpServer.h"
#include "SessionFixture.h"
#include "StartMfp.h"

using namespace clirun;

namespace {

const std::string kAdmin = "ARKLETO_PASSWORD=admin";
const std::string kBox = "ARKLETO_PASSWORD=box";

class CliSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root.WriteFile("SCAN01/a.jpg", std::string(3000, 'a'));
        ASSERT_TRUE(StartMfp(m_root, m_server, ""));
        m_precious = m_home.WriteFile("precious.txt", "the user's own words\n");
    }
    // A link at path that points to the precious file.
    void LinkToPrecious(const std::string& path) const {
        ASSERT_EQ(::symlink(m_precious.c_str(), path.c_str()), 0) << path;
    }
    void ExpectPreciousUntouched() const {
        EXPECT_EQ(ReadAll(m_precious), "the user's own words\n");
    }

    CTempDir m_home;
    CTempDir m_root;
    CMfpServer m_server;
    std::string m_precious;
};

} // namespace

// A --log that is a symbolic link is refused before anything starts: no
// command reaches the printer, no set is made, the link's target stays.
TEST_F(CliSafetyTest, ALinkedLogIsRefusedBeforeTheJobStarts) {
    CTempDir sets;
    const std::string log = m_home.Path() + "/job.log";
    LinkToPrecious(log);
    const Result backup = RunCli(
        m_home,
        {"-q", "backup", m_server.Address(), "--name", "MFP1", "--to", sets.Path(), "--log", log},
        {kAdmin});
    EXPECT_EQ(backup.exitCode, 1) << backup.err;
    EXPECT_NE(backup.err.find("the log " + log + " is a symbolic link; refused"), std::string::npos)
        << backup.err;
    EXPECT_TRUE(FolderNames(sets.Path()).empty());

    // A real set to restore from, then the same refusal for restore.
    const Result made = RunCli(
        m_home,
        {"-q", "backup", m_server.Address(), "--name", "MFP1", "--to", sets.Path(), "--no-log"},
        {kAdmin});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::size_t commandsBefore = m_server.Transcript().size();
    const Result restore = RunCli(m_home,
                                  {"-q", "restore", m_server.Address(), "--name", "MFP1", "--from",
                                   Lines(made.out).back(), "--log", log},
                                  {kAdmin});
    EXPECT_EQ(restore.exitCode, 1) << restore.err;
    EXPECT_NE(restore.err.find("is a symbolic link; refused"), std::string::npos) << restore.err;
    EXPECT_EQ(m_server.Transcript().size(), commandsBefore) << "the printer was never contacted";
    ExpectPreciousUntouched();
    struct stat st {};
    EXPECT_EQ(::lstat(log.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself stays too";
}

// backup-all: the printer whose NAME.log is a link fails with the reason in
// the summary; the others are backed up and logged as usual.
TEST_F(CliSafetyTest, BackupAllRefusesALinkedPrinterLog) {
    CTempDir rootB;
    rootB.WriteFile("SCAN01/b.jpg", std::string(2000, 'b'));
    CMfpServer serverB;
    ASSERT_TRUE(StartMfp(rootB, serverB, ""));
    const std::string book = m_home.WriteFile(
        "book.ini", "[MFP]\nMFP.Count=2\nMFP0.Name=MFPA\nMFP0.IP=" + m_server.Address() +
                        "\nMFP1.Name=MFPB\nMFP1.IP=" + serverB.Address() + "\n");
    const std::string logs = m_home.Path() + "/logs";
    ASSERT_EQ(::mkdir(logs.c_str(), 0700), 0);
    LinkToPrecious(logs + "/MFPA.log");
    CTempDir sets;
    const Result r = RunCli(m_home,
                            {"-q", "--pause-ms", "0", "backup-all", "--to", sets.Path(), "--book",
                             book, "--log-dir", logs},
                            {kAdmin});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    ExpectPreciousUntouched();
    EXPECT_NE(r.out.find("is a symbolic link; refused"), std::string::npos) << r.out;
    const std::vector<std::string> made = FolderNames(sets.Path());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].rfind("MFPB_", 0), 0u);
    EXPECT_NE(ReadAll(logs + "/MFPB.log").find("Backup processing completed successfully."),
              std::string::npos);
}

// A transfer whose size differs from the listing never replaces a file the
// person has; with no file there the received bytes are kept. Either way the
// message names both sizes and the exit code is 3.
TEST_F(CliSafetyTest, GetWithASizeOtherThanListedNeverReplacesAnExistingFile) {
    const std::string content(30900, 'x');
    // Data that never ends is stopped once it runs 1 MiB past the listed
    // size; what came until then counts as received (-1: not known exactly).
    struct Case {
        const char* scenario;
        int64_t received;
        int64_t listed;
    };
    const Case cases[] = {
        {"when RETR do cut 100\n", 100, 30900},
        {"when LIST always do sizedelta -500\n", 30900, 30400},
        {"when RETR do endless\n", -1, 30900},
    };
    for (const Case& c : cases) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(std::string(c.scenario) + (existing ? " over a file" : " into nothing"));
            CTempDir root;
            root.WriteFile("SCAN01/big.pdf", content);
            CMfpServer server;
            ASSERT_TRUE(StartMfp(root, server, c.scenario));
            CTempDir target;
            if (existing) {
                target.WriteFile("big.pdf", "my good copy");
            }
            const Result r =
                RunCli(m_home, {"get", server.Address(), "SCAN01", "big.pdf", "-o", target.Path()},
                       {kBox});
            EXPECT_EQ(r.exitCode, 3) << r.err;
            long long received = -1;
            const std::size_t at = r.err.find("big.pdf: received ");
            ASSERT_NE(at, std::string::npos) << r.err;
            ASSERT_EQ(std::sscanf(r.err.c_str() + at, "big.pdf: received %lld", &received), 1);
            if (c.received >= 0) {
                EXPECT_EQ(received, c.received);
            } else {
                EXPECT_GT(received, c.listed + (1 << 20));
                EXPECT_LE(received, c.listed + (1 << 20) + 512);
            }
            EXPECT_NE(r.err.find(" bytes, the printer listed " + std::to_string(c.listed)),
                      std::string::npos)
                << r.err;
            const std::string got = target.ReadFile("big.pdf");
            if (existing) {
                EXPECT_EQ(got, "my good copy");
            } else if (c.received >= 0) {
                EXPECT_EQ(got, content.substr(0, c.received));
            } else {
                EXPECT_EQ(static_cast<long long>(got.size()), received);
            }
            EXPECT_EQ(FolderNames(target.Path()), std::vector<std::string>{"big.pdf"});
        }
    }
}

// A get removes the temporary files an earlier, killed get of the same name
// left, but not those another get still writes (held with a lock) nor those
// of other names.
TEST_F(CliSafetyTest, GetRemovesItsOwnStaleTemporaryFiles) {
    CTempDir target;
    target.WriteFile(".a.jpg.part-Ab12Cd", "left by kill -9");
    target.WriteFile(".a.jpg.part-Zz99Yy", "still being written");
    target.WriteFile(".b.jpg.part-Ab12Cd", "another name's");
    target.WriteFile(".a.jpg.part-notours", "not our pattern");
    const int held = ::open((target.Path() + "/.a.jpg.part-Zz99Yy").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Result r =
        RunCli(m_home, {"get", m_server.Address(), "SCAN01", "a.jpg", "-o", target.Path()}, {kBox});
    ::close(held);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(target.ReadFile("a.jpg"), std::string(3000, 'a'));
    EXPECT_EQ(FolderNames(target.Path()),
              (std::vector<std::string>{".a.jpg.part-Zz99Yy", ".a.jpg.part-notours",
                                        ".b.jpg.part-Ab12Cd", "a.jpg"}));
}

// A password file is a regular file whose first line fits in 4096 bytes;
// anything else is refused at once with the reason (never a wait on a FIFO,
// never a read of an endless device).
TEST_F(CliSafetyTest, PasswordFilesThatAreNotPlainShortFilesAreRefused) {
    const std::string fifo = m_home.Path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string longLine = m_home.WriteFile("long.txt", std::string(4097, 'p') + "\n");
    const std::string noEnd = m_home.WriteFile("endless.txt", std::string(1 << 20, 'p'));
    struct Case {
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        {fifo, "is not a regular file"},          {"/dev/zero", "is not a regular file"},
        {m_home.Path(), "is not a regular file"}, {longLine, "is longer than 4096 bytes"},
        {noEnd, "is longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CCliRun run(m_home, {"--password-file", c.path, "files", m_server.Address(), "SCAN01"});
        const Result r = run.Finish(10);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_TRUE(m_server.Transcript().empty()) << "refused before the printer is asked";
    }
    // A first line of exactly 4096 bytes is read (and then refused by the box).
    const std::string fits = m_home.WriteFile("fits.txt", std::string(4096, 'p') + "\nrest\n");
    const Result r =
        RunCli(m_home, {"--password-file", fits, "files", m_server.Address(), "SCAN01"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("longer than"), std::string::npos) << r.err;
}

// backup-all opens each printer's password file itself, without following a
// link, and its backup reads that very file: a linked or special file is
// refused for its printer, a private regular one works.
TEST_F(CliSafetyTest, BackupAllReadsOnlyThePasswordFilesItChecked) {
    std::vector<std::unique_ptr<CTempDir>> roots;
    std::vector<std::unique_ptr<CMfpServer>> servers;
    std::string book = "[MFP]\nMFP.Count=3\n";
    const char* names[] = {"GOOD", "LINKED", "FIFO"};
    for (int i = 0; i < 3; ++i) {
        roots.push_back(std::make_unique<CTempDir>());
        roots.back()->WriteFile("SCAN01/a.jpg", std::string(1000, 'a'));
        servers.push_back(std::make_unique<CMfpServer>());
        ASSERT_TRUE(StartMfp(*roots.back(), *servers.back(), ""));
        book += "MFP" + std::to_string(i) + ".Name=" + names[i] + "\nMFP" + std::to_string(i) +
                ".IP=" + servers.back()->Address() + "\n";
    }
    const std::string bookFile = m_home.WriteFile("book.ini", book);
    const std::string dir = m_home.Path() + "/pw";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string good = m_home.WriteFile("pw/GOOD", "admin\n");
    ASSERT_EQ(::chmod(good.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(good.c_str(), (dir + "/LINKED").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/FIFO").c_str(), 0600), 0);
    CTempDir sets;
    CCliRun run(m_home, {"-q", "--pause-ms", "0", "backup-all", "--to", sets.Path(), "--book",
                         bookFile, "--password-dir", dir, "--log-dir", m_home.Path() + "/logs"});
    const Result r = run.Finish(30);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::vector<std::string> made = FolderNames(sets.Path());
    ASSERT_EQ(made.size(), 1u) << r.out;
    EXPECT_EQ(made[0].rfind("GOOD_", 0), 0u);
    for (const char* refused : {"LINKED", "FIFO"}) {
        EXPECT_NE(r.out.find("no password file " + dir + "/" + refused), std::string::npos)
            << r.out;
    }
}
