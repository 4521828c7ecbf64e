// Incremental backups: a second backup of a printer links the documents that
// did not change from the printer's last complete set instead of downloading
// them, and every set stays complete and self-contained.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CliRun.h"
#include "MfpServer.h"
#include "StartMfp.h"

using namespace clirun;
namespace fs = std::filesystem;

namespace {

const std::string kAdmin = "ARKLETO_PASSWORD=admin";
// A fixed printer time, on a whole minute as the listing gives it.
constexpr long long kPrinterTime = 1765000020;

// The size also serves as the seed for Binary, so a test can rebuild the expected content of a
// document from this table alone.
struct Document {
    const char* path; // box/name
    std::size_t size;
};

// Four documents of 70000 + 1200 + 300000 + 5 = 371205 bytes, the total that the linked byte
// counts are checked against. A change here also changes the expected counts and the file lists in
// the tests.
const Document kDocuments[] = {
    {"SCAN01/a.jpg", 70000}, {"SCAN01/b.pdf", 1200}, {"SCAN02/c.tif", 300000}, {"SCAN02/d.pdf", 5}};

// Data files of a set folder: Local-Box/file -> (device, inode, links).
struct DataFile {
    // Relative to the set folder, so the same document can be compared between two sets.
    std::string relative;
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
};

std::vector<DataFile> DataFiles(const std::string& set) {
    std::vector<DataFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(set)) {
        if (entry.path().extension() != ".dat") {
            continue;
        }
        struct stat st {};
        // lstat does not follow symbolic links, so a symbolic link would show its own inode and
        // not pass for a hard link. ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0);
        files.push_back(
            {fs::relative(entry.path(), set).string(), st.st_dev, st.st_ino, st.st_nlink});
    }
    std::sort(files.begin(), files.end(),
              [](const DataFile& a, const DataFile& b) { return a.relative < b.relative; });
    return files;
}

// The "=" belongs to the match: without it "Backup.Complete.Linked" would also find
// "Backup.Complete.LinkedBytes". A missing key gives "(none)", which tests tell apart from an
// empty value or "0".
std::string IniValue(const std::string& set, const std::string& key) {
    for (const std::string& line : Lines(ReadAll(set + "/Backup.inf"))) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "(none)";
}

