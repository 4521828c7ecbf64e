// verify, unpack and restore hold a backup set to one rule: the same hostile
// set gets the same verdict from all three, a refused file is neither written
// nor uploaded, and unpack never writes outside its target. Restore checks
// what the printer kept and never uploads under a name the box holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CliRun.h"
#include "MfpServer.h"
#include "util/Names.h"
#include "util/Sha256Digest.h"

using namespace clirun;
namespace fs = std::filesystem;

namespace {

const std::string kAdmin = "ARKLETO_PASSWORD=admin";

struct DeviceFile {
    std::string box;
    std::string name;
    std::string content;
};

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Replaces the value of key=... in an INI text (the key must be there).
std::string WithIniValue(const std::string& text, const std::string& key,
                         const std::string& value) {
    const std::size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t end = text.find('\n', at + 1);
    return text.substr(0, at + key.size() + 2) + value + text.substr(end);
}

// Takes the completion record out of a set's Backup.inf, as a backup that
// never finished leaves it.
void DropCompletionRecord(const std::string& set) {
    std::string kept;
    for (const std::string& line : Lines(ReadAll(set + "/Backup.inf"))) {
        if (line.rfind("Backup.Complete.", 0) != 0) {
            kept += line + "\n";
        }
    }
    fs::permissions(set + "/Backup.inf", fs::perms::owner_write, fs::perm_options::add);
    WriteText(set + "/Backup.inf", kept);
}

// Flips bits of one byte of a file in place.
void FlipByte(const std::string& path, std::streamoff offset, char mask) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(offset, offset < 0 ? std::ios::end : std::ios::beg);
    char c = 0;
    file.get(c);
    file.seekp(offset, offset < 0 ? std::ios::end : std::ios::beg);
    file.put(static_cast<char>(c ^ mask));
}

class SetRuleTest : public ::testing::Test {
protected:
    // a.pdf is large enough for restore to hash it on a thread of its own.
    const std::vector<DeviceFile> m_files = {
        {"BOXA", "a.pdf", Binary((1 << 20) + 70001, 1)},
        {"BOXA", "b.jpg", Binary(328, 2)},
        {"BOXB", "c.tif", Binary(5000, 3)},
    };

    void SetUp() override {
        for (const DeviceFile& file : m_files) {
            m_source.WriteFile(file.box + "/" + file.name, file.content);
        }
        m_good = Backup(m_source);
        ASSERT_FALSE(m_good.empty());
    }

    // A backup of the printer whose disk is root: the set folder.
    std::string Backup(const CTempDir& root, const std::string& scenario = "", int exitCode = 0) {
        CMfpServer server;
        if (!Start(root, server, scenario)) {
            return "";
        }
        const Result r = RunCli(
            m_home,
            {"-q", "backup", server.Address(), "--name", "MFP1", "--to", m_sets.Path(), "--no-log"},
            {kAdmin});
        EXPECT_EQ(r.exitCode, exitCode) << r.err;
        const auto lines = Lines(r.out);
        return lines.empty() ? std::string() : lines.back();
    }

    static bool Start(const CTempDir& root, CMfpServer& server, const std::string& scenario) {
        MfpServerOptions options;
        options.root = root.Path();
        options.scenario = scenario;
        const bool ok = server.Start(options);
        EXPECT_TRUE(ok) << server.Error();
        return ok;
    }

    // Restores set to the printer; log "" for none.
    Result Restore(const CMfpServer& printer, const std::string& set, const std::string& log) {
        std::vector<std::string> args = {"-q",     "restore", printer.Address(), "--name", "MFP2",
                                         "--from", set};
        if (log.empty()) {
            args.push_back("--no-log");
        } else {
            args.insert(args.end(), {"--log", log});
        }
        return RunCli(m_home, args, {kAdmin});
    }

