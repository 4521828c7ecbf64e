// backup-all end to end: several printer simulators, one address book file,
// a few backups at once, the summary, retention and Ctrl-C.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "CliRun.h"
#include "MfpServer.h"
#include "StartMfp.h"

using namespace clirun;

namespace {

// Backup runs get the admin password from this environment entry. The password-file test leaves it
// out so that the files have to supply it.
const std::string kAdmin = "ARKLETO_PASSWORD=admin";

// The match is plain text, so callers that mean one printer pass the underscore too: "MFP01" alone
// would also match "MFP011_20000101_0000_01". Names keep the order FolderNames gives, and the
// retention test compares them with a sorted list.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& name : FolderNames(folder)) {
        if (name.rfind(prefix, 0) == 0) {
            out.push_back(name);
        }
    }
    return out;
}

// Printers on loopback, each with its own root and scenario, and the book
// that names them.
class FleetTest : public ::testing::Test {
protected:
    // The pointers let a Printer move into the vector while its folder and server stay at their
    // addresses. Members are destroyed in reverse order, so the server goes before the folder it
    // serves.
    struct Printer {
        std::string name;
        std::unique_ptr<CTempDir> root;
        std::unique_ptr<CMfpServer> server;
    };

    // Each printer holds two documents in two boxes, which is where the later count of two linked
    // files comes from. ASSERT_TRUE returns from this helper when the server does not start, so
    // the book never names a printer that is not running.
    void AddPrinter(const std::string& name, const std::string& scenario = "",
                    std::vector<std::string> args = {}) {
        Printer printer;
        printer.name = name;
        printer.root = std::make_unique<CTempDir>();
        printer.root->WriteFile("SCAN01/" + name + "-a.jpg", std::string(20000, 'a'));
        printer.root->WriteFile("SCAN02/b.pdf", "%PDF-1.4 " + name);
        printer.server = std::make_unique<CMfpServer>();
        ASSERT_TRUE(StartMfp(*printer.root, *printer.server, scenario, std::move(args)));
        m_printers.push_back(std::move(printer));
    }

    // Entries are keyed by position from 0, not by printer name: the first printer, MFP01, becomes
    // MFP0.Name and MFP0.IP. The addresses come from servers that have already started.
    std::string WriteBook() {
        std::string text = "[MFP]\nMFP.Count=" + std::to_string(m_printers.size()) + "\n";
        for (std::size_t i = 0; i < m_printers.size(); ++i) {
            text += "MFP" + std::to_string(i) + ".Name=" + m_printers[i].name + "\n";
            text += "MFP" + std::to_string(i) + ".IP=" + m_printers[i].server->Address() + "\n";
        }
        return m_home.WriteFile("book.ini", text);
    }

    // Options before "backup-all" apply to the tool as a whole, and the extra ones land behind the
    // subcommand. The book is written again on each call, so printers must be added before it.
    std::vector<std::string> BackupAll(std::vector<std::string> extra) {
        std::vector<std::string> args = {
            "--quiet", "--pause-ms",  "0",      "--timeout", "5",         "backup-all",
            "--to",    m_sets.Path(), "--book", WriteBook(), "--log-dir", m_home.Path() + "/logs"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // The book, logs and password files live here, apart from m_sets, so that a test can expect
    // the set folder to be completely empty.
    CTempDir m_home;
    CTempDir m_sets;
    std::vector<Printer> m_printers;
};

} // namespace

TEST_F(FleetTest, FailuresAreSummarisedWithTheirCodesAndTheOthersStandSound) {
    AddPrinter("MFP01");
    AddPrinter("MFP02", "", {"--admin-password", "other"});
    AddPrinter("MFP03");
    AddPrinter("MFP04", "when RETR do drop\n");
    AddPrinter("MFP05");
    // No retries: the dropped connection fails its printer for the night.
    const Result r = RunCli(m_home, BackupAll({"--jobs", "2", "--retries", "0"}), {kAdmin});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0].rfind("printer", 0), 0u);
    for (const char* name : {"MFP01", "MFP03", "MFP05"}) {
        SCOPED_TRACE(name);
        const auto sets = NamesStartingWith(m_sets.Path(), std::string(name) + "_");
        ASSERT_EQ(sets.size(), 1u);
        const Result verify = RunCli(m_home, {"verify", m_sets.Path() + "/" + sets[0]});
        EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
        const auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(name, 0) == 0;
        });
        ASSERT_NE(row, lines.end());
        EXPECT_NE(row->find(" ok "), std::string::npos) << *row;
        EXPECT_NE(row->find(sets[0]), std::string::npos) << *row;
    }
    // The refused login and the dropped connection: in the table with their
    // codes, and no set left behind.
    EXPECT_NE(r.out.find("(937)"), std::string::npos) << r.out;
    const auto dropped = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("MFP04", 0) == 0;
    });
    ASSERT_NE(dropped, lines.end());
    EXPECT_NE(dropped->find("failed"), std::string::npos) << *dropped;
    EXPECT_NE(dropped->find("("), std::string::npos) << *dropped;
    EXPECT_TRUE(NamesStartingWith(m_sets.Path(), "MFP02_").empty());
    EXPECT_TRUE(NamesStartingWith(m_sets.Path(), "MFP04_").empty());
    EXPECT_EQ(FolderNames(m_home.Path() + "/logs").size(), 5u) << "one log per printer";
}