// Adds the owner's write bit and leaves the other bits alone. A file needs it before a test can
// damage it, and a folder before its entries can be deleted.
void MakeWritable(const std::string& path) {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

class IncrementalTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Document& doc : kDocuments) {
            m_printer.WriteFile(doc.path, Binary(doc.size, static_cast<unsigned>(doc.size)));
            // The time is set after the content, since writing a file updates its modification
            // time. Equal times on every document mean that a later test changes just the one
            // property it wants to.
            ASSERT_TRUE(m_printer.SetTime(doc.path, kPrinterTime));
        }
        ASSERT_TRUE(StartMfp(m_printer, m_server));
    }

    // One backup of the printer; the new set's folder, empty when it failed.
    std::string Backup(const std::vector<std::string>& extra, Result* out = nullptr,
                       int expectedExit = 0) {
        std::vector<std::string> args = {"--quiet",
                                         "--pause-ms",
                                         "0",
                                         "--timeout",
                                         "5",
                                         "backup",
                                         m_server.Address(),
                                         "--name",
                                         "MFP01",
                                         "--to",
                                         m_sets.Path(),
                                         "--log",
                                         m_home.Path() + "/backup.log"};
        args.insert(args.end(), extra.begin(), extra.end());
        // Clearing first makes Retrieved and the transcript describe the latest backup only.
        m_server.ClearTranscript();
        const Result r = RunCli(m_home, args, {kAdmin});
        if (out != nullptr) {
            *out = r;
        }
        EXPECT_EQ(r.exitCode, expectedExit) << r.out << r.err;
        const auto lines = Lines(r.out);
        // The tool prints the path of the new set as its last line on stdout.
        return lines.empty() ? std::string() : lines.back();
    }

    // Names come without their box, as the client sent them. They are sorted so that tests do not
    // depend on the download order, and a document fetched twice would appear twice.
    std::vector<std::string> Retrieved() const {
        std::vector<std::string> names;
        for (const std::string& line : m_server.Transcript()) {
            if (line.rfind("RETR ", 0) == 0) {
                names.push_back(line.substr(5));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    int Verify(const std::string& set) {
        const Result r = RunCli(m_home, {"verify", set});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r.exitCode;
    }

    std::string Log() const { return ReadAll(m_home.Path() + "/backup.log"); }

    CTempDir m_home;
    CTempDir m_sets;
    CTempDir m_printer;
    // Declared last, so it is destroyed first, while the printer folder it serves still exists.
    CMfpServer m_server;
};

} // namespace

TEST_F(IncrementalTest, AnUnchangedPrinterIsLinkedWholeAndBothSetsStandAlone) {
    const std::string first = Backup({});
    ASSERT_FALSE(first.empty());
    Result r;
    const std::string second = Backup({"--link-dest", "auto"}, &r);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // The printer was listed, nothing was downloaded.
    const auto transcript = m_server.Transcript();
    // The list is what the tool compares with the earlier set, so it must be fetched even when
    // nothing is downloaded.
    EXPECT_NE(std::find(transcript.begin(), transcript.end(), "LIST"), transcript.end());
    EXPECT_TRUE(Retrieved().empty()) << ::testing::PrintToString(transcript);
    EXPECT_NE(r.err.find("linked 4 files (371205 bytes), downloaded 0 files (0 bytes)"),
              std::string::npos)
        << r.err;
    // The new set is never taken for an earlier one.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_EQ(IniValue(second, "Backup.Complete.Linked"), "4");
    EXPECT_EQ(IniValue(second, "Backup.Complete.LinkedBytes"), "371205");
    EXPECT_EQ(IniValue(second, "Backup.Complete.Downloaded"), "0");
    // The source is recorded by folder name, not by full path.
    EXPECT_EQ(IniValue(second, "Backup.Complete.LinkedFrom"), fs::path(first).filename().string());
    EXPECT_NE(Log().find("Linked 2 of 2 files of User-Box [SCAN02]"), std::string::npos) << Log();

    const auto before = DataFiles(first);
    const auto after = DataFiles(second);
    ASSERT_EQ(after.size(), 4u);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Two links mean one name in each set. The equal inode then shows that the partner is the
        // same document of the first set, not another file with two links.
        EXPECT_EQ(after[i].links, 2u) << after[i].relative;
        EXPECT_EQ(after[i].inode, before[i].inode) << after[i].relative;
    }
    // The manifest lines are the first set's.
    EXPECT_EQ(ReadAll(first + "/Manifest.txt"), ReadAll(second + "/Manifest.txt"));
    Verify(first);
    Verify(second);

    // Deleting the older set (as --keep does) leaves the newer one whole.
    const Result removed = RunCli(m_home, {"unpack", second, "--to", m_home.Path() + "/before"});
    // This is the result of unpacking the newer set while the older one still exists. The output
    // is compared with the printer's documents at the end.
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    for (const auto& entry : fs::recursive_directory_iterator(first)) {
        if (entry.is_directory()) {
            MakeWritable(entry.path());
        }
    }
    // The iterator visits what is inside the set but not the set folder itself, so that is handled
    // here.
    MakeWritable(first);
    fs::remove_all(first);
    Verify(second);
    for (const DataFile& file : DataFiles(second)) {
        // The count falls from 2 to 1: deleting the older set removed one name, and the data stays
        // for as long as the newer set holds the other.
        EXPECT_EQ(file.links, 1u) << file.relative;
    }
    for (const Document& doc : kDocuments) {
        EXPECT_EQ(ReadAll(m_home.Path() + "/before/" + doc.path),
                  Binary(doc.size, static_cast<unsigned>(doc.size)))
            << doc.path;
    }
}

TEST_F(IncrementalTest, ChangedDocumentsAreDownloadedAndTheRestLinked) {
    const std::string first = Backup({});
    ASSERT_FALSE(first.empty());
    // A new size, a new time (same bytes), and a new document.
    m_printer.WriteFile("SCAN01/a.jpg", Binary(70001, 9));
    // Putting the old time back leaves the size, 70001 against 70000, as the only difference the
    // listing can show.
    ASSERT_TRUE(m_printer.SetTime("SCAN01/a.jpg", kPrinterTime));
    // The listing gives whole minutes, so the time moves by two of them. A shift of a few seconds
    // might not show.
    ASSERT_TRUE(m_printer.SetTime("SCAN02/c.tif", kPrinterTime + 120));
    m_printer.WriteFile("SCAN02/e.jpg", "new");
    Result r;
    const std::string second = Backup({"--link-dest", "auto"}, &r);
    ASSERT_FALSE(second.empty());
    // b.pdf and d.pdf are missing because they were linked. c.tif is fetched although its bytes
    // are the same, since size and time are all the listing offers to judge by.
    EXPECT_EQ(Retrieved(), (std::vector<std::string>{"a.jpg", "c.tif", "e.jpg"}));
    EXPECT_EQ(IniValue(second, "Backup.Complete.Linked"), "2");
    EXPECT_EQ(IniValue(second, "Backup.Complete.Downloaded"), "3");
    int linked = 0;
    for (const DataFile& file : DataFiles(second)) {
        // A downloaded file has one link and a linked one has two, so this checks the recorded
        // count against the file system.
        linked += file.links == 2 ? 1 : 0;
    }
    EXPECT_EQ(linked, 2);
    Verify(second);
    const Result unpacked = RunCli(m_home, {"unpack", second, "--to", m_home.Path() + "/out"});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    EXPECT_EQ(ReadAll(m_home.Path() + "/out/SCAN01/a.jpg"), Binary(70001, 9));
    EXPECT_EQ(ReadAll(m_home.Path() + "/out/SCAN02/e.jpg"), "new");
}