    // The data file that holds box/name, by the set's manifest.
    static std::string DataFileOf(const std::string& set, const std::string& box,
                                  const std::string& name) {
        for (const std::string& line : Lines(ReadAll(set + "/Manifest.txt"))) {
            const std::string prefix = box + "\t";
            const std::size_t tab = line.find('\t', prefix.size());
            if (line.rfind(prefix, 0) == 0 && tab != std::string::npos &&
                line.compare(tab + 1, name.size() + 1, name + "\t") == 0) {
                return set + "/" + HexEncodeName(box) + "/" +
                       line.substr(prefix.size(), tab - prefix.size());
            }
        }
        ADD_FAILURE() << box << "/" << name << " is not in the manifest";
        return "";
    }

    CTempDir m_home;
    CTempDir m_source;
    CTempDir m_sets;
    std::string m_good;
};

} // namespace

// Every hostile set through verify, unpack and restore: the same verdict
// from each, 1 for a damaged set, 3 for one that holds less than the printer
// listed. A refused data file is neither unpacked nor uploaded, and leaves
// nothing half-written behind; the rest of the set goes on. A set whose own
// records are refused is not unpacked or restored at all. Files the backup
// left out are named by unpack and by restore (on stderr and in its log).
TEST_F(SetRuleTest, EveryHostileSetGetsTheSameVerdictFromVerifyUnpackAndRestore) {
    // How much of the set the three read.
    enum class Whole {
        kRead,           // every data file is judged by itself
        kRecordsRefused, // its own records are refused: none of it is read
        kNoSet,          // no set at all: nothing is read
    };
    struct Case {
        const char* what;
        // "": a copy of the good set; else the set of a backup of the printer
        // playing this scenario, which ends with warnings.
        const char* scenario;
        std::function<void(const std::string& set, const std::string& scratch)> damage;
        Whole whole;
        std::vector<std::string> refused; // "BOX/name" that must not come out
        int exitCode;                     // of each of the three
        std::vector<std::string> leftOut; // "BOX/name (reason)" each names
        const char* why;                  // in verify's and unpack's report, when given
        const char* restoreLine;          // in the restore log, when given
    };
    const auto none = [](const std::string&, const std::string&) {};
    const Case cases[] = {
        {"one content byte flipped, same length",
         "",
         [](const std::string& set, const std::string&) {
             FlipByte(DataFileOf(set, "BOXA", "a.pdf"), -1, 0x01);
         },
         Whole::kRead,
         {"BOXA/a.pdf"},
         1,
         {},
         nullptr,
         nullptr},
        {"a content byte flipped in the first block",
         "",
         [](const std::string& set, const std::string&) {
             FlipByte(DataFileOf(set, "BOXA", "b.jpg"), 128 + 7, 0x40);
         },
         Whole::kRead,
         {"BOXA/b.jpg"},
         1,
         {},
         nullptr,
         nullptr},
        {"stored name changed in the header",
         "",
         [](const std::string& set, const std::string&) {
             FlipByte(DataFileOf(set, "BOXB", "c.tif"), 32, 'c' ^ 'd');
         },
         Whole::kRead,
         {"BOXB/c.tif", "BOXB/d.tif"},
         1,
         {},
         nullptr,
         nullptr},
        {"a data file gone",
         "",
         [](const std::string& set, const std::string&) {
             fs::remove(DataFileOf(set, "BOXB", "c.tif"));
         },
         Whole::kRead,
         {"BOXB/c.tif"},
         1,
         {},
         nullptr,
         nullptr},
        {"a data file the manifest does not list",
         "",
         [](const std::string& set, const std::string&) {
             const std::string copy = DataFileOf(set, "BOXA", "b.jpg");
             fs::copy_file(copy, copy.substr(0, copy.rfind('/')) + "/00000050.dat");
         },
         Whole::kRead,
         {},
         1,
         {},
         nullptr,
         nullptr},
        {"Manifest.txt is a symbolic link",
         "",
         [](const std::string& set, const std::string& scratch) {
             fs::rename(set + "/Manifest.txt", scratch + "/Manifest.txt");
             fs::create_symlink(scratch + "/Manifest.txt", set + "/Manifest.txt");
         },
         Whole::kRecordsRefused,
         {},
         1,
         {},
         nullptr,
         nullptr},
        {"Backup.inf is a symbolic link",
         "",
         [](const std::string& set, const std::string& scratch) {
             fs::rename(set + "/Backup.inf", scratch + "/Backup.inf");
             fs::create_symlink(scratch + "/Backup.inf", set + "/Backup.inf");
         },
         Whole::kRecordsRefused,
         {},
         1,
         {},
         nullptr,
         nullptr},
        {"Backup.inf with a 64 MiB line",
         "",
         [](const std::string& set, const std::string&) {
             const std::string text = ReadAll(set + "/Backup.inf");
             WriteText(set + "/Backup.inf",
                       text + "Backup.Note=" + std::string(64u << 20, 'x') + "\n");
         },
         Whole::kRecordsRefused,
         {},
         1,
         {},
         nullptr,
         nullptr},
        {"a manifest line removed",
         "",
         [](const std::string& set, const std::string&) {
             std::string text = ReadAll(set + "/Manifest.txt");
             text.erase(text.rfind('\n', text.size() - 2) + 1);
             WriteText(set + "/Manifest.txt", text);
         },
         Whole::kRecordsRefused,
         {},
         1,
         {},
         nullptr,
         nullptr},
        {"a data file of the same stored name as one before it, recorded as sound",
         "",
         [](const std::string& set, const std::string&) {
             // The copy is listed and counted as if the backup had made it,
             // so that the repeated name is the set's only fault.
             const std::string first = DataFileOf(set, "BOXA", "b.jpg");
             const std::string copy = first.substr(0, first.rfind('/')) + "/00000050.dat";
             fs::copy_file(first, copy);
             std::string manifest = ReadAll(set + "/Manifest.txt");
             const std::string dataFile = first.substr(first.rfind('/') + 1);
             const std::size_t line = manifest.find("BOXA\t" + dataFile + "\t");
             ASSERT_NE(line, std::string::npos);
             std::string added = manifest.substr(line, manifest.find('\n', line) + 1 - line);
             added.replace(5, dataFile.size(), "00000050.dat");
             manifest += added;
             fs::permissions(set + "/Manifest.txt", fs::perms::owner_write, fs::perm_options::add);
             WriteText(set + "/Manifest.txt", manifest);
             std::string inf = ReadAll(set + "/Backup.inf");
             inf = WithIniValue(inf, "Backup.Complete.Files", "4");
             inf = WithIniValue(inf, "Backup.Complete.Bytes",
                                std::to_string((1 << 20) + 70001 + 328 + 328 + 5000));
             inf = WithIniValue(inf, "Backup.Complete.Manifest",
                                CSha256Digest::HexOf(manifest.data(), manifest.size()));
             fs::permissions(set + "/Backup.inf", fs::perms::owner_write, fs::perm_options::add);
             WriteText(set + "/Backup.inf", inf);
         },
         Whole::kRead,
         {},
         1,
         {},
         "a data file of the same name came before it",
         "a data file of the same name came before it"},
        {"a backup stopped while writing a data file",
         "",
         [](const std::string& set, const std::string&) {
             // The last data file cut short, without its manifest line and
             // with no completion record, as a killed backup leaves it.
             const std::string last = DataFileOf(set, "BOXB", "c.tif");
             fs::resize_file(last, 128 + 1000);
             std::string manifest = ReadAll(set + "/Manifest.txt");
             manifest.erase(manifest.rfind('\n', manifest.size() - 2) + 1);
             WriteText(set + "/Manifest.txt", manifest);
             DropCompletionRecord(set);
         },
         Whole::kRead,
         {"BOXB/c.tif"},
         3,
         {},
         "did not finish",
         "was not finished by its backup: content length differs from the size in the header."},
        {"a printer listing a file twice",
         "when LIST always do repeat b.jpg\n",
         none,
         Whole::kRead,
         {},
         3,
         {"BOXA/b.jpg (duplicate)"},
         nullptr,
         nullptr},
        {"a printer listing a 31-character name",
         "when LIST at 2 always do addline 01-15-04  09:30AM 1234 "
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf\n",
         none,
         Whole::kRead,
         {},
         3,
         {"BOXA/ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf (name-too-long)",
          "BOXB/ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf (name-too-long)"},
         nullptr,
         nullptr},
        {"a printer listing an unreadable line",
         "when LIST at 2 always do addline garbage\n",
         none,
         Whole::kRead,
         {},
         3,
         {"BOXA/garbage (unreadable-line)"},
         nullptr,
         nullptr},
        {"a printer listing sizes other than it sends",
         "when LIST at 2 always do sizedelta 7\n",
         none,
         Whole::kRead,
         {},
         3,
         {},
         "differ in size from the printer's file list",
         "[010]  Size of file [BOXA-b.jpg] in the backup set differs from the server file list of "
         "its backup: 335 bytes listed, 328 kept."},
        {"a backup that did not finish",
         "",
         [](const std::string& set, const std::string&) { DropCompletionRecord(set); },
         Whole::kRead,
         {},
         3,
         {},
         "did not finish",
         "[011]  The backup set is incomplete: the backup that wrote this set did not finish"},
        {"two Local-Box folders of one box, the second with other content",
         "",
         [](const std::string& set, const std::string&) {
             // Upper-case digits decode like lower-case ones: both are BOXA.
             std::string upper = HexEncodeName("BOXA");
             std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
             ASSERT_NE(upper, HexEncodeName("BOXA"));
             fs::copy(set + "/" + HexEncodeName("BOXA"), set + "/" + upper);
             const std::string data = DataFileOf(set, "BOXA", "b.jpg");
             const std::string copy = set + "/" + upper + data.substr(data.rfind('/'));
             fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
             FlipByte(copy, -1, 0x01);
         },
         Whole::kRecordsRefused,
         {},
         1,
         {},
         "hold the same box BOXA",
         "hold the same box BOXA"},
        {"a Local-Box folder named with upper-case digits, alone",
         "",
         [](const std::string& set, const std::string&) {
             std::string upper = HexEncodeName("BOXB");
             std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
             fs::rename(set + "/" + HexEncodeName("BOXB"), set + "/" + upper);
         },
         Whole::kRead,
         {},
         0,
         {},
         nullptr,
         nullptr},
        {"Backup.inf gone, the manifest kept",
         "",
         [](const std::string& set, const std::string&) { fs::remove(set + "/Backup.inf"); },
         Whole::kRead,
         {},
         1,
         {},
         "not a backup set",
         "[012]  Unable to use [Backup.inf] of the backup set: not a backup set"},
        {"a folder that is no set",
         "",
         [](const std::string& set, const std::string&) {
             fs::remove_all(set);
             fs::create_directories(set + "/ssl/certs");
             WriteText(set + "/hosts", "127.0.0.1 localhost\n");
             WriteText(set + "/ssl/certs/ca.pem", "not a data file");
         },
         Whole::kNoSet,
         {},
         1,
         {},
         "not a backup set",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir work;
        const std::string set = work.Path() + "/set";
        const std::string made = *c.scenario == '\0' ? m_good : Backup(m_source, c.scenario, 3);
        ASSERT_FALSE(made.empty());
        fs::copy(made, set, fs::copy_options::recursive);
        c.damage(set, work.Path());

        const Result verify = RunCli(m_home, {"verify", set});
        EXPECT_EQ(verify.exitCode, c.exitCode) << verify.out << verify.err;

        const std::string unpacked = work.Path() + "/unpacked";
        const Result unpack = RunCli(m_home, {"unpack", set, "--to", unpacked});
        EXPECT_EQ(unpack.exitCode, c.exitCode) << unpack.out << unpack.err;

        CTempDir target;
        CMfpServer printer;
        ASSERT_TRUE(Start(target, printer, ""));
        const std::string log = work.Path() + "/restore.log";
        const Result restore = Restore(printer, set, log);
        EXPECT_EQ(restore.exitCode, c.exitCode) << restore.err << ReadAll(log);

        if (c.why != nullptr) {
            EXPECT_NE((verify.out + verify.err).find(c.why), std::string::npos) << verify.out;
            EXPECT_NE(unpack.err.find(c.why), std::string::npos) << unpack.err;
        }
        if (c.restoreLine != nullptr) {
            EXPECT_NE(ReadAll(log).find(c.restoreLine), std::string::npos) << ReadAll(log);
        }
        for (const std::string& named : c.leftOut) {
            EXPECT_NE(unpack.err.find("left out by the backup: " + named), std::string::npos)
                << unpack.err;
            EXPECT_NE(restore.err.find("left out by the backup: " + named), std::string::npos)
                << restore.err;
            // "BOX/name (reason)" as the log line has it.
            const std::size_t slash = named.find('/');
            const std::size_t paren = named.find(" (");
            const std::string line = "[011]  File [" + named.substr(0, slash) + "-" +
                                     named.substr(slash + 1, paren - slash - 1) +
                                     "] was left out of the backup set: " +
                                     named.substr(paren + 2, named.size() - paren - 3) + ".";
            EXPECT_NE(ReadAll(log).find(line), std::string::npos) << line << "\n" << ReadAll(log);
        }
        if (c.exitCode == 3) {
            EXPECT_NE(ReadAll(log).find("[004]  Restore processing completed with warnings: "),
                      std::string::npos)
                << ReadAll(log);
        }

        if (c.whole != Whole::kRead) {
            if (c.whole == Whole::kRecordsRefused) {
                EXPECT_NE(unpack.err.find("refused"), std::string::npos) << unpack.err;
                EXPECT_NE(ReadAll(log).find("[012]  Unable to use the backup set: "),
                          std::string::npos)
                    << ReadAll(log);
            }
            EXPECT_EQ(FolderNames(unpacked), std::vector<std::string>{}) << "nothing unpacked";
            EXPECT_EQ(FolderNames(target.Path()), std::vector<std::string>{}) << "nothing restored";
            for (const std::string& line : printer.Transcript()) {
                EXPECT_NE(line.rfind("STOR", 0), 0u) << line;
            }
            continue;
        }
        if (c.exitCode == 1) {
            EXPECT_NE(ReadAll(log).find("[012]  Unable to use ["), std::string::npos)
                << ReadAll(log);
        }
        // Exactly the accepted files come out, whole: no temporary or
        // half-written file is left on either side.
        for (const std::string& box : {std::string("BOXA"), std::string("BOXB")}) {
            std::vector<std::string> expected;
            for (const DeviceFile& file : m_files) {
                const std::string path = file.box + "/" + file.name;
                if (file.box != box ||
                    std::find(c.refused.begin(), c.refused.end(), path) != c.refused.end()) {
                    continue;
                }
                expected.push_back(file.name);
                EXPECT_TRUE(ReadAll(unpacked + "/" + path) == file.content) << path;
                EXPECT_TRUE(target.ReadFile(path) == file.content) << path;
            }
            EXPECT_EQ(FolderNames(unpacked + "/" + box), expected) << box;
            EXPECT_EQ(FolderNames(target.Path() + "/" + box), expected) << box;
        }
    }
}

// A box folder of the target that is a symbolic link is never written
// through, and a file already in the target is never written over; the
// other files are unpacked.
TEST_F(SetRuleTest, UnpackNeverWritesThroughALinkNorOverAFile) {
    CTempDir work;
    const std::string unpacked = work.Path() + "/unpacked";
    const std::string elsewhere = work.Path() + "/elsewhere";
    fs::create_directories(unpacked + "/BOXA");
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, unpacked + "/BOXB");
    WriteText(unpacked + "/BOXA/b.jpg", "mine");

    const Result unpack = RunCli(m_home, {"unpack", m_good, "--to", unpacked});
    EXPECT_EQ(unpack.exitCode, 1) << unpack.out << unpack.err;
    EXPECT_NE(unpack.err.find("symbolic link"), std::string::npos) << unpack.err;
    EXPECT_EQ(FolderNames(elsewhere), std::vector<std::string>{})
        << "nothing written through the link";
    EXPECT_EQ(ReadAll(unpacked + "/BOXA/b.jpg"), "mine");
    EXPECT_TRUE(ReadAll(unpacked + "/BOXA/a.pdf") == m_files[0].content);
    EXPECT_EQ(FolderNames(unpacked + "/BOXA"), (std::vector<std::string>{"a.pdf", "b.jpg"}));
}