TEST_F(FleetTest, KeepLeavesTheNewestCompleteSetsAndNothingElseIsTouched) {
    AddPrinter("MFP01");
    // Things retention must never delete: another printer's set, a folder of
    // someone else's, a link that looks like a set.
    const std::string other = m_sets.Path() + "/MFP011_20000101_0000_01";
    // Each decoy catches a different mistake. MFP011 shares the printer's name only as a prefix,
    // MFP01_notes has the right prefix but no date, and the link has a full set name with the
    // oldest date, so sorting by name would delete it first.
    const std::string foreign = m_sets.Path() + "/MFP01_notes";
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(foreign.c_str(), 0755), 0);
    CTempDir outside;
    ASSERT_EQ(
        ::symlink(outside.Path().c_str(), (m_sets.Path() + "/MFP01_19990101_0000_01").c_str()), 0);
    std::vector<std::string> made;
    // With two sets kept, the third run is the first that has something to delete, and the fourth
    // must delete again.
    for (int run = 0; run < 4; ++run) {
        const Result r = RunCli(m_home, BackupAll({"--keep", "2"}), {kAdmin});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const auto lines = Lines(r.out);
        ASSERT_GE(lines.size(), 2u) << r.out;
        ASSERT_EQ(lines[1].rfind("MFP01", 0), 0u) << r.out;
        // The first row after the heading ends in the set's path, so the text behind the last
        // slash is the folder name. The names are recorded in the order the sets were made, which
        // their numbers cannot tell.
        made.push_back(lines[1].substr(lines[1].rfind('/') + 1));
    }
    // Set names of one minute are numbered by the first free number, so a
    // deleted set's number comes back: age is not the name's order.
    auto kept = NamesStartingWith(m_sets.Path(), "MFP01_2");
    // If all four runs fall in one minute, the third creates _03 and deletes _01, and the fourth
    // takes _01 again and deletes _02. The survivors are then _03 and _01 in order of age, so they
    // are sorted before the comparison with the folder listing.
    std::vector<std::string> newest = {made[2], made[3]};
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(kept, newest);
    // The link itself is still there, and the stat of its target below shows that nothing was
    // deleted through it.
    EXPECT_EQ(NamesStartingWith(m_sets.Path(), "MFP01_1"),
              std::vector<std::string>{"MFP01_19990101_0000_01"});
    EXPECT_EQ(NamesStartingWith(m_sets.Path(), "MFP01_n"), std::vector<std::string>{"MFP01_notes"});
    struct stat st {};
    EXPECT_EQ(::stat(other.c_str(), &st), 0);
    EXPECT_EQ(::stat(outside.Path().c_str(), &st), 0);
}

// A printer that always holds a document the backup leaves out (a name of 31
// characters): every night ends with warnings, yet retention keeps exactly
// the newest N finished sets and says how many it kept and deleted. A set
// whose backup did not finish is never counted and never deleted.
TEST_F(FleetTest, KeepDeletesOldSetsEvenWhenEveryBackupEndsWithWarnings) {
    AddPrinter("MFP01");
    m_printers[0].root->WriteFile("SCAN01/ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf", "left out");
    const std::string stopped = m_sets.Path() + "/MFP01_20000101_0000_01";
    std::vector<std::string> made;
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        const Result r = RunCli(m_home, BackupAll({"--keep", "2"}), {kAdmin});
        ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
        const auto lines = Lines(r.out);
        ASSERT_GE(lines.size(), 2u) << r.out;
        ASSERT_NE(lines[1].find(" warnings "), std::string::npos) << r.out;
        made.push_back(lines[1].substr(lines[1].rfind('/') + 1,
                                       lines[1].find("  (") - lines[1].rfind('/') - 1));
        const int kept = std::min(run + 1, 2);
        const int deleted = run < 2 ? 0 : 1;
        EXPECT_NE(r.out.find("retention  "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("sets kept: " + std::to_string(kept) +
                             ", deleted: " + std::to_string(deleted)),
                  std::string::npos)
            << r.out;
        if (run == 0) {
            // The first set, as a backup that was stopped leaves it.
            ASSERT_EQ(::mkdir(stopped.c_str(), 0755), 0);
            const std::string from = m_sets.Path() + "/" + made[0];
            for (const auto& entry : std::filesystem::directory_iterator(from)) {
                std::filesystem::copy(entry.path(),
                                      stopped + "/" + entry.path().filename().string(),
                                      std::filesystem::copy_options::recursive);
            }
            std::string kept;
            for (const std::string& line : Lines(ReadAll(stopped + "/Backup.inf"))) {
                if (line.rfind("Backup.Complete.", 0) != 0) {
                    kept += line + "\n";
                }
            }
            std::filesystem::remove(stopped + "/Backup.inf");
            m_home.WriteFile("inf", kept);
            std::filesystem::copy_file(m_home.Path() + "/inf", stopped + "/Backup.inf");
        }
    }
    std::vector<std::string> newest = {made[2], made[3]};
    std::sort(newest.begin(), newest.end());
    newest.insert(newest.begin(), "MFP01_20000101_0000_01"); // did not finish: stays
    EXPECT_EQ(NamesStartingWith(m_sets.Path(), "MFP01_"), newest);
}