TEST_F(IncrementalTest, AnUnusableEarlierSetIsNeverASource) {
    struct Case {
        const char* what;
        // Spoils the earlier set; returns the --link-dest to give.
        std::function<std::string(const std::string& set)> spoil;
        std::vector<std::string> retrieved; // what the second backup downloads
        const char* said;                   // in stderr or the log
    };
    // In sorted order, as Retrieved returns names.
    const std::vector<std::string> all = {"a.jpg", "b.pdf", "c.tif", "d.pdf"};
    const Case cases[] = {
        {"a data file changed since",
         [](const std::string& set) {
             const std::string path = set + "/5343414e3031/00000001.dat";
             MakeWritable(path);
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             // Only the last byte is overwritten, so the length stays the same and a comparison of
             // sizes alone would miss the change.
             file.seekp(-1, std::ios::end);
             file.put('\x5A');
             return std::string("auto");
         },
         {"a.jpg"},
         "was changed since"},
        {"a truncated data file",
         [](const std::string& set) {
             const std::string path = set + "/5343414e3032/00000003.dat";
             MakeWritable(path);
             // Damage to one data file costs only that document: c.tif is downloaded and the other
             // three are still linked.
             fs::resize_file(path, 1000);
             return std::string("auto");
         },
         {"c.tif"},
         "content length differs"},
        {"a manifest that is not the recorded one",
         [](const std::string& set) {
             // One added newline lists no other file but makes the manifest differ from the one
             // recorded in the set. Nothing in the set can then be relied on, so all four
             // documents are downloaded.
             MakeWritable(set + "/Manifest.txt");
             std::ofstream(set + "/Manifest.txt", std::ios::app) << "\n";
             return set;
         },
         all, "damaged"},
        {"no completion record",
         [](const std::string& set) {
             std::string kept;
             for (const std::string& line : Lines(ReadAll(set + "/Backup.inf"))) {
                 if (line.rfind("Backup.Complete.", 0) != 0) {
                     // Everything but the completion record is kept, so the set looks like one
                     // whose backup never finished.
                     kept += line + "\n";
                 }
             }
             MakeWritable(set + "/Backup.inf");
             std::ofstream(set + "/Backup.inf", std::ios::trunc) << kept;
             return std::string("auto");
         },
         all, "incomplete"},
        {"another printer's set",
         [](const std::string& set) {
             std::string text = ReadAll(set + "/Backup.inf");
             const std::size_t at = text.find("Backup.MFP.Name=MFP01");
             // 21 is the length of the text being replaced. If the entry were not found, replace
             // would throw instead of leaving the set unspoiled.
             text.replace(at, 21, "Backup.MFP.Name=MFP02");
             MakeWritable(set + "/Backup.inf");
             std::ofstream(set + "/Backup.inf", std::ios::trunc) << text;
             return set;
         },
         all, "another printer"},
        {"not a set at all",
         [](const std::string& set) { return fs::path(set).parent_path().parent_path().string(); },
         all, "not a backup set"},
    };
    // The set folder is emptied before each case, so "auto" can find only the set that this case
    // spoils.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(m_sets.Path())) {
            for (const auto& inner : fs::recursive_directory_iterator(entry.path())) {
                if (inner.is_directory()) {
                    MakeWritable(inner.path());
                }
            }
            fs::remove_all(entry.path());
        }
        const std::string first = Backup({});
        ASSERT_FALSE(first.empty());
        const std::string linkDest = c.spoil(first);
        Result r;
        // The expected exit code stays 0: an unusable source costs downloads but does not make the
        // backup fail.
        const std::string second = Backup({"--link-dest", linkDest}, &r);
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(Retrieved(), c.retrieved);
        // Some reasons are about the whole set and others about one file, so the text may stand in
        // either output.
        EXPECT_TRUE(r.err.find(c.said) != std::string::npos ||
                    Log().find(c.said) != std::string::npos)
            << r.err << Log();
        Verify(second);
    }
}

