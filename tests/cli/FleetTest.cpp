// backup-all end to end: several printer simulators, one address book file,
// a few backups at once, the summary, retention and Ctrl-C.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "CliRun.h"
#include "MfpServer.h"
#include "StartMfp.h"

using namespace clirun;

namespace {

const std::string kAdmin = "ARKLETO_PASSWORD=admin";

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
    struct Printer {
        std::string name;
        std::unique_ptr<CTempDir> root;
        std::unique_ptr<CMfpServer> server;
    };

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

    std::string WriteBook() {
        std::string text = "[MFP]\nMFP.Count=" + std::to_string(m_printers.size()) + "\n";
        for (std::size_t i = 0; i < m_printers.size(); ++i) {
            text += "MFP" + std::to_string(i) + ".Name=" + m_printers[i].name + "\n";
            text += "MFP" + std::to_string(i) + ".IP=" + m_printers[i].server->Address() + "\n";
        }
        return m_home.WriteFile("book.ini", text);
    }

    std::vector<std::string> BackupAll(std::vector<std::string> extra) {
        std::vector<std::string> args = {
            "--quiet", "--pause-ms",  "0",      "--timeout", "5",         "backup-all",
            "--to",    m_sets.Path(), "--book", WriteBook(), "--log-dir", m_home.Path() + "/logs"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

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
    const Result r = RunCli(m_home, BackupAll({"--jobs", "2"}), {kAdmin});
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
    const std::string foreign = m_sets.Path() + "/MFP01_notes";
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(foreign.c_str(), 0755), 0);
    CTempDir outside;
    ASSERT_EQ(
        ::symlink(outside.Path().c_str(), (m_sets.Path() + "/MFP01_19990101_0000_01").c_str()), 0);
    std::vector<std::string> made;
    for (int run = 0; run < 4; ++run) {
        const Result r = RunCli(m_home, BackupAll({"--keep", "2"}), {kAdmin});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const auto lines = Lines(r.out);
        ASSERT_GE(lines.size(), 2u) << r.out;
        ASSERT_EQ(lines[1].rfind("MFP01", 0), 0u) << r.out;
        made.push_back(lines[1].substr(lines[1].rfind('/') + 1));
    }
    // Set names of one minute are numbered by the first free number, so a
    // deleted set's number comes back: age is not the name's order.
    auto kept = NamesStartingWith(m_sets.Path(), "MFP01_2");
    std::vector<std::string> newest = {made[2], made[3]};
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(kept, newest);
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
    const std::string good = m_home.WriteFile("pw/MFP01", "admin\n");
    const std::string open = m_home.WriteFile("pw/MFP02", "admin\n");
    ASSERT_EQ(::chmod(good.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
    const Result r = RunCli(m_home, BackupAll({"--password-dir", dir}));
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
    CCliRun run(m_home, BackupAll({"--jobs", "2"}), {kAdmin});
    const auto start = std::chrono::steady_clock::now();
    auto retrSeen = [&](const Printer& printer) {
        const auto lines = printer.server->Transcript();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("RETR", 0) == 0; });
    };
    while (!(retrSeen(m_printers[0]) && retrSeen(m_printers[1])) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(retrSeen(m_printers[0]) && retrSeen(m_printers[1]));
    kill(run.Pid(), SIGINT);
    const Result r = run.Finish(30);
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
        EXPECT_EQ(NamesStartingWith(m_sets.Path(), printer.name + "_").size(), 1u) << printer.name;
    }
    EXPECT_EQ(Lines(first.out).size() + Lines(second.out).size(), 2 + m_printers.size());
}

TEST_F(FleetTest, AShardOutsideTheCountIsRefusedBeforeAnyBackup) {
    AddPrinter("MFP01");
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
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("shard"), std::string::npos) << r.err;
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