// A printer that keeps only the first 100 bytes of an upload and still
// answers 250: the box's file list after the upload shows it, the file is
// logged with both sizes and the restore ends as failure.
TEST_F(SetRuleTest, RestoreReportsAFileThePrinterDidNotKeepWhole) {
    CTempDir target;
    CMfpServer printer;
    // Uploads in set order: a.pdf, then b.jpg (328 bytes).
    ASSERT_TRUE(Start(target, printer, "when STOR at 2 do keep 100\n"));
    const std::string log = m_home.Path() + "/truncated.log";
    const Result restore = Restore(printer, m_good, log);
    EXPECT_EQ(restore.exitCode, 1) << restore.err;
    EXPECT_NE(ReadAll(log).find("[010]  Size of file [BOXA-b.jpg] on the server differs from what "
                                "was sent: 328 bytes sent, 100 listed."),
              std::string::npos)
        << ReadAll(log);
    EXPECT_NE(ReadAll(log).find("[004]  Unable to complete restore processing."),
              std::string::npos);
    EXPECT_TRUE(target.ReadFile("BOXA/a.pdf") == m_files[0].content);
    EXPECT_TRUE(target.ReadFile("BOXB/c.tif") == m_files[2].content) << "the rest goes on";
}

// A set that holds a file named like the usual temporary upload name, into a
// box that already holds the next one (left by a cancelled restore): both
// come out right, and the upload went under a name neither uses.
TEST_F(SetRuleTest, TheTemporaryUploadNameIsOneTheBoxDoesNotHold) {
    CTempDir source;
    const std::string tmpContent = Binary(1000, 9);
    source.WriteFile("TMPBOX/99999999.tmp", tmpContent);
    source.WriteFile("TMPBOX/d.pdf", "d");
    const std::string set = Backup(source);
    ASSERT_FALSE(set.empty());

    CTempDir target;
    target.WriteFile("TMPBOX/99999998.TMP", "left over");
    CMfpServer printer;
    ASSERT_TRUE(Start(target, printer, ""));
    const Result restore = Restore(printer, set, "");
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_TRUE(target.ReadFile("TMPBOX/99999999.tmp") == tmpContent);
    EXPECT_EQ(target.ReadFile("TMPBOX/99999998.TMP"), "left over");
    EXPECT_EQ(target.ReadFile("TMPBOX/d.pdf"), "d");
    EXPECT_EQ(FolderNames(target.Path() + "/TMPBOX"),
              (std::vector<std::string>{"99999998.TMP", "99999999.tmp", "d.pdf"}));
    const auto transcript = printer.Transcript();
    EXPECT_NE(std::find(transcript.begin(), transcript.end(), "STOR 99999997.tmp"),
              transcript.end())
        << ::testing::PrintToString(transcript);
}