TEST_F(IncrementalTest, VerifyLinkedDownloadsLinkedDocumentsAgainAndCatchesDrift) {
    const std::string first = Backup({});
    ASSERT_FALSE(first.empty());
    // Unchanged: two documents are downloaded again, found equal, the rest linked.
    const std::string second = Backup({"--link-dest", "auto", "--verify-linked", "2"});
    // Nothing changed, so these two downloads come from the check alone. They count as downloaded,
    // which leaves 2 of the 4 documents linked.
    EXPECT_EQ(Retrieved().size(), 2u);
    EXPECT_EQ(IniValue(second, "Backup.Complete.Linked"), "2");
    EXPECT_NE(Log().find("downloaded again matches its linked copy"), std::string::npos);

    // Rewritten within the same minute with the same size: the listing
    // cannot tell, the check can.
    m_printer.WriteFile("SCAN01/b.pdf", Binary(1200, 77));
    ASSERT_TRUE(m_printer.SetTime("SCAN01/b.pdf", kPrinterTime));
    Result r;
    // 100 is more than the four documents there are, so all of them are downloaded again. The
    // difference found makes the run end with 3 rather than 0.
    const std::string third = Backup({"--link-dest", "auto", "--verify-linked", "100"}, &r, 3);
    EXPECT_EQ(Retrieved().size(), 4u);
    EXPECT_NE(Log().find("File [SCAN01-b.pdf] downloaded again differs"), std::string::npos)
        << Log();
    EXPECT_NE(r.err.find("differ"), std::string::npos) << r.err;
    Verify(third);
    const Result unpacked = RunCli(m_home, {"unpack", third, "--to", m_home.Path() + "/out"});
    // The new set keeps the bytes just downloaded from the printer, not the outdated copy in the
    // earlier set.
    EXPECT_EQ(ReadAll(m_home.Path() + "/out/SCAN01/b.pdf"), Binary(1200, 77));
}

TEST_F(IncrementalTest, FullAndAFirstBackupDownloadEverything) {
    Result r;
    const std::string first = Backup({"--link-dest", "auto"}, &r);
    EXPECT_EQ(Retrieved().size(), 4u);
    // Asking for links without an earlier set still writes the linking record with a count of 0,
    // but there is no source to name. With --full below, the key is missing altogether.
    EXPECT_EQ(IniValue(first, "Backup.Complete.Linked"), "0");
    EXPECT_EQ(IniValue(first, "Backup.Complete.Downloaded"), "4");
    EXPECT_EQ(IniValue(first, "Backup.Complete.LinkedFrom"), "(none)");
    const std::string second = Backup({"--link-dest", "auto", "--full"});
    EXPECT_EQ(Retrieved().size(), 4u);
    // A plain backup writes the record as before.
    EXPECT_EQ(IniValue(second, "Backup.Complete.Linked"), "(none)");
}

TEST_F(IncrementalTest, AnEarlierSetOnAnotherFileSystemIsRefused) {
    const std::string first = Backup({});
    ASSERT_FALSE(first.empty());
    struct stat sets {};
    struct stat shm {};
    // Hard links cannot cross file systems, so the test needs a second one. Different device
    // numbers prove that there are two, and the test is skipped where /dev/shm is missing, not
    // writable or on the same device.
    if (::stat(m_sets.Path().c_str(), &sets) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        sets.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second writable file system";
    }
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::string copy = "/dev/shm/arkleto-incremental-" + std::to_string(::getpid());
    fs::create_directories(copy);
    fs::copy(first, copy + "/" + fs::path(first).filename().string(), fs::copy_options::recursive);
    Result r;
    const std::string second =
        Backup({"--link-dest", copy + "/" + fs::path(first).filename().string()}, &r);
    for (const auto& inner : fs::recursive_directory_iterator(copy)) {
        if (inner.is_directory()) {
            MakeWritable(inner.path());
        }
    }
    // The copy lies outside the temporary folders of the fixture, so it is removed by hand, and
    // only after the backup has had the chance to look at it.
    fs::remove_all(copy);
    // The refused source leads to a full download, and the backup still succeeds with a warning
    // text on stderr.
    EXPECT_EQ(Retrieved().size(), 4u);
    EXPECT_NE(r.err.find("another file system"), std::string::npos) << r.err;
    Verify(second);
}