TEST_F(FleetTest, PasswordFilesMustBePrivate) {
    AddPrinter("MFP01");
    AddPrinter("MFP02");
    const std::string dir = m_home.Path() + "/pw";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // Both files hold the right password, so the file mode is the only thing that can make the
    // second backup fail.
    const std::string good = m_home.WriteFile("pw/MFP01", "admin\n");
    const std::string open = m_home.WriteFile("pw/MFP02", "admin\n");
    // The modes are set explicitly because those of a newly created file depend on the umask.
    ASSERT_EQ(::chmod(good.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
    const Result r = RunCli(m_home, BackupAll({"--password-dir", dir}));
    // One refused password file fails the run as a whole, yet the printer with the private file is
    // still backed up.
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(NamesStartingWith(m_sets.Path(), "MFP01_").size(), 1u);
    EXPECT_TRUE(NamesStartingWith(m_sets.Path(), "MFP02_").empty());
    EXPECT_NE(r.out.find("must be yours and mode 0600"), std::string::npos) << r.out;
}

// The password reaches each backup on a descriptor, never in its
// environment (where /proc/PID/environ shows it, even once wiped from the
// variables: the name stays), and a process that holds it is kept out of
// core dumps. The test probe records each process's environment as the
// kernel handed it over, and its dumpable state on SIGUSR1, while the
// backup waits for the printer after the log-in.
struct SecretCase {
    const char* name;
    bool passwordDir;
    char parentDumpable; // the parent holds the password only without a dir
};
// A case prints as its name in test listings, not as its bytes.
void PrintTo(const SecretCase& c, std::ostream* os) {
    *os << c.name;
}

class FleetSecretTest : public FleetTest, public ::testing::WithParamInterface<SecretCase> {};

std::vector<std::string> EnvironmentOf(const std::string& probeFile) {
    std::vector<std::string> entries;
    std::string block = ReadAll(probeFile);
    std::string::size_type from = 0;
    for (auto end = block.find('\0'); end != std::string::npos; end = block.find('\0', from)) {
        entries.push_back(block.substr(from, end - from));
        from = end + 1;
    }
    return entries;
}

bool HoldsPasswordEntry(const std::vector<std::string>& environment) {
    return std::any_of(environment.begin(), environment.end(), [](const std::string& entry) {
        return entry.rfind("ARKLETO_PASSWORD=", 0) == 0;
    });
}

TEST_P(FleetSecretTest, ThePasswordIsInNoChildEnvironmentAndNoCoreDump) {
    const SecretCase& c = GetParam();
    AddPrinter("MFP01", "when SITE do stall 20\n");
    const std::string probe = m_home.Path() + "/probe";
    ASSERT_EQ(::mkdir(probe.c_str(), 0700), 0);
    std::vector<std::string> env = ProbeEnvironment(probe);
    std::vector<std::string> extra = {"--jobs", "1"};
    if (c.passwordDir) {
        const std::string dir = m_home.Path() + "/pw";
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(m_home.WriteFile("pw/MFP01", "admin\n").c_str(), 0600), 0);
        extra.insert(extra.end(), {"--password-dir", dir});
    } else {
        env.push_back(kAdmin);
    }
    CCliRun run(m_home, BackupAll(extra), env);
    const std::string parent = std::to_string(run.Pid());
    const auto start = std::chrono::steady_clock::now();
    std::string child;
    auto siteSeen = [&] {
        const auto lines = m_printers[0].server->Transcript();
        return std::find(lines.begin(), lines.end(), "SITE SYSNAME") != lines.end();
    };
    while ((child.empty() || !siteSeen()) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
        for (const std::string& name : FolderNames(probe)) {
            const auto dot = name.find(".env");
            if (dot != std::string::npos && name.substr(0, dot) != parent) {
                child = name.substr(0, dot);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(child.empty());
    ASSERT_TRUE(siteSeen());
    EXPECT_EQ(HoldsPasswordEntry(EnvironmentOf(probe + "/" + parent + ".env")), !c.passwordDir)
        << "the probe sees what the test handed over";
    EXPECT_FALSE(HoldsPasswordEntry(EnvironmentOf(probe + "/" + child + ".env")));
    for (const std::string& pid : {parent, child}) {
        kill(std::stoi(pid), SIGUSR1);
        ASSERT_TRUE(WaitForFile(probe + "/" + pid + ".dumpable")) << pid;
    }
    EXPECT_EQ(ReadAll(probe + "/" + child + ".dumpable"), "0") << "the backup holds the password";
    EXPECT_EQ(ReadAll(probe + "/" + parent + ".dumpable"), std::string(1, c.parentDumpable));
    kill(run.Pid(), SIGINT);
    const Result r = run.Finish(30);
    EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Sources, FleetSecretTest,
                         ::testing::Values(SecretCase{"FromTheEnvironment", false, '0'},
                                           SecretCase{"FromAPasswordDir", true, '1'}),
                         [](const auto& info) { return std::string(info.param.name); });

// A password with a line end cannot come across as a password file's first
// line: refused with a clear reason before any backup starts.
TEST_F(FleetTest, APasswordWithALineEndIsRefused) {
    AddPrinter("MFP01");
    const Result r = RunCli(m_home, BackupAll({}), {"ARKLETO_PASSWORD=ad\nmin"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("the password holds a line end"), std::string::npos) << r.out;
    EXPECT_TRUE(m_printers[0].server->Transcript().empty());
    EXPECT_TRUE(FolderNames(m_sets.Path()).empty());
}

TEST_F(FleetTest, CtrlCCancelsEveryRunningBackup) {
    AddPrinter("MFP01", "when RETR always do datastall 20\n");
    AddPrinter("MFP02", "when RETR always do datastall 20\n");
    // The run is started without waiting for it, so the test can watch the servers and send the
    // signal in between.
    CCliRun run(m_home, BackupAll({"--jobs", "2"}), {kAdmin});
    const auto start = std::chrono::steady_clock::now();
    auto retrSeen = [&](const Printer& printer) {
        const auto lines = printer.server->Transcript();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("RETR", 0) == 0; });
    };
    // The signal must arrive while both downloads are under way. Sent earlier, it could pass with
    // one backup never started, so the loop polls both transcripts for up to 15 seconds.
    while (!(retrSeen(m_printers[0]) && retrSeen(m_printers[1])) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The loop also ends on its time limit, so the condition is checked once more.
    ASSERT_TRUE(retrSeen(m_printers[0]) && retrSeen(m_printers[1]));
    kill(run.Pid(), SIGINT);
    const Result r = run.Finish(30);
    // 130 is the shell convention for a process ended by a signal: 128 plus 2 for SIGINT.
    EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
    EXPECT_TRUE(FolderNames(m_sets.Path()).empty()) << "cancelled sets are deleted";
}

TEST_F(FleetTest, ShardsOfOneBookBackUpEveryPrinterOnce) {
    for (const char* name : {"MFP01", "MFP02", "MFP03", "MFP04", "MFP05"}) {
        AddPrinter(name);
    }
    // Two hosts: one told its shard, one taking it from an indexed job.
    const Result first = RunCli(m_home, BackupAll({"--shard", "0/2"}), {kAdmin});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const Result second =
        RunCli(m_home, BackupAll({"--shard", "auto/2"}), {kAdmin, "JOB_COMPLETION_INDEX=1"});
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    for (const Printer& printer : m_printers) {
        // Both shards write to the same folder, so a printer that both skipped would show no set,
        // and one that both took would show two.
        EXPECT_EQ(NamesStartingWith(m_sets.Path(), printer.name + "_").size(), 1u) << printer.name;
    }
    // Each run prints its own heading: 2 headings and 5 printer rows make 7 lines.
    EXPECT_EQ(Lines(first.out).size() + Lines(second.out).size(), 2 + m_printers.size());
}

TEST_F(FleetTest, AShardOutsideTheCountIsRefusedBeforeAnyBackup) {
    AddPrinter("MFP01");
    // Shards count from 0, so 1 is the last valid index of two. The cases are an index equal to
    // the count, a count of zero, an index that is no number, "auto" without the variable it
    // reads, and "auto" with an index too large.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"2/2", {}},
        {"0/0", {}},
        {"x/2", {}},
        {"auto/2", {}},
        {"auto/2", {"JOB_COMPLETION_INDEX=2"}}};
    for (const auto& [shard, env] : cases) {
        SCOPED_TRACE(shard);
        std::vector<std::string> environment = env;
        environment.push_back(kAdmin);
        const Result r = RunCli(m_home, BackupAll({"--shard", shard}), environment);
        // Exit code 2 sets a refused command line apart from 1, which means that a backup failed.
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("shard"), std::string::npos) << r.err;
        // An empty transcript shows that the refusal came before any command reached the printer.
        EXPECT_TRUE(m_printers[0].server->Transcript().empty());
    }
    EXPECT_TRUE(FolderNames(m_sets.Path()).empty());
}

TEST_F(FleetTest, IncrementalNightsLinkAndKeepDeletesOnlyWhatNoNewerSetNeeds) {
    AddPrinter("MFP01");
    const Result first = RunCli(m_home, BackupAll({"--incremental", "--keep", "1"}), {kAdmin});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    m_printers[0].server->ClearTranscript();
    const Result second = RunCli(m_home, BackupAll({"--incremental", "--keep", "1"}), {kAdmin});
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    // The summary says what the night saved: 20000 + "%PDF-1.4 MFP01".
    EXPECT_NE(second.out.find("linked 2 files (20014 bytes), downloaded 0 files (0 bytes)"),
              std::string::npos)
        << second.out;
    EXPECT_NE(first.out.find("linked 0 files (0 bytes), downloaded 2 files (20014 bytes)"),
              std::string::npos)
        << first.out;
    const auto lines = m_printers[0].server->Transcript();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("RETR", 0) == 0;
    })) << ::testing::PrintToString(lines);
    // The first set went; the second, whose files were links to it, stands.
    const auto sets = NamesStartingWith(m_sets.Path(), "MFP01_");
    ASSERT_EQ(sets.size(), 1u);
    const Result verify = RunCli(m_home, {"verify", m_sets.Path() + "/" + sets[0]});
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    EXPECT_NE(
        ReadAll(m_sets.Path() + "/" + sets[0] + "/Backup.inf").find("Backup.Complete.Linked=2"),
        std::string::npos);
}