// A box whose name holds a byte below 0x10 has no folder name of its own (the
// byte is written as one digit): the backup leaves it out with a warning
// naming it, records it, and the set it writes is read by all three as
// complete with that warning.
TEST_F(SetRuleTest, ABoxWhoseNameCannotNameAFolderIsLeftOutAndNamed) {
    CTempDir source;
    const std::string odd("A\x01"
                          "B",
                          3);
    source.WriteFile("BOXA/a.pdf", "kept");
    source.WriteFile(odd + "/x.pdf", "cannot be stored");
    CMfpServer server;
    ASSERT_TRUE(Start(source, server, ""));
    CTempDir work;
    const std::string log = work.Path() + "/backup.log";
    const Result backup = RunCli(
        m_home,
        {"-q", "backup", server.Address(), "--name", "MFP9", "--to", m_sets.Path(), "--log", log},
        {kAdmin});
    EXPECT_EQ(backup.exitCode, 3) << backup.err;
    const std::string set = Lines(backup.out).empty() ? "" : Lines(backup.out).back();
    ASSERT_FALSE(set.empty()) << backup.err;
    EXPECT_NE(ReadAll(log).find("[011]  Unable to back up User-Box [A\\x01B]: its name cannot be "
                                "written as a Local-Box folder name."),
              std::string::npos)
        << ReadAll(log);
    EXPECT_NE(ReadAll(set + "/LeftOut.txt").find("A%01B\t\t0\tbox-name-unusable\n"),
              std::string::npos)
        << ReadAll(set + "/LeftOut.txt");
    std::vector<std::string> folders;
    for (const std::string& name : FolderNames(set)) {
        if (fs::is_directory(set + "/" + name)) {
            folders.push_back(name);
        }
    }
    EXPECT_EQ(folders, std::vector<std::string>{HexEncodeName("BOXA")});

    const Result verify = RunCli(m_home, {"verify", set});
    EXPECT_EQ(verify.exitCode, 3) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("left out\t" + odd + "\t\tbox-name-unusable"), std::string::npos)
        << verify.out;
    const Result unpack = RunCli(m_home, {"unpack", set, "--to", work.Path() + "/unpacked"});
    EXPECT_EQ(unpack.exitCode, 3) << unpack.err;
    EXPECT_EQ(ReadAll(work.Path() + "/unpacked/BOXA/a.pdf"), "kept");
    CTempDir target;
    CMfpServer printer;
    ASSERT_TRUE(Start(target, printer, ""));
    const Result restore = Restore(printer, set, "");
    EXPECT_EQ(restore.exitCode, 3) << restore.err;
    EXPECT_EQ(target.ReadFile("BOXA/a.pdf"), "kept");
    EXPECT_EQ(FolderNames(target.Path()), std::vector<std::string>{"BOXA"});
}