// A book that names no printer, or promises entries it does not hold, ends
// with exit 1 and names what is missing, before any printer is reached:
// under a timer it would otherwise succeed every night having backed up
// nothing.
TEST_F(FleetTest, ABookThatDoesNotHoldWhatItPromisesIsAnError) {
    AddPrinter("MFP01");
    const std::string ip = m_printers[0].server->Address();
    struct BookCase {
        const char* name;
        std::string text; // empty: a folder stands where the book should be
        const char* said;
    };
    const std::vector<BookCase> cases = {
        {"NumberedFromOne", "[MFP]\nMFP.Count=1\nMFP1.Name=MFP01\nMFP1.IP=" + ip + "\n",
         "no MFP0.Name and no MFP0.IP"},
        {"CountAboveItsEntries",
         "[MFP]\nMFP.Count=2\nMFP0.Name=MFP01\nMFP0.IP=" + ip + "\nMFP1.Name=MFP02\n",
         "no MFP1.IP"},
        {"NoCount", "[MFP]\nMFP0.Name=MFP01\nMFP0.IP=" + ip + "\n", "holds no printer"},
        {"CountZero", "[MFP]\nMFP.Count=0\n", "holds no printer"},
        {"EmptyFile", "\n", "holds no printer"},
        {"InvalidEntry", "[MFP]\nMFP.Count=1\nMFP0.Name=a/b\nMFP0.IP=" + ip + "\n",
         "MFP0.Name and MFP0.IP are not a valid printer name and address"},
        {"AFolder", "", "cannot read the address book"},
    };
    for (const BookCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string book = m_home.Path() + "/" + c.name + ".ini";
        if (c.text.empty()) {
            ASSERT_EQ(::mkdir(book.c_str(), 0700), 0);
        } else {
            book = m_home.WriteFile(std::string(c.name) + ".ini", c.text);
        }
        std::vector<std::string> args = {"--quiet", "--timeout",   "5",      "backup-all",
                                         "--to",    m_sets.Path(), "--book", book};
        const Result r = RunCli(m_home, args, {kAdmin});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(book), std::string::npos) << r.err;
    }
    EXPECT_TRUE(m_printers[0].server->Transcript().empty());
    EXPECT_TRUE(FolderNames(m_sets.Path()).empty());
}

namespace {

// The samples of a Prometheus text-format file, "name{labels}" to value;
// every metric named in a TYPE line must be a gauge with its HELP.
struct Metrics {
    std::map<std::string, double> samples;
    std::set<std::string> typed;
    std::set<std::string> helped;
    std::vector<std::string> bad; // lines that are not of the format
};

Metrics ParseMetrics(const std::string& text) {
    Metrics metrics;
    static const std::regex kSample(R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[^}]*\})? (\S+)$)");
    static const std::regex kLabels(R"(^\{([a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\.)*",?)*\}$)");
    for (const std::string& line : Lines(text)) {
        std::smatch match;
        if (line.rfind("# HELP ", 0) == 0) {
            metrics.helped.insert(line.substr(7, line.find(' ', 7) - 7));
        } else if (line.rfind("# TYPE ", 0) == 0) {
            const std::string rest = line.substr(7);
            if (rest.substr(rest.find(' ') + 1) != "gauge") {
                metrics.bad.push_back(line);
            }
            metrics.typed.insert(rest.substr(0, rest.find(' ')));
        } else if (std::regex_match(line, match, kSample) &&
                   (!match[2].matched || std::regex_match(match[2].str(), kLabels))) {
            const std::string number = match[3].str();
            char* end = nullptr;
            const double value = std::strtod(number.c_str(), &end);
            if (end == nullptr || *end != '\0' || metrics.typed.count(match[1].str()) == 0) {
                metrics.bad.push_back(line);
            }
            metrics.samples[match[1].str() + match[2].str()] = value;
        } else {
            metrics.bad.push_back(line);
        }
    }
    return metrics;
}

} // namespace