// A set without Backup.inf and manifest (another program's) has nothing to
// hold its files to: unpack and restore take every sound data file, as
// before, but end with 3 and say that the content could not be checked; a
// data file whose content was altered is still written, as nothing can tell.
// verify gives the same verdict.
TEST_F(SetRuleTest, ASetWithoutRecordsIsReadByItsDataFilesAloneAndSaysSo) {
    for (const bool altered : {false, true}) {
        SCOPED_TRACE(altered ? "a data file altered" : "intact");
        CTempDir work;
        const std::string set = work.Path() + "/set";
        fs::copy(m_good, set, fs::copy_options::recursive);
        std::vector<DeviceFile> files = m_files;
        if (altered) {
            const std::string data = DataFileOf(set, "BOXB", "c.tif");
            fs::permissions(data, fs::perms::owner_write, fs::perm_options::add);
            FlipByte(data, -1, 0x01);
            files[2].content.back() = static_cast<char>(files[2].content.back() ^ 0x01);
        }
        fs::remove(set + "/Backup.inf");
        fs::remove(set + "/Manifest.txt");
        const char* said = "the content of its data files could not be checked";

        const Result verify = RunCli(m_home, {"verify", set});
        EXPECT_EQ(verify.exitCode, 3) << verify.out << verify.err;
        EXPECT_NE(verify.err.find(said), std::string::npos) << verify.err;

        const std::string unpacked = work.Path() + "/unpacked";
        const Result unpack = RunCli(m_home, {"unpack", set, "--to", unpacked});
        EXPECT_EQ(unpack.exitCode, 3) << unpack.err;
        EXPECT_NE(unpack.err.find(said), std::string::npos) << unpack.err;

        CTempDir target;
        CMfpServer printer;
        ASSERT_TRUE(Start(target, printer, ""));
        const std::string log = work.Path() + "/restore.log";
        const Result restore = Restore(printer, set, log);
        EXPECT_EQ(restore.exitCode, 3) << restore.err;
        EXPECT_NE(restore.err.find(said), std::string::npos) << restore.err;
        EXPECT_NE(ReadAll(log).find("[011]  The backup set cannot be checked: "), std::string::npos)
            << ReadAll(log);
        for (const DeviceFile& file : files) {
            const std::string path = file.box + "/" + file.name;
            EXPECT_TRUE(ReadAll(unpacked + "/" + path) == file.content) << path;
            EXPECT_TRUE(target.ReadFile(path) == file.content) << path;
        }
    }
}