// After a night with one good, one warning and one failed printer the status
// and metrics files say so, the failed printer keeps the last success the
// earlier status file named, and in the journal the warning and the failure
// carry their priorities.
TEST_F(FleetTest, StatusAndMetricsFilesDescribeEveryPrinter) {
    AddPrinter("GOOD");
    AddPrinter("WARN");
    m_printers[1].root->WriteFile("SCAN01/ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf", "left out");
    AddPrinter("FAIL", "", {"--admin-password", "other"});
    const std::string status = m_home.Path() + "/status.json";
    const std::string metricsFile = m_home.Path() + "/arkleto.prom";
    m_home.WriteFile("status.json",
                     R"({"version":1,"printers":[{"printer":"FAIL","last_success":1700000000}]})");
    // stderr goes to err.txt, whose inode stays when it is truncated: the
    // journal's stream as systemd names it.
    struct stat st {};
    const std::string err = m_home.WriteFile("err.txt", "");
    ASSERT_EQ(::stat(err.c_str(), &st), 0);
    const std::string journal =
        "JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const auto before = std::time(nullptr);
    const Result r = RunCli(m_home, BackupAll({"--status-file", status, "--metrics", metricsFile}),
                            {kAdmin, journal});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;

    const nlohmann::json parsed = nlohmann::json::parse(ReadAll(status), nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << ReadAll(status);
    EXPECT_EQ(parsed["exit_code"], 1);
    ASSERT_EQ(parsed["printers"].size(), 3u);
    std::map<std::string, nlohmann::json> printers;
    for (const nlohmann::json& printer : parsed["printers"]) {
        printers[printer["printer"]] = printer;
    }
    EXPECT_EQ(printers["GOOD"]["exit_code"], 0);
    EXPECT_EQ(printers["WARN"]["exit_code"], 3);
    EXPECT_EQ(printers["WARN"]["files_left_out"], 1);
    EXPECT_EQ(printers["FAIL"]["exit_code"], 1);
    EXPECT_NE(printers["FAIL"]["error"].get<std::string>().find("(937)"), std::string::npos);
    EXPECT_EQ(printers["FAIL"]["last_success"], 1700000000) << "kept from the night before";
    for (const char* name : {"GOOD", "WARN"}) {
        EXPECT_GE(printers[name]["last_success"].get<int64_t>(), before) << name;
        EXPECT_EQ(printers[name]["files"], 2) << name;
        EXPECT_GT(printers[name]["bytes"].get<int64_t>(), 20000);
    }
    EXPECT_GE(printers["FAIL"]["last_attempt"].get<int64_t>(), before);

    const Metrics metrics = ParseMetrics(ReadAll(metricsFile));
    EXPECT_TRUE(metrics.bad.empty()) << ::testing::PrintToString(metrics.bad);
    EXPECT_EQ(metrics.typed, metrics.helped);
    const auto sample = [&](const std::string& name, const std::string& printer) {
        const auto found = metrics.samples.find(name + "{printer=\"" + printer + "\"}");
        EXPECT_NE(found, metrics.samples.end()) << name << " " << printer;
        return found == metrics.samples.end() ? -999.0 : found->second;
    };
    EXPECT_EQ(sample("arkleto_backup_exit_code", "GOOD"), 0);
    EXPECT_EQ(sample("arkleto_backup_exit_code", "WARN"), 3);
    EXPECT_EQ(sample("arkleto_backup_exit_code", "FAIL"), 1);
    EXPECT_EQ(sample("arkleto_backup_last_success_timestamp_seconds", "FAIL"), 1700000000);
    EXPECT_GE(sample("arkleto_backup_last_success_timestamp_seconds", "GOOD"), before);
    EXPECT_EQ(sample("arkleto_backup_files_left_out", "WARN"), 1);
    EXPECT_EQ(sample("arkleto_backup_files_left_out", "GOOD"), 0);
    EXPECT_GT(sample("arkleto_backup_bytes", "GOOD"), 20000);
    EXPECT_EQ(sample("arkleto_backup_bytes", "FAIL"), 0);
    EXPECT_GE(sample("arkleto_backup_duration_seconds", "FAIL"), 0);

    EXPECT_NE(r.err.find("<4>WARN: ended with warnings (3): "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("<3>FAIL: failed (1): "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("<4>GOOD"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("<3>GOOD"), std::string::npos) << r.err;
    // Replaced, not written in place: no temporary file is left beside them.
    EXPECT_EQ(NamesStartingWith(m_home.Path(), "status.json").size(), 1u);
    EXPECT_EQ(NamesStartingWith(m_home.Path(), "arkleto.prom").size(), 1u);
}

// Without the journal no line carries a priority; a status file in a folder
// that does not exist is refused before any printer is reached.
TEST_F(FleetTest, StatusFilesOutsideAnExistingFolderAreRefusedFirst) {
    AddPrinter("MFP01");
    for (const char* option : {"--status-file", "--metrics"}) {
        SCOPED_TRACE(option);
        const Result r =
            RunCli(m_home, BackupAll({option, m_home.Path() + "/none/file"}), {kAdmin});
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("not in an existing folder"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("<3>"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(m_printers[0].server->Transcript().empty());
}

// Every attempt writes its printer's log and the log ends with the reason:
// a refused connection, a wrong password, and a password file that is
// refused before the backup starts (whose log still held the night before).
TEST_F(FleetTest, EveryAttemptsLogEndsWithItsReason) {
    AddPrinter("WRONG", "", {"--admin-password", "other"});
    AddPrinter("PWFILE");
    const std::string logs = m_home.Path() + "/logs";
    ASSERT_EQ(::mkdir(logs.c_str(), 0700), 0);
    m_home.WriteFile("logs/PWFILE.log", "old header\n[002]  Backup processing completed "
                                        "successfully.\n");
    const std::string dir = m_home.Path() + "/pw";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(m_home.WriteFile("pw/WRONG", "admin\n").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(m_home.WriteFile("pw/REFUSED", "admin\n").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(m_home.WriteFile("pw/PWFILE", "admin\n").c_str(), 0644), 0);
    // A port nothing listens on: the connection is refused.
    std::string text = "[MFP]\nMFP.Count=3\nMFP0.Name=REFUSED\nMFP0.IP=127.0.0.1:1\n";
    text += "MFP1.Name=WRONG\nMFP1.IP=" + m_printers[0].server->Address() + "\n";
    text += "MFP2.Name=PWFILE\nMFP2.IP=" + m_printers[1].server->Address() + "\n";
    const std::string book = m_home.WriteFile("three.ini", text);
    const Result r = RunCli(m_home, {"--quiet", "--timeout", "5", "backup-all", "--to",
                                     m_sets.Path(), "--book", book, "--log-dir", logs,
                                     "--password-dir", dir, "--retries", "1", "--retry-wait", "0"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const struct {
        const char* name;
        const char* ends;
    } kCases[] = {
        {"REFUSED", "[301]  All backup files will be deleted."},
        {"WRONG", "[301]  All backup files will be deleted."},
        {"PWFILE", "must be yours and mode 0600"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto lines = Lines(ReadAll(logs + "/" + c.name + ".log"));
        ASSERT_GT(lines.size(), 9u) << "more than the header";
        const std::string& last = lines.back();
        EXPECT_NE(last.find(c.ends), std::string::npos) << last;
        EXPECT_EQ(ReadAll(logs + "/" + c.name + ".log").find("completed successfully"),
                  std::string::npos);
    }
    const auto wrong = Lines(ReadAll(logs + "/WRONG.log"));
    EXPECT_NE(wrong[wrong.size() - 2].find("[937]"), std::string::npos) << wrong[wrong.size() - 2];
    EXPECT_TRUE(m_printers[1].server->Transcript().empty());
}

// A connection dropped in the middle of the night is tried again and the
// set is complete; a wrong password is tried once only. The summary says
// how many tries each printer took.
TEST_F(FleetTest, ADroppedConnectionIsTriedAgainAWrongPasswordIsNot) {
    AddPrinter("DROPPED", "when RETR do drop\n");
    AddPrinter("WRONG", "", {"--admin-password", "other"});
    const Result r = RunCli(m_home, BackupAll({"--retry-wait", "0", "--json"}), {kAdmin});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    std::map<std::string, nlohmann::json> printers;
    for (const std::string& line : Lines(r.out)) {
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(object.is_object()) << line;
        if (object["type"] == "printer") {
            printers[object["printer"]] = object;
        }
    }
    ASSERT_EQ(printers.size(), 2u) << r.out;
    EXPECT_EQ(printers["DROPPED"]["exit_code"], 0) << printers["DROPPED"];
    EXPECT_EQ(printers["DROPPED"]["tries"], 2);
    EXPECT_EQ(printers["WRONG"]["exit_code"], 1);
    EXPECT_EQ(printers["WRONG"]["tries"], 1);
    const auto sets = NamesStartingWith(m_sets.Path(), "DROPPED_");
    ASSERT_EQ(sets.size(), 1u) << "the failed try's set is gone";
    const Result verify = RunCli(m_home, {"verify", m_sets.Path() + "/" + sets[0]});
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    const auto logins = [](const Printer& printer) {
        const auto lines = printer.server->Transcript();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("USER", 0) == 0; });
    };
    EXPECT_EQ(logins(m_printers[0]), 2);
    EXPECT_EQ(logins(m_printers[1]), 1);

    // The table names the tries too.
    const Result table = RunCli(m_home, BackupAll({"--retry-wait", "0"}), {kAdmin});
    const auto lines = Lines(table.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("tries"), std::string::npos) << lines[0];
}

// The base folder on a file system the mount table calls NFS: refused
// (1118) unless --allow-network-folder lets the set be made there, for a
// single backup and for backup-all alike; a RAM disk stays refused.
TEST_F(FleetTest, ANetworkFolderTakesSetsOnlyWhenAllowed) {
    AddPrinter("MFP01");
    char* real = ::realpath(m_sets.Path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string sets = real;
    std::free(real);
    const auto mountTable = [&](const std::string& type, const std::string& source) {
        return m_home.WriteFile("mountinfo-" + type,
                                "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                "40 21 0:50 / " +
                                    sets + " rw,relatime shared:2 - " + type + " " + source +
                                    " rw\n");
    };
    const std::string nfs = "ARK_TEST_MOUNTINFO=" + mountTable("nfs4", "nas:/export");
    const std::string ram = "ARK_TEST_MOUNTINFO=" + mountTable("tmpfs", "tmpfs");
    const std::string preload = std::string("LD_PRELOAD=") + ARK_TEST_PRELOAD;
    // A sanitizer runtime would insist on being loaded before the probe.
    const std::string linkOrder = "ASAN_OPTIONS=verify_asan_link_order=0";
    const std::vector<std::string> single = {
        "--quiet", "--pause-ms", "0",    "backup", m_printers[0].server->Address(),
        "--name",  "MFP01",      "--to", sets,     "--no-log"};
    struct Case {
        const char* name;
        std::string mounts;
        bool allow;
        bool all; // backup-all instead of backup
        int exitCode;
        const char* said; // on stderr (backup) or stdout (backup-all's table)
    };
    const std::vector<Case> cases = {
        {"NfsRefused", nfs, false, false, 1, "(1118)"},
        {"NfsAllowed", nfs, true, false, 0, ""},
        {"NfsRefusedForTheFleet", nfs, false, true, 1, "(1118)"},
        {"NfsAllowedForTheFleet", nfs, true, true, 0, ""},
        {"RamDiskStaysRefused", ram, true, false, 1, "(1117)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.all ? BackupAll({"--retries", "0"}) : single;
        if (c.all) {
            args[std::find(args.begin(), args.end(), "--to") - args.begin() + 1] = sets;
        }
        if (c.allow) {
            args.push_back("--allow-network-folder");
        }
        const auto before = NamesStartingWith(sets, "MFP01_").size();
        const Result r = RunCli(m_home, args, {kAdmin, preload, linkOrder, c.mounts});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE((c.all ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
        EXPECT_EQ(NamesStartingWith(sets, "MFP01_").size(), before + (c.exitCode == 0 ? 1 : 0));
    }
    for (const std::string& set : NamesStartingWith(sets, "MFP01_")) {
        const Result verify = RunCli(m_home, {"verify", sets + "/" + set});
        EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    }
}

// --dry-run with --keep lists the sets tonight's run would delete (the new
// set counting as one of those kept), talks to no printer and deletes
// nothing.
TEST_F(FleetTest, ADryRunListsTheSetsKeepWouldDelete) {
    AddPrinter("MFP01");
    std::vector<std::string> made;
    for (int run = 0; run < 3; ++run) {
        const Result r = RunCli(m_home, BackupAll({}), {kAdmin});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const auto lines = Lines(r.out);
        ASSERT_GE(lines.size(), 2u);
        made.push_back(lines[1].substr(lines[1].rfind('/') + 1));
    }
    m_printers[0].server->ClearTranscript();
    const Result r = RunCli(m_home, BackupAll({"--keep", "2", "--dry-run"}));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> listed;
    for (const std::string& line : Lines(r.out)) {
        const auto at = line.find("  would delete  ");
        if (at != std::string::npos) {
            listed.push_back(line.substr(line.rfind('/') + 1));
        }
    }
    std::vector<std::string> oldest = {made[0], made[1]};
    std::sort(oldest.begin(), oldest.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, oldest) << r.out;
    EXPECT_NE(r.out.find("would keep the new set and 1, delete 2"), std::string::npos) << r.out;
    EXPECT_EQ(NamesStartingWith(m_sets.Path(), "MFP01_").size(), 3u) << "nothing deleted";
    EXPECT_TRUE(m_printers[0].server->Transcript().empty());

    const Result json = RunCli(m_home, BackupAll({"--keep", "3", "--dry-run", "--json"}));
    const auto lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    const nlohmann::json doomed = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(doomed["type"], "would_delete");
    EXPECT_EQ(doomed["set_folder"], m_sets.Path() + "/" + made[0]);
    EXPECT_EQ(nlohmann::json::parse(lines[1])["sets_to_delete"], 1);
}
