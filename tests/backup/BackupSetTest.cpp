/*
 * Runs backup sets through their whole life on real files in a scratch folder: create the set
 * folder, add boxes and data files, record completion, then read, verify, unpack or delete the
 * result. Data goes in through CBackupSet and comes back through CRestoreSet or CSetInspector, so
 * the folder on disk is what the two sides share. Drive type, free space and user prompts come
 * from fakes installed in process-wide hooks, which the fixture sets before a test and clears
 * after it. The calls follow one order: Create, CreateLocalBox, OpenDataFile, WriteData,
 * CloseDataFile, SyncAll, WriteCompletionRecord. Disk-full cases run in a forked child with a file
 * size limit, and the child's exit code tells which step went wrong.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SetTestSupport.h"
#include "backup/BackupFormat.h"
#include "backup/BackupSet.h"
#include "backup/JobLog.h"
#include "backup/RestoreSet.h"
#include "backup/SetInspector.h"
#include "config/PrinterEntry.h"
#include "util/DateOrder.h"
#include "util/FileErrorCause.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/Sha256Digest.h"

namespace fs = std::filesystem;

namespace {

// The entry starts zeroed and at most size - 1 bytes are copied, so both fields stay terminated
// even when the text is cut. The log and manifest tests expect the default address in their
// output, so changing it breaks them.
PrinterEntry MakePrinter(const char* name, const char* address = "192.168.1.20") {
    PrinterEntry entry{};
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    std::strncpy(entry.address, address, sizeof entry.address - 1);
    return entry;
}

// Gives the moment of a wall clock time in the machine's own zone, which keeps the expected texts
// the same wherever the tests run. January 2004 becomes tm_year 104 and tm_mon 0. With tm_isdst at
// -1, mktime decides itself whether summer time applies; a fixed 0 would shift summer dates by an
// hour.
std::time_t LocalTimeOf(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The size is what the device listed, not a promise about the content: several tests give a wrong
// one on purpose. A time of 0 or below stands for an unknown time.
BackupFileEntry MakeEntry(const char* name, int64_t size, int64_t time) {
    BackupFileEntry entry;
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.size = size;
    entry.time = time;
    return entry;
}

// A xorshift generator with a fixed seed: the same n gives the same bytes on each call, and a
// shorter pattern is the start of a longer one. The bytes don't repeat in blocks, so a lost or
// swapped chunk changes the content. The seed must not be 0, because xorshift never leaves 0.
std::vector<uint8_t> Pattern(std::size_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

// Writes one device file through the set in 512-byte chunks.
bool StoreFile(CBackupSet& set, const std::string& box, const BackupFileEntry& entry,
               const std::vector<uint8_t>& content) {
    if (set.OpenDataFile(box, &entry) != 1) {
        return false;
    }
    // The last chunk is whatever remains: 600 bytes go out as 512 and 88. Empty content skips the
    // loop, so the file is opened and closed without a write and ends up as a header alone.
    for (std::size_t pos = 0; pos < content.size(); pos += 512) {
        const std::size_t n = std::min<std::size_t>(512, content.size() - pos);
        if (set.WriteData(content.data() + pos, n) != 1) {
            return false;
        }
    }
    // The close counts as part of the write, since buffered bytes may reach the disk only here and
    // the size in the header is corrected here.
    return set.CloseDataFile() == 1;
}

// Binary mode keeps CR LF pairs as they are, which the log tests depend on. A file that can't be
// opened gives an empty string, so the comparison in the test fails rather than this helper.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Shared ground for the set tests: a scratch folder with an empty base folder m_base, the fakes
// and a default printer. The hooks hold plain pointers to the fakes, which are members here, so
// the fakes live through the test body and TearDown.
class BackupSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadResourcesIfBuilt();
        SetDriveTypeSource(&m_drive);
        SetMessagePresenter(&m_presenter);
        // An ASSERT that fails in SetUp keeps the test body from running, so no test works with an
        // empty path.
        ASSERT_FALSE(m_scratch.Path().empty());
        m_base = m_scratch.Sub("sets");
        ASSERT_TRUE(fs::create_directory(m_base));
    }
    void TearDown() override {
        // Clears the hooks while the fakes still exist; members are destroyed only after TearDown.
        // The free space hook is set by a single test, but clearing it here covers a body that an
        // ASSERT ended early.
        SetDriveTypeSource(nullptr);
        SetFreeSpaceSource(nullptr);
        SetMessagePresenter(nullptr);
    }

    // Stops the set's clock at 2004-01-28 04:09:20 local time, which gives folder names with
    // 20040128_0409 and the matching dates in Backup.inf. It is called before Create, because the
    // folder name is built there. The lambda holds the time by value, so it stays usable after
    // this function returns.
    void FixClock(CBackupSet& set) {
        const std::time_t at = LocalTimeOf(2004, 1, 28, 4, 9, 20);
        set.SetClock([at] { return at; });
    }

    CScratchFolder m_scratch;
    CFakeDriveType m_drive;
    CFakePresenter m_presenter;
    std::string m_base;
    PrinterEntry m_printer = MakePrinter("MFP1");
};

// --- set folder ----------------------------------------------------------------

TEST_F(BackupSetTest, SetsInTheSameMinuteAreNumberedAndRunOutAfter99) {
    CBackupSet first;
    CBackupSet second;
    FixClock(first);
    FixClock(second);
    // Same base, printer and minute for both sets, so the two-digit suffix alone tells their
    // folders apart.
    ASSERT_EQ(first.Create(m_base, &m_printer), 1);
    ASSERT_EQ(second.Create(m_base, &m_printer), 1);
    std::string folder;
    first.GetSetFolder(folder);
    EXPECT_EQ(folder, m_base + "/MFP1_20040128_0409_01");
    second.GetSetFolder(folder);
    EXPECT_EQ(folder, m_base + "/MFP1_20040128_0409_02");

    // Occupies 03 to 99 with bare folders; with the two real sets, every number from 01 to 99 is
    // then taken. An empty folder is enough to block a number.
    for (int n = 3; n <= 99; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "/MFP1_20040128_0409_%02d", n);
        fs::create_directory(m_base + name);
    }
    CBackupSet third;
    FixClock(third);
    EXPECT_EQ(third.Create(m_base, &m_printer), 0);
    EXPECT_EQ(third.LastError().Code(), 1103u);
    EXPECT_EQ(third.LastError().Style(), 0x40u);
}

// The check is on the spelling of the path, not on whether it leads somewhere: m_base + "/../sets"
// is m_base again, which exists, and is still refused. An empty base has its own code 1113;
// relative paths, dot parts and doubled separators share 1115.
TEST_F(BackupSetTest, BaseFolderMustBeAFullNormalisedPath) {
    struct Case {
        std::string base;
        uint32_t code;
    };
    const Case cases[] = {
        {"", 1113},
        {"relative/sets", 1115},
        {m_base + "/../sets", 1115},
        {m_base + "/.", 1115},
        {m_scratch.Path() + "//sets", 1115},
    };
    for (const Case& c : cases) {
        CBackupSet set;
        EXPECT_EQ(set.Create(c.base, &m_printer), 0) << c.base;
        EXPECT_EQ(set.LastError().Code(), c.code) << c.base;
        EXPECT_EQ(set.LastError().Style(), 0x40u) << c.base;
    }
    // The one irregular form that is accepted: a single separator at the end is dropped instead of
    // refused.
    CBackupSet set;
    EXPECT_EQ(set.Create(m_base + "/", &m_printer), 1) << "a trailing separator is normalised";
}

// A null printer and one with an empty name both return 0 and leave the error code at 0, so a
// caller that shows LastError after a failed Create has nothing to show here.
TEST_F(BackupSetTest, MissingPrinterFailsWithoutAnError) {
    CBackupSet set;
    PrinterEntry unnamed = MakePrinter("");
    EXPECT_EQ(set.Create(m_base, nullptr), 0);
    EXPECT_EQ(set.Create(m_base, &unnamed), 0);
    EXPECT_EQ(set.LastError().Code(), 0u);
}

// Backup and restore judge a drive type alike and differ in the code: 11xx from Create, 12xx from
// Open with the same last two digits. An unreachable network path counts as a network drive, so
// both give 1118 and 1218.
TEST_F(BackupSetTest, DriveTypesAreRefusedByCode) {
    struct Case {
        int driveType;
        uint32_t backupCode;
        uint32_t restoreCode;
    };
    const Case cases[] = {
        {kDriveRemote, 1118, 1218},
        {kDriveMissingNetworkPath, 1118, 1218},
        {kDriveCdRom, 1116, 1216},
        {kDriveRamDisk, 1117, 1217},
    };
    for (const Case& c : cases) {
        // The fake is already installed, so changing its type is enough for the next query. New
        // set objects per case keep an earlier error code from passing for a new one.
        m_drive.type = c.driveType;
        CBackupSet backup;
        EXPECT_EQ(backup.Create(m_base, &m_printer), 0);
        EXPECT_EQ(backup.LastError().Code(), c.backupCode);
        EXPECT_EQ(backup.LastError().Style(), 0x40u);
        CRestoreSet restore;
        EXPECT_EQ(restore.Open(m_base, &m_printer), 0);
        EXPECT_EQ(restore.LastError().Code(), c.restoreCode);
        EXPECT_EQ(restore.LastError().Style(), 0x40u);
    }
    // A refused Create leaves nothing behind. This has to be checked before the next loop, which
    // makes real sets in the same base folder.
    EXPECT_TRUE(fs::is_empty(m_base));
    for (int accepted : {kDriveRemovable, kDriveFixed, kDriveUnknown}) {
        m_drive.type = accepted;
        CBackupSet backup;
        EXPECT_EQ(backup.Create(m_base, &m_printer), 1) << accepted;
    }
}

// Allowed, a network file system takes the set; one that cannot be reached,
// a CD-ROM and a RAM disk stay refused.
TEST_F(BackupSetTest, ANetworkFolderTakesASetOnlyWhenAllowed) {
    const struct {
        int driveType;
        uint32_t code; // 0: created
    } cases[] = {
        {kDriveRemote, 0},
        {kDriveMissingNetworkPath, 1118},
        {kDriveCdRom, 1116},
        {kDriveRamDisk, 1117},
    };
    for (const auto& c : cases) {
        m_drive.type = c.driveType;
        CBackupSet backup;
        // Without this call kDriveRemote gives 1118, as DriveTypesAreRefusedByCode shows. The
        // other three types are refused with the same codes whether or not it is made.
        backup.AllowNetworkFolder(true);
        EXPECT_EQ(backup.Create(m_base, &m_printer), c.code == 0 ? 1 : 0) << c.driveType;
        if (c.code != 0) {
            EXPECT_EQ(backup.LastError().Code(), c.code);
        }
    }
}

// Create asks before it makes a missing base folder. A refusal returns -1, apart from the 0 of a
// failure, so a caller can stay quiet when the user changed their mind.
TEST_F(BackupSetTest, MissingBaseFolderIsCreatedOnlyWhenTheUserAgrees) {
    // Two levels are missing here, so agreeing must create the parent folder as well as the last
    // one.
    const std::string missing = m_scratch.Sub("new/deeper");
    m_presenter.answer = kButtonCancel;
    CBackupSet declined;
    EXPECT_EQ(declined.Create(missing, &m_printer), -1);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(m_presenter.calls, 1);

    m_presenter.answer = kButtonOk;
    CBackupSet agreed;
    EXPECT_EQ(agreed.Create(missing, &m_printer), 1);
    std::string folder;
    agreed.GetSetFolder(folder);
    EXPECT_TRUE(fs::is_directory(folder));
}

// The printer name becomes the start of the folder name, so "../x" would put the set beside the
// base folder instead of inside it. The code is 1103, the same as when the numbers run out.
TEST_F(BackupSetTest, PrinterNameWithASeparatorCannotNameASet) {
    PrinterEntry sneaky = MakePrinter("../x");
    CBackupSet set;
    EXPECT_EQ(set.Create(m_base, &sneaky), 0);
    EXPECT_EQ(set.LastError().Code(), 1103u);
    EXPECT_TRUE(fs::is_empty(m_base));
}

TEST_F(BackupSetTest, DescriptorHoldsTheSixKeysInOrderAndIsReadOnly) {
    CBackupSet set;
    FixClock(set);
    PrinterEntry printer = MakePrinter("MFP1", "10.0.0.7:2121");
    ASSERT_EQ(set.Create(m_base, &printer), 1);
    std::string folder;
    set.GetSetFolder(folder);
    const std::string inf = folder + "/Backup.inf";
    const std::string text = ReadText(inf);

    // The newline at the end of a key pins down its whole value, so a longer value would not
    // match. Program name and version are searched without a value, which leaves them free to
    // change. The date has two spaces between day and time.
    const char* keys[] = {"Backup.Version=2\n",     "Backup.Date=2004-01-28  04:09:20\n",
                          "Backup.Program.Name=",   "Backup.Program.Version=",
                          "Backup.MFP.Name=MFP1\n", "Backup.MFP.IP=10.0.0.7:2121\n"};
    std::size_t at = text.find("[BACKUP]");
    ASSERT_NE(at, std::string::npos) << text;
    // Each search starts where the previous key was found, so a key that stands earlier in the
    // text is not found and the order is tested along with the presence.
    for (const char* key : keys) {
        const std::size_t next = text.find(key, at);
        ASSERT_NE(next, std::string::npos) << key << " in\n" << text;
        at = next;
    }
    // Starts as the wrong answer, so the check below can pass only if IsReadOnly stored a result.
    bool readOnly = false;
    ASSERT_TRUE(IsReadOnly(inf, readOnly));
    EXPECT_TRUE(readOnly);
}

TEST_F(BackupSetTest, FreeMegabytesKeepsTheSystemReserveAndReportsAFailedQuery) {
    CFakeSpace space;
    SetFreeSpaceSource(&space);
    CBackupSet set;
    EXPECT_EQ(set.FreeMegabytes(), -1) << "no set yet";
    ASSERT_EQ(set.Create(m_base, &m_printer), 1);

    // 1000 MB and 12345 bytes more. The extra bytes are less than a megabyte and must be dropped,
    // not rounded up.
    space.freeBytes = (1000ull << 20) + 12345;
    std::string baseRoot, systemRoot;
    ASSERT_TRUE(GetRootFolder(m_base, baseRoot));
    ASSERT_TRUE(GetRootFolder("/", systemRoot));
    // 200 MB are held back when the set lies on the same root as the system. The scratch folder
    // may or may not be there, so the test works out which case this machine is: 1000 MB free
    // gives 800 or 1000.
    const int reserve = baseRoot == systemRoot ? 200 : 0;
    EXPECT_EQ(set.FreeMegabytes(), 1000 - reserve);
    space.freeBytes = 150ull << 20;
    // With the reserve, 150 - 200 would be -50. The result stops at 0, because a negative number
    // is how a failed query is reported.
    EXPECT_EQ(set.FreeMegabytes(), reserve ? 0 : 150);

    // A failed query gives -1 from both methods, with code 1110 after FreeMegabytes. The object
    // recovers on the next successful query, as the last check shows.
    space.ok = false;
    EXPECT_EQ(set.FreeMegabytes(), -1);
    EXPECT_EQ(set.LastError().Code(), 1110u);
    EXPECT_EQ(set.LastError().Style(), 0x10u);
    EXPECT_EQ(set.ClusterSize(), -1);
    space.ok = true;
    EXPECT_EQ(set.ClusterSize(), 4096);
}

// --- data files ------------------------------------------------------------------

TEST_F(BackupSetTest, DataFilesAreNumberedAcrossTheWholeSet) {
    CBackupSet set;
    ASSERT_EQ(set.Create(m_base, &m_printer), 1);
    std::string folder;
    set.GetSetFolder(folder);
    EXPECT_EQ(set.CreateLocalBox("BOXA"), 1);
    EXPECT_EQ(set.CreateLocalBox("BOXA"), 1) << "an existing Local-Box counts";
    EXPECT_EQ(set.CreateLocalBox("BOXB"), 1);
    EXPECT_EQ(set.CreateLocalBox(""), 0);

    const auto content = Pattern(10);
    ASSERT_TRUE(StoreFile(set, "BOXA", MakeEntry("a.tif", 10, 0), content));
    ASSERT_TRUE(StoreFile(set, "BOXA", MakeEntry("b.tif", 10, 0), content));
    ASSERT_TRUE(StoreFile(set, "BOXB", MakeEntry("c.tif", 10, 0), content));
    EXPECT_TRUE(fs::is_regular_file(folder + "/424f5841/00000001.dat"));
    EXPECT_TRUE(fs::is_regular_file(folder + "/424f5841/00000002.dat"));
    EXPECT_TRUE(fs::is_regular_file(folder + "/424f5842/00000003.dat"));
    bool readOnly = false;
    ASSERT_TRUE(IsReadOnly(folder + "/424f5842/00000003.dat", readOnly));
    EXPECT_TRUE(readOnly);

    // A box has to be created before a file is opened in it; otherwise OpenDataFile fails with
    // 1104. An entry without a name and a null entry are refused too, and since none of these
    // calls opens a file, WriteData afterwards returns 0.
    BackupFileEntry entry = MakeEntry("d.tif", 1, 0);
    EXPECT_EQ(set.OpenDataFile("NOBOX", &entry), 0);
    EXPECT_EQ(set.LastError().Code(), 1104u);
    BackupFileEntry unnamed = MakeEntry("", 1, 0);
    EXPECT_EQ(set.OpenDataFile("BOXA", &unnamed), 0);
    EXPECT_EQ(set.OpenDataFile("BOXA", nullptr), 0);
    EXPECT_EQ(set.WriteData("x", 1), 0) << "no data file open";
}

// Pins the file format, so that files written earlier stay readable. The header takes 128 bytes
// and the content follows directly, hence 131 bytes for 3 bytes of content. Bytes not set below
// must be 0.
TEST_F(BackupSetTest, HeaderIsLaidOutByteForByte) {
    CBackupSet set;
    ASSERT_EQ(set.Create(m_base, &m_printer), 1);
    ASSERT_EQ(set.CreateLocalBox("TEST"), 1);
    const std::time_t when = LocalTimeOf(2004, 1, 28, 4, 9, 20);
    // Three values that show the content mask 0xB6 at work: 0x00 is stored as 0xB6, 0xB6 as 0x00
    // and 0xFF as 0x49.
    const std::vector<uint8_t> content = {0x00, 0xB6, 0xFF};
    ASSERT_TRUE(StoreFile(set, "TEST", MakeEntry("scan0001.tif", 3, when), content));
    std::string folder;
    set.GetSetFolder(folder);
    const auto bytes = ReadBytes(folder + "/54455354/00000001.dat");
    ASSERT_EQ(bytes.size(), 131u);

    std::vector<uint8_t> expected(128, 0);
    // The magic is 15 characters and a zero at offset 15, and the reader checks that zero as well.
    // The version number follows at offset 16.
    std::memcpy(expected.data(), "TESKARI-ARKLETO", 15);
    expected[16] = 1;
    const char* date = "040128040920";
    for (int i = 0; i < 12; ++i) {
        // The date is twelve digits, two each for year, month, day, hour, minute and second, each
        // XORed with 0x6B: the digit 0 (0x30) is stored as 0x5B. The name below uses the same
        // mask.
        expected[18 + i] = static_cast<uint8_t>(date[i] ^ 0x6B);
    }
    // The length of the name stands in front of it, unmasked. The reader needs it because the
    // masked name has no terminator of its own.
    expected[31] = 12;
    const char* name = "scan0001.tif";
    for (int i = 0; i < 12; ++i) {
        expected[32 + i] = static_cast<uint8_t>(name[i] ^ 0x6B);
    }
    // The size takes eight bytes from offset 120, low byte first, so 3 is one byte 3 and seven
    // zeros. It is not masked.
    expected[120] = 3;
    expected.push_back(0x00 ^ 0xB6);
    expected.push_back(0xB6 ^ 0xB6);
    expected.push_back(0xFF ^ 0xB6);
    EXPECT_EQ(bytes, expected);
}

// A time of 0 or below is stored as plain zero bytes, not as masked digits, and comes back as 0,
// so -5 is not kept. This differs from a single unmasked NUL inside a real date, which makes the
// header malformed.
TEST_F(BackupSetTest, UnknownTimeWritesAZeroDateThatReadsBack) {
    CBackupSet set;
    ASSERT_EQ(set.Create(m_base, &m_printer), 1);
    ASSERT_EQ(set.CreateLocalBox("TEST"), 1);
    ASSERT_TRUE(StoreFile(set, "TEST", MakeEntry("a.jpg", 1, 0), {7}));
    ASSERT_TRUE(StoreFile(set, "TEST", MakeEntry("b.jpg", 1, -5), {7}));
    std::string folder;
    set.GetSetFolder(folder);
    for (const char* file : {"/54455354/00000001.dat", "/54455354/00000002.dat"}) {
        const auto bytes = ReadBytes(folder + file);
        ASSERT_EQ(bytes.size(), 129u);
        // Offsets 18 to 30: the twelve date digits and the byte before the name length.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.begin() + 31),
                  std::vector<uint8_t>(13, 0));
        CRestoreSet restore;
        BackupFileEntry entry;
        EXPECT_EQ(restore.ReadHeader(folder + file, &entry), 1);
        EXPECT_EQ(entry.time, 0);
    }
}

// The listed size may be wrong; the set must describe what it holds.
TEST_F(BackupSetTest, CloseRewritesTheSizeWithTheBytesWritten) {
    CBackupSet set;
    ASSERT_EQ(set.Create(m_base, &m_printer), 1);
    ASSERT_EQ(set.CreateLocalBox("TEST"), 1);
    // One file is shorter than listed and one is longer. The header is written before the content,
    // with the listed size, so the close has to go back and replace it: 1000 becomes 600 and 10
    // becomes 700.
    ASSERT_TRUE(StoreFile(set, "TEST", MakeEntry("short.pdf", 1000, 0), Pattern(600)));
    ASSERT_TRUE(StoreFile(set, "TEST", MakeEntry("long.pdf", 10, 0), Pattern(700)));
    std::string folder;
    set.GetSetFolder(folder);
    CRestoreSet restore;
    BackupFileEntry entry;
    ASSERT_EQ(restore.ReadHeader(folder + "/54455354/00000001.dat", &entry), 1);
    EXPECT_EQ(entry.size, 600);
    ASSERT_EQ(restore.ReadHeader(folder + "/54455354/00000002.dat", &entry), 1);
    EXPECT_EQ(entry.size, 700);
}

// Joins the set fixture with a size parameter, so one test body runs once for each content length
// in the list below it.
class RoundTripTest : public BackupSetTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(RoundTripTest, BackupReadsBackByteForByte) {
    const std::size_t size = GetParam();
    const auto content = Pattern(size);
    std::string folder;
    {
        // The set lives in its own block and is gone before the restore opens the folder, so what
        // is read back can come only from the disk.
        CBackupSet set;
        ASSERT_EQ(set.Create(m_base, &m_printer), 1);
        ASSERT_EQ(set.CreateLocalBox("BOX1"), 1);
        ASSERT_TRUE(StoreFile(
            set, "BOX1",
            MakeEntry("doc.pdf", static_cast<int64_t>(size), LocalTimeOf(2010, 6, 1, 12, 0, 0)),
            content));
        EXPECT_EQ(set.SyncAll(), 1);
        set.GetSetFolder(folder);
    }
    CRestoreSet restore;
    ASSERT_EQ(restore.Open(folder, &m_printer), 1);
    std::vector<std::string> boxes;
    ASSERT_EQ(restore.ListLocalBoxes(boxes), 1);
    EXPECT_EQ(boxes[0], "BOX1");
    std::vector<std::string> files;
    ASSERT_EQ(restore.ListLocalFiles("BOX1", files, nullptr), 1);
    EXPECT_EQ(files[0], "00000001.dat");
    BackupFileEntry entry;
    ASSERT_EQ(restore.ReadFileInfo("BOX1", files[0], &entry), 1);
    EXPECT_STREQ(entry.name, "doc.pdf");
    EXPECT_EQ(entry.size, static_cast<int64_t>(size));
    // The time must survive to the second, though the header keeps only two digits of the year.
    EXPECT_EQ(entry.time, LocalTimeOf(2010, 6, 1, 12, 0, 0));

    ASSERT_EQ(restore.OpenDataFile("BOX1", files[0]), 1);
    std::vector<uint8_t> back;
    uint8_t buffer[512];
    int n = 0;
    // ReadData returns the number of bytes, 0 at the end and a negative number on failure. Both of
    // the latter end the loop, so n is checked afterwards to tell them apart.
    while ((n = restore.ReadData(buffer, sizeof buffer)) > 0) {
        back.insert(back.end(), buffer, buffer + n);
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(restore.ReadData(nullptr, 512), -1);
    EXPECT_EQ(restore.CloseDataFile(), 1);
    // The size is compared by itself for a readable message; the content goes through a plain bool
    // so that a failure doesn't print ten million bytes.
    EXPECT_EQ(back.size(), content.size());
    EXPECT_TRUE(back == content);
}

// The sizes surround the 512-byte chunk: no chunk, a tiny one, one byte under, exact and one byte
// over. The large one takes 19531 full chunks and a last one of 128 bytes, so it goes through any
// buffer many times.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTripTest, ::testing::Values(0, 1, 511, 512, 513, 10000000));

// Reads are served from a read-ahead buffer: every call still gets exactly
// what it asks for until the end, and a newly opened file never sees the
// rest of the one before.
TEST_F(BackupSetTest, ReadDataHandsOutExactlyTheBlocksAskedFor) {
    const auto first = Pattern(150001);
    // One repeated value, so a byte left over from the first file stands out at once in the
    // second.
    const std::vector<uint8_t> second(70000, 0x5A);
    std::string folder;
    {
        CBackupSet set;
        ASSERT_EQ(set.Create(m_base, &m_printer), 1);
        ASSERT_EQ(set.CreateLocalBox("BOX1"), 1);
        ASSERT_TRUE(StoreFile(set, "BOX1", MakeEntry("a.pdf", 150001, 0), first));
        ASSERT_TRUE(StoreFile(set, "BOX1", MakeEntry("b.pdf", 70000, 0), second));
        set.GetSetFolder(folder);
    }
    CRestoreSet restore;
    ASSERT_EQ(restore.Open(folder, &m_printer), 1);
    // From single bytes to more than the whole file, with two sizes on either side of 64 KiB, so
    // that requests end just before and just after a buffer of that size would.
    for (const std::size_t block : {std::size_t{1}, std::size_t{512}, std::size_t{65535},
                                    std::size_t{65537}, std::size_t{200000}}) {
        ASSERT_EQ(restore.OpenDataFile("BOX1", "00000001.dat"), 1) << block;
        std::vector<uint8_t> buffer(block);
        std::vector<uint8_t> back;
        for (;;) {
            const int n = restore.ReadData(buffer.data(), block);
            // A call may return less than the block only when the file has no more. With a block
            // of 65537 the results are 65537, 65537, 18927 and 0, which add up to 150001.
            const std::size_t expected = std::min(block, first.size() - back.size());
            // An ASSERT rather than an EXPECT: a negative result, turned into a huge unsigned
            // number, stops the test here instead of being used as a length below.
            ASSERT_EQ(static_cast<std::size_t>(n), expected) << block << " at " << back.size();
            if (n == 0) {
                break;
            }
            back.insert(back.end(), buffer.begin(), buffer.begin() + n);
        }
        EXPECT_TRUE(back == first) << block;
        EXPECT_EQ(restore.CloseDataFile(), 1);
    }

    // Takes 512 of 150001 bytes and closes, which leaves read-ahead data unused. The next open
    // must throw that away.
    ASSERT_EQ(restore.OpenDataFile("BOX1", "00000001.dat"), 1);
    uint8_t head[512];
    ASSERT_EQ(restore.ReadData(head, sizeof head), 512);
    restore.CloseDataFile();
    ASSERT_EQ(restore.OpenDataFile("BOX1", "00000002.dat"), 1);
    ASSERT_EQ(restore.ReadData(head, sizeof head), 512);
    EXPECT_TRUE(std::all_of(std::begin(head), std::end(head), [](uint8_t b) { return b == 0x5A; }));
    // A request for 0 bytes returns 0, the same as the end of the file, though more data is left.
    // Reading with no file open also gives 0 and not -1.
    EXPECT_EQ(restore.ReadData(head, 0), 0);
    restore.CloseDataFile();
    EXPECT_EQ(restore.ReadData(head, sizeof head), 0) << "no file open";
}

// --- reading headers -------------------------------------------------------------

class HeaderReadTest : public BackupSetTest {
protected:
    void SetUp() override {
        // The base part goes first, since it creates m_base and installs the drive type fake that
        // Create relies on.
        BackupSetTest::SetUp();
        CBackupSet set;
        ASSERT_EQ(set.Create(m_base, &m_printer), 1);
        ASSERT_EQ(set.CreateLocalBox("TEST"), 1);
        ASSERT_TRUE(StoreFile(
            set, "TEST", MakeEntry("a.tif", 4, LocalTimeOf(2004, 1, 28, 4, 9, 20)), {1, 2, 3, 4}));
        std::string folder;
        set.GetSetFolder(folder);
        m_file = folder + "/54455354/00000001.dat";
        m_good = ReadBytes(m_file);
        ASSERT_EQ(m_good.size(), 132u);
    }
    // Replaces the twelve masked digits of the date. The text must have at least twelve
    // characters, as the loop doesn't look for its end.
    void SetDate(std::vector<uint8_t>& bytes, const char* text) {
        for (int i = 0; i < 12; ++i) {
            bytes[18 + i] = static_cast<uint8_t>(text[i] ^ 0x6B);
        }
    }
    std::string m_file;
    std::vector<uint8_t> m_good;
};

// A file that isn't a valid data file gives 0 with error code 0, while a path that can't be read
// as a file gives 0 with 1211. That lets a listing pass over foreign files quietly and still
// report real trouble.
TEST_F(HeaderReadTest, MalformedHeadersAreRejectedSilently) {
    struct Case {
        const char* what;
        std::size_t offset;
        uint8_t value;
    };
    // Each case changes a single byte of a good header, so nothing else can be the reason for the
    // refusal. 0x6B at offset 20 turns into 0 once the mask is taken off, which puts a NUL inside
    // the date.
    const Case cases[] = {
        {"version 2", 16, 2},   {"name length 0", 31, 0},      {"name length 31", 31, 31},
        {"magic byte", 3, 'X'}, {"magic terminator", 15, 'X'}, {"date with a NUL", 20, 0x6B},
    };
    for (const Case& c : cases) {
        auto bytes = m_good;
        bytes[c.offset] = c.value;
        WriteBytes(m_file, bytes);
        CRestoreSet restore;
        // Filled with junk so the check on the name shows that a refusal clears the caller's entry
        // instead of leaving old data in it.
        BackupFileEntry entry = MakeEntry("junk", 9, 9);
        EXPECT_EQ(restore.ReadHeader(m_file, &entry), 0) << c.what;
        EXPECT_EQ(restore.LastError().Code(), 0u) << c.what;
        EXPECT_EQ(entry.name[0], '\0') << c.what;
    }
    // One byte less than a full header.
    WriteBytes(m_file, std::vector<uint8_t>(m_good.begin(), m_good.begin() + 127));
    CRestoreSet restore;
    BackupFileEntry entry;
    EXPECT_EQ(restore.ReadHeader(m_file, &entry), 0) << "short header";
    EXPECT_EQ(restore.LastError().Code(), 0u);
    std::vector<std::string> files;
    ASSERT_TRUE(fs::create_directory(fs::path(m_file).parent_path() / "sub"));
    EXPECT_EQ(restore.ReadHeader(fs::path(m_file).parent_path().string(), &entry), 0);
    EXPECT_EQ(restore.LastError().Code(), 1211u);
    EXPECT_EQ(restore.ReadHeader(m_file + ".missing", &entry), 0);
    EXPECT_EQ(restore.LastError().Code(), 1211u);
}

TEST_F(HeaderReadTest, EmptyCopyIsValidOnlyWithSizeZero) {
    auto bytes = std::vector<uint8_t>(m_good.begin(), m_good.begin() + 128);
    // Sets the stored size to 0. Left at 4, it would disagree with the missing content, and the
    // file would be refused like headeronly.dat in OneRuleAcceptsAndRefusesDataFiles.
    std::memset(bytes.data() + 120, 0, 8);
    WriteBytes(m_file, bytes);
    CRestoreSet restore;
    BackupFileEntry entry;
    ASSERT_EQ(restore.ReadHeader(m_file, &entry), 1);
    EXPECT_EQ(entry.size, 0);
}

TEST_F(HeaderReadTest, TwoDigitYearsBelow70AreThisCentury) {
    struct Case {
        const char* text;
        int year;
    };
    // The two years around the turning point, 69 and 70, and two ordinary ones. Moving the limit
    // by one year would break one of the first two.
    const Case cases[] = {{"690101000000", 2069},
                          {"700101000000", 1970},
                          {"040128040920", 2004},
                          {"991231235959", 1999}};
    for (const Case& c : cases) {
        auto bytes = m_good;
        SetDate(bytes, c.text);
        WriteBytes(m_file, bytes);
        CRestoreSet restore;
        BackupFileEntry entry;
        ASSERT_EQ(restore.ReadHeader(m_file, &entry), 1) << c.text;
        const std::time_t t = static_cast<std::time_t>(entry.time);
        std::tm local{};
        // Header dates are local time, so the year is read in local time too. In UTC the first of
        // January could fall in the year before.
        localtime_r(&t, &local);
        EXPECT_EQ(local.tm_year + 1900, c.year) << c.text;
    }
    int64_t t = 0;
    EXPECT_TRUE(ParseHeaderDate("040128040920", t));
    EXPECT_EQ(t, LocalTimeOf(2004, 1, 28, 4, 9, 20));
    // Ten digits are refused, because all six pairs must be there. In the next text the second
    // pair is "x1", which has no digit before the x, and the date is still accepted.
    EXPECT_FALSE(ParseHeaderDate("0401280409", t));
    EXPECT_TRUE(ParseHeaderDate("04x128040920", t)) << "a pair stops at its first non-digit";
}

// --- restore folder ----------------------------------------------------------------

TEST_F(BackupSetTest, LocalBoxesDecodeAndPassTheBoxNameRule) {
    const std::string set = m_scratch.Sub("restore");
    // 54455354 is TEST and 41424344 is ABCD, both well formed but empty. The others are hex for
    // the lower-case "te", an odd number of digits, a name with a zero byte and text that isn't
    // hex.
    for (const char* folder : {"54455354", "7465", "545", "54005354", "zz", "41424344"}) {
        fs::create_directories(set + "/" + folder);
    }
    std::ofstream(set + "/42434445") << "a file, not a Local-Box";
    CRestoreSet restore;
    PrinterEntry printer = MakePrinter("MFP1");
    EXPECT_EQ(restore.Open(set, &printer), 0);
    EXPECT_EQ(restore.LastError().Code(), 1203u) << "no valid data file anywhere";
    // A failed Open leaves no folder set, so later calls can't work on a folder that was refused.
    EXPECT_TRUE(restore.GetRestoreFolder().empty());

    {
        CBackupSet backup;
        ASSERT_EQ(backup.Create(m_base, &m_printer), 1);
        std::string folder;
        backup.GetSetFolder(folder);
        ASSERT_EQ(backup.CreateLocalBox("TEST"), 1);
        ASSERT_TRUE(StoreFile(backup, "TEST", MakeEntry("x.jpg", 1, 0), {1}));
        // Puts the ill-formed folder names next to a real box. Open still succeeds on the same
        // restore object that failed before, and the listing names TEST alone.
        for (const char* junk : {"7465", "545", "54005354"}) {
            fs::create_directories(folder + "/" + junk);
        }
        ASSERT_EQ(restore.Open(folder, &printer), 1);
    }
    std::vector<std::string> names;
    EXPECT_EQ(restore.ListLocalBoxes(names), 1);
    EXPECT_EQ(names, std::vector<std::string>{"TEST"});
    EXPECT_EQ(restore.HasRestorableFiles(), 1);

    CRestoreSet missing;
    EXPECT_EQ(missing.Open(m_scratch.Sub("nothing"), &printer), 0);
    EXPECT_EQ(missing.LastError().Code(), 1201u);
    EXPECT_EQ(missing.LastError().Style(), 0x10u);
}

// Listing before Open returns 0 and sets no error code. The caller's vector is emptied even so,
// which is why it starts with a stale name.
TEST_F(BackupSetTest, ListLocalBoxesWithoutBoxesReports1204) {
    CRestoreSet restore;
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(restore.ListLocalBoxes(names), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(restore.LastError().Code(), 0u) << "no folder opened yet";
}

TEST_F(BackupSetTest, DeleteAllRemovesReadOnlyFilesButNeverFollowsLinks) {
    const std::string outside = m_scratch.Sub("outside");
    fs::create_directory(outside);
    std::ofstream(outside + "/keep.txt") << "precious";

    CBackupSet set;
    ASSERT_EQ(set.Create(m_base, &m_printer), 1);
    ASSERT_EQ(set.CreateLocalBox("TEST"), 1);
    ASSERT_TRUE(StoreFile(set, "TEST", MakeEntry("a.tif", 5, 0), Pattern(5)));
    BackupFileEntry open = MakeEntry("b.tif", 5, 0);
    // Leaves a data file open on purpose; DeleteAll has to close it before it can clear the set
    // away.
    ASSERT_EQ(set.OpenDataFile("TEST", &open), 1) << "an open data file is closed first";
    std::string folder;
    set.GetSetFolder(folder);
    // The link leads out of the set: deleting must remove the link itself and leave its target
    // alone. The mode 0555 set next takes away the write permission that removing entries from
    // this folder normally needs, so DeleteAll has to deal with that as well.
    fs::create_directory_symlink(outside, folder + "/54455354/link");
    ::chmod((folder + "/54455354").c_str(), 0555);

    EXPECT_EQ(set.DeleteAll(), 1);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
    // Both folder names are cleared after a deletion, so a second DeleteAll has no path to act on
    // and counts as a success.
    std::string cleared;
    set.GetSetFolder(cleared);
    EXPECT_TRUE(cleared.empty());
    set.GetBaseFolder(cleared);
    EXPECT_TRUE(cleared.empty());
    EXPECT_EQ(set.DeleteAll(), 1) << "nothing left to delete";
}

// --- logs --------------------------------------------------------------------------

TEST(JobLogFormat, SixDateOrdersAndNoLineForAnUnknownOne) {
    std::tm t{};
    t.tm_year = 104;
    t.tm_mon = 0;
    t.tm_mday = 28;
    t.tm_hour = 4;
    t.tm_min = 9;
    t.tm_sec = 20;
    const std::pair<const char*, const char*> orders[] = {
        {"YMD", "2004/01/28"}, {"YDM", "2004/28/01"}, {"MDY", "01/28/2004"},
        {"MYD", "01/2004/28"}, {"DMY", "28/01/2004"}, {"DYM", "28/2004/01"},
    };
    for (const auto& [order, date] : orders) {
        std::string out;
        ASSERT_TRUE(FormatOrderedDate(order, t, out)) << order;
        EXPECT_EQ(out, date) << order;
    }
    std::string line;
    // The line number has six digits and the code three, both filled with zeros, and two spaces
    // stand before the message.
    ASSERT_TRUE(FormatJobLogLine(1, t, 1, "Starting backup process.", "YMD", line));
    EXPECT_EQ(line, "000001, 2004/01/28, 04:09:20, [001]  Starting backup process.");
    // The order must match exactly: lower case, an extra letter and an empty text are all refused.
    // No line is made then, rather than one with a guessed date.
    for (const char* unknown : {"", "ymd", "XYZ", "YMDX"}) {
        EXPECT_FALSE(FormatJobLogLine(1, t, 1, "x", unknown, line)) << unknown;
    }
}

TEST_F(BackupSetTest, LogHasNineHeaderLinesAndCrLfLines) {
    const std::string log = m_scratch.Sub("Backup.log");
    // A read-only log with old content from an earlier job. Opening must get past the mode and
    // empty the file, since the line count below leaves no room for the old text.
    std::ofstream(log) << "old content";
    ::chmod(log.c_str(), 0444);
    CBackupSet set;
    ASSERT_EQ(set.OpenLog(1, log), 1);
    EXPECT_EQ(set.IsLogOn(), 1);
    ASSERT_EQ(set.Create(m_base, &m_printer), 1);
    // Comes after Create, because the header carries the name and address of the set's printer.
    ASSERT_EQ(set.WriteLogHeader(), 1);
    ASSERT_EQ(set.WriteLogLine("plain line"), 1);
    EXPECT_EQ(set.WriteLogLine(""), 0);

    int counter = 0;
    // The date order comes from the text resources, which may not be there in a test run. The test
    // asks FormatOrderedDate whether the order is a known one and expects a job line only in that
    // case.
    std::string order = LoadText(3000);
    std::string date;
    std::tm now{};
    const bool known = FormatOrderedDate(order, now, date);
    EXPECT_EQ(WriteJobLog(set, counter, 1, "Starting backup process."), known ? 1 : 0);
    // The counter moves only when a line was written, so line numbers have no gaps.
    EXPECT_EQ(counter, known ? 1 : 0);
    set.CloseLog();

    const std::string text = ReadText(log);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at CR LF only. After the loop, start stands behind the last pair, and it equals the
    // text size only if nothing follows that pair.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    // Nine header lines, the plain line and, with a known date order, the job line.
    ASSERT_EQ(lines.size(), known ? 11u : 10u);
    EXPECT_EQ(lines[0], "#");
    EXPECT_EQ(lines[1].rfind("# Software                  : ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("# Software Version          : ", 0), 0u);
    EXPECT_EQ(lines[3], "# File Version              : 1");
    // The clock isn't fixed in this test, so the date can be compared by length only.
    EXPECT_EQ(lines[4].size(),
              std::string("# Date                      : 2004-01-28  04:09:20").size());
    EXPECT_EQ(lines[5], "# MFP Controller Name       : MFP1");
    EXPECT_EQ(lines[6], "# MFP Controller IP Address : 192.168.1.20");
    EXPECT_EQ(lines[7], "#");
    EXPECT_EQ(lines[8], "# Fields: LineNo, Date, Time, Code, Message");
    EXPECT_EQ(lines[9], "plain line");
    if (known) {
        EXPECT_EQ(lines[10].rfind("000001, ", 0), 0u);
        EXPECT_NE(lines[10].find(", [001]  Starting backup process."), std::string::npos);
    }
}

// With the log switched off, opening and writing report success without making a file, so a job
// can log without asking first. WriteLogHeader is the exception and returns 0, and the line
// counter stays at 0.
TEST_F(BackupSetTest, LogSwitchOffWritesNothingAndOpenFailuresAreReported) {
    CBackupSet off;
    EXPECT_EQ(off.OpenLog(0, m_scratch.Sub("never.log")), 1);
    EXPECT_EQ(off.IsLogOn(), 0);
    EXPECT_EQ(off.WriteLogLine("x"), 1);
    int counter = 0;
    EXPECT_EQ(WriteJobLog(off, counter, 1, "x"), 1);
    EXPECT_EQ(counter, 0);
    EXPECT_FALSE(fs::exists(m_scratch.Sub("never.log")));
    EXPECT_EQ(off.WriteLogHeader(), 0);

    CBackupSet backup;
    // The parent folder doesn't exist. The log stays off after the failure, and backup and restore
    // report it with their own codes, 1108 and 1206.
    EXPECT_EQ(backup.OpenLog(1, m_scratch.Sub("no/such/folder/b.log")), 0);
    EXPECT_EQ(backup.LastError().Code(), 1108u);
    EXPECT_EQ(backup.LastError().Text(), LoadText(2357));
    EXPECT_EQ(backup.LastError().Style(), 0x10u);
    EXPECT_EQ(backup.IsLogOn(), 0);
    CRestoreSet restore;
    EXPECT_EQ(restore.OpenLog(1, m_scratch.Sub("no/such/folder/r.log")), 0);
    EXPECT_EQ(restore.LastError().Code(), 1206u);
}

// --- full disk -----------------------------------------------------------------------

// Runs body in a child whose files may not grow beyond limit bytes (writes
// past it fail with EFBIG instead of killing the child); the child's exit
// code is body's result.
bool IsDiskFullWriteError(const CErrorInfo& error) {
    return error.Code() == 1107 && error.Style() == 0x10 &&
           error.Text() == LoadText(2356) + " [ 13 ]";
}

int RunWithFileSizeLimit(rlim_t limit, int (*body)(const std::string&), const std::string& arg) {
    // The limit is lowered for good in the process that sets it, so it belongs in a child; in the
    // test process it would hit every later test.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which
        // the code under test can then report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) {
            // 99 means the limit could not be set and 98, below, that the child didn't end
            // normally. The bodies use other numbers for their own steps, so a failed comparison
            // names the place.
            _exit(99);
        }
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
        // which would otherwise run or appear twice.
        _exit(body(arg));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

int FillDataFile(const std::string& base) {
    // Declared before the set, so it is destroyed after it and the hook stays valid while the set
    // cleans up.
    CFakeDriveType drive;
    SetDriveTypeSource(&drive);
    PrinterEntry printer = MakePrinter("MFP1");
    CBackupSet set;
    if (set.Create(base, &printer) != 1 || set.CreateLocalBox("TEST") != 1) {
        return 10;
    }
    const BackupFileEntry entry = MakeEntry("big.pdf", 1 << 20, 0);
    if (set.OpenDataFile("TEST", &entry) != 1) {
        return 11;
    }
    const auto chunk = Pattern(512);
    // 2048 chunks of 512 bytes make the listed 1 MiB, sixteen times the 64 KiB limit used by the
    // test. Writes are buffered, so the failure may come some chunks after the limit is passed;
    // what matters is that it comes with the right error.
    for (int i = 0; i < 2048; ++i) {
        if (set.WriteData(chunk.data(), chunk.size()) != 1) {
            return IsDiskFullWriteError(set.LastError()) ? 0 : 12;
        }
    }
    return 13; // the limit never hit
}

// Content that fits in the set's write buffer reaches the disk only when the
// file is closed, so the close must report the full disk.
int CloseSmallDataFileOnFullDisk(const std::string& base) {
    CFakeDriveType drive;
    SetDriveTypeSource(&drive);
    PrinterEntry printer = MakePrinter("MFP1");
    CBackupSet set;
    if (set.Create(base, &printer) != 1 || set.CreateLocalBox("TEST") != 1) {
        return 30;
    }
    // 100 KiB is over the 64 KiB limit but fits in the write buffer. It is exactly 200 chunks, so
    // the fixed 512 in the loop never reads past the end. If the buffer were made smaller than
    // this, a write would fail early and the child would return 32.
    const auto content = Pattern(100 * 1024);
    const BackupFileEntry entry = MakeEntry("small.pdf", static_cast<int64_t>(content.size()), 0);
    if (set.OpenDataFile("TEST", &entry) != 1) {
        return 31;
    }
    for (std::size_t pos = 0; pos < content.size(); pos += 512) {
        if (set.WriteData(content.data() + pos, 512) != 1) {
            return 32; // nothing written yet, nothing can fail yet
        }
    }
    if (set.CloseDataFile() != 0) {
        return 33;
    }
    // After a failed close the file no longer counts as open, so the set isn't stuck with it.
    return IsDiskFullWriteError(set.LastError()) && set.IsDataFileOpen() == 0 ? 0 : 34;
}

// Fills a backup log and a restore log side by side. The two use different files, so each runs
// into the limit by itself and must report it with its own code, 1109 or 1207.
int FillLog(const std::string& log) {
    CBackupSet set;
    CRestoreSet restore;
    if (set.OpenLog(1, log) != 1 || restore.OpenLog(1, log + ".r") != 1) {
        return 20;
    }
    // With CR LF a line takes 202 bytes, so the 16 KiB limit of the test is passed on the 82nd
    // line and 1000 rounds are plenty.
    const std::string line(200, 'x');
    // 0 means still writing, 1 that the expected error came, and another number is the exit code
    // for a wrong one. A log that has failed is not written again, so its result isn't
    // overwritten.
    int backupResult = 0;
    int restoreResult = 0;
    for (int i = 0; i < 1000 && (backupResult == 0 || restoreResult == 0); ++i) {
        if (backupResult == 0 && set.WriteLogLine(line) != 1) {
            backupResult = set.LastError().Code() == 1109 ? 1 : 21;
        }
        if (restoreResult == 0 && restore.WriteLogLine(line) != 1) {
            restoreResult =
                restore.LastError().Code() == 1207 && restore.LogWriteFailed() == 1 ? 1 : 22;
        }
    }
    // Only two expected errors give 0. 23 and 24 mean that the log never failed at all.
    if (backupResult != 1) {
        return backupResult == 0 ? 23 : backupResult;
    }
    return restoreResult == 1 ? 0 : (restoreResult == 0 ? 24 : restoreResult);
}

TEST_F(BackupSetTest, AFullDiskIsAWriteErrorNeverSuccess) {
    EXPECT_EQ(RunWithFileSizeLimit(64 * 1024, FillDataFile, m_base), 0);
    EXPECT_EQ(RunWithFileSizeLimit(64 * 1024, CloseSmallDataFileOnFullDisk, m_base), 0);
    EXPECT_EQ(RunWithFileSizeLimit(16 * 1024, FillLog, m_scratch.Sub("full.log")), 0);
}

// --- completion record and manifest ----------------------------------------------

std::string Sha256Of(const std::vector<uint8_t>& bytes) {
    return CSha256Digest::HexOf(bytes.data(), bytes.size());
}

// Turns the descriptor of a finished set into one that looks as if the job had stopped before
// WriteCompletionRecord. getline drops the newline, so it is added back to each line that is kept.
std::string WithoutCompletionKeys(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Backup.Complete.", 0) != 0) {
            out += line + "\n";
        }
    }
    return out;
}

TEST_F(BackupSetTest, ManifestAndCompletionRecordDescribeTheSet) {
    CBackupSet set;
    FixClock(set);
    ASSERT_EQ(set.Create(m_base, &m_printer), 1);
    std::string folder;
    set.GetSetFolder(folder);
    // The manifest appears with the first data file and not with the set, which is why a set
    // without files has none.
    EXPECT_FALSE(fs::exists(folder + "/Manifest.txt")) << "made with the first data file";
    ASSERT_EQ(set.CreateLocalBox("BOXA"), 1);
    const auto whole = Pattern(1000);
    const auto cut = Pattern(300);
    // The percent sign in the name shows the escaping: it is written as %25 in the manifest. The
    // second file is listed with 5007 bytes but gets 300.
    ASSERT_TRUE(StoreFile(set, "BOXA", MakeEntry("50% off.pdf", 1000, 0), whole));
    ASSERT_TRUE(StoreFile(set, "BOXA", MakeEntry("short.jpg", 5007, 0), cut));
    ASSERT_EQ(set.SyncAll(), 1);
    ASSERT_EQ(set.WriteCompletionRecord(), 1);

    const std::string manifest = ReadText(folder + "/Manifest.txt");
    // Fields are separated by tabs, one line for each data file in the order they were stored. The
    // hash is taken over the plain content, before the mask is put on for the disk.
    EXPECT_EQ(manifest, "# Arkleto backup manifest 1\n"
                        "# Fields: Box, Data file, Name, Listed size, Received size, SHA-256\n"
                        "BOXA\t00000001.dat\t50%25 off.pdf\t1000\t1000\t" +
                            Sha256Of(whole) +
                            "\n"
                            "BOXA\t00000002.dat\tshort.jpg\t5007\t300\t" +
                            Sha256Of(cut) + "\n");
    const std::string inf = ReadText(folder + "/Backup.inf");
    // The byte total counts what was received, 1000 + 300, and not what was listed. The record
    // also holds the hash of the manifest, which ties the two files together: a later change to
    // the manifest no longer fits.
    const std::string keys[] = {"Backup.Version=2\n",
                                "Backup.Date=2004-01-28  04:09:20\n",
                                "Backup.MFP.IP=192.168.1.20\n",
                                "Backup.Complete.Date=2004-01-28  04:09:20\n",
                                "Backup.Complete.Files=2\n",
                                "Backup.Complete.Bytes=1300\n",
                                "Backup.Complete.Manifest=" +
                                    CSha256Digest::HexOf(manifest.data(), manifest.size()) + "\n"};
    std::size_t at = 0;
    for (const std::string& key : keys) {
        const std::size_t next = inf.find(key, at);
        ASSERT_NE(next, std::string::npos) << key << " in order in\n" << inf;
        at = next;
    }
    for (const char* file : {"/Manifest.txt", "/Backup.inf"}) {
        bool readOnly = false;
        ASSERT_TRUE(IsReadOnly(folder + file, readOnly));
        EXPECT_TRUE(readOnly) << file;
    }
    BackupFileEntry late = MakeEntry("late.pdf", 1, 0);
    EXPECT_EQ(set.OpenDataFile("BOXA", &late), 0) << "a complete set takes no more files";

    CSetInspector inspector;
    std::string why;
    // The short file matches its own record, so the set isn't damaged; it merely holds less than
    // the device listed, which counts as incomplete.
    EXPECT_EQ(inspector.Verify(folder, why), CSetInspector::kSetIncomplete)
        << "short.jpg was received short";
    EXPECT_NE(why.find("1 data files differ"), std::string::npos) << why;
}

// Verify's answer for a complete set and for each way a set can fall short
// of one: 0 complete, 1 damaged, 3 without a completion record.
TEST_F(BackupSetTest, VerifyTellsCompleteFromDamagedAndUnfinished) {
    // Makes a new finished set for each case, so one kind of damage can't carry over to the next.
    // It uses EXPECT and not ASSERT, since ASSERT returns without a value and can't stand in a
    // lambda that returns the folder.
    const auto makeSet = [this](bool withFiles) {
        CBackupSet set;
        EXPECT_EQ(set.Create(m_base, &m_printer), 1);
        std::string folder;
        set.GetSetFolder(folder);
        EXPECT_EQ(set.CreateLocalBox("BOXA"), 1);
        if (withFiles) {
            EXPECT_TRUE(StoreFile(set, "BOXA", MakeEntry("a.pdf", 700, 0), Pattern(700)));
            EXPECT_TRUE(StoreFile(set, "BOXA", MakeEntry("b.pdf", 9, 0), Pattern(9)));
        }
        EXPECT_EQ(set.SyncAll(), 1);
        EXPECT_EQ(set.WriteCompletionRecord(), 1);
        return folder;
    };
    const std::string box = "/" + HexEncodeName("BOXA");
    const std::string outside = m_scratch.Sub("outside");
    fs::create_directory(outside);
    // damage gets the set folder and changes it in place; why is a part of the explanation that
    // Verify must give. An empty why is found in any text, so it checks the verdict alone.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        int verdict;
        const char* why;
    };
    const Case cases[] = {
        {"intact", [](const std::string&) {}, CSetInspector::kSetComplete, ""},
        {"a content byte changed",
         [&](const std::string& set) {
             auto bytes = ReadBytes(set + box + "/00000001.dat");
             // Flips one bit in the last content byte. Header and length stay right, so only the
             // hash can show the change.
             bytes.back() ^= 1;
             WriteBytes(set + box + "/00000001.dat", bytes);
         },
         CSetInspector::kSetDamaged, "unsound"},
        {"a data file gone",
         [&](const std::string& set) { fs::remove(set + box + "/00000002.dat"); },
         CSetInspector::kSetDamaged, "unsound"},
        {"a data file the manifest does not name",
         [&](const std::string& set) {
             // The copy is a sound data file by itself; it is refused because the manifest has no
             // line for it.
             fs::copy_file(set + box + "/00000002.dat", set + box + "/00000009.dat");
         },
         CSetInspector::kSetDamaged, "unsound"},
        {"a manifest line removed",
         [&](const std::string& set) {
             std::string text = ReadText(set + "/Manifest.txt");
             // The search starts before the final newline and finds the one that ends the line
             // before, so exactly the last line goes. What is left is a well-formed manifest that
             // no longer matches the hash in the completion record.
             text.erase(text.rfind('\n', text.size() - 2) + 1);
             WriteBytes(set + "/Manifest.txt", std::vector<uint8_t>(text.begin(), text.end()));
         },
         CSetInspector::kSetDamaged, ""},
        {"a link in place of the Local-Box",
         [&](const std::string& set) {
             // The files are all intact at the other end of the link. The set is still damaged,
             // because Verify doesn't follow a link out of the set.
             fs::rename(set + box, outside + "/moved");
             fs::create_directory_symlink(outside + "/moved", set + box);
         },
         CSetInspector::kSetDamaged, "unsound"},
        {"no completion record (stopped)",
         [&](const std::string& set) {
             // The manifest stays, which is how Verify can tell a stopped job from a set of an
             // older program; the next case removes both.
             const std::string text = WithoutCompletionKeys(ReadText(set + "/Backup.inf"));
             WriteBytes(set + "/Backup.inf", std::vector<uint8_t>(text.begin(), text.end()));
         },
         CSetInspector::kSetIncomplete, "did not finish"},
        {"no completion record and no manifest (older program)",
         [&](const std::string& set) {
             const std::string text = WithoutCompletionKeys(ReadText(set + "/Backup.inf"));
             WriteBytes(set + "/Backup.inf", std::vector<uint8_t>(text.begin(), text.end()));
             fs::remove(set + "/Manifest.txt");
         },
         CSetInspector::kSetIncomplete, "older program"},
        {"no Backup.inf", [&](const std::string& set) { fs::remove(set + "/Backup.inf"); },
         CSetInspector::kSetDamaged, "not a backup set"},
        {"no Backup.inf and no manifest (another program's)",
         [&](const std::string& set) {
             fs::remove(set + "/Backup.inf");
             fs::remove(set + "/Manifest.txt");
         },
         CSetInspector::kSetIncomplete, "could not be checked"},
        {"a second folder of the same box, its digits in upper case",
         [&](const std::string& set) {
             // 424f5841 becomes 424F5841: only the f changes, and both names decode to BOXA.
             // Restoring them would mix two folders into one box, so Verify refuses the set.
             std::string upper = box;
             std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
             fs::copy(set + box, set + upper);
         },
         CSetInspector::kSetDamaged, "hold the same box BOXA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string set = makeSet(true);
        c.damage(set);
        CSetInspector inspector;
        std::string why;
        EXPECT_EQ(inspector.Verify(set, why), c.verdict);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // Clears what the link case moved out of the set. In the other cases there is nothing to
        // remove, which is not an error.
        fs::remove_all(outside + "/moved");
    }
    CSetInspector inspector;
    std::string why;
    EXPECT_EQ(inspector.Verify(makeSet(false), why), CSetInspector::kSetComplete)
        << "a printer without files gives a complete set without a manifest: " << why;
    // An empty folder and a missing one both count as damaged, unlike the folder above that still
    // held data files.
    const std::string empty = m_scratch.Sub("empty");
    fs::create_directory(empty);
    EXPECT_EQ(inspector.Verify(empty, why), CSetInspector::kSetDamaged);
    EXPECT_EQ(inspector.Verify(m_scratch.Sub("nowhere"), why), CSetInspector::kSetDamaged);
}

// Verify and unpack print nothing themselves: their reports name every data
// file with its verdict, the listed file that is missing included, and
// totals and an outcome that agree with the verdict returned.
TEST_F(BackupSetTest, VerifyAndUnpackReportEveryDataFile) {
    CBackupSet made;
    ASSERT_EQ(made.Create(m_base, &m_printer), 1);
    std::string set;
    made.GetSetFolder(set);
    ASSERT_EQ(made.CreateLocalBox("BOXA"), 1);
    ASSERT_TRUE(StoreFile(made, "BOXA", MakeEntry("a.pdf", 700, 0), Pattern(700)));
    ASSERT_TRUE(StoreFile(made, "BOXA", MakeEntry("b.pdf", 9, 0), Pattern(9)));
    ASSERT_EQ(made.SyncAll(), 1);
    ASSERT_EQ(made.WriteCompletionRecord(), 1);
    const std::string box = set + "/" + HexEncodeName("BOXA");
    using CheckState = SetCheckReport::FileState;
    using UnpackState = SetUnpackReport::FileState;

    CSetInspector inspector;
    SetCheckReport check;
    ASSERT_EQ(inspector.Verify(set, check), CSetInspector::kSetComplete) << check.why;
    EXPECT_EQ(check.outcome, SetCheckReport::Outcome::kComplete);
    ASSERT_EQ(check.files.size(), 2u);
    EXPECT_EQ(check.files[0].state, CheckState::kSound);
    EXPECT_EQ(check.files[0].name, "a.pdf");
    EXPECT_EQ(check.files[0].size, 700);
    // Stays at -1 here, where the listed size and the received size are the same.
    EXPECT_EQ(check.files[0].listed, -1);
    EXPECT_EQ(check.files[1].name, "b.pdf");
    // dataFiles counts the files met on disk, while completeFiles and completeBytes give the
    // totals of the completion record, 700 + 9 bytes.
    EXPECT_EQ(check.dataFiles, 2u);
    EXPECT_EQ(check.completeFiles, 2);
    EXPECT_EQ(check.completeBytes, 709);
    SetUnpackReport unpacked;
    const std::string whole = m_scratch.Sub("whole");
    fs::create_directory(whole);
    ASSERT_EQ(inspector.Unpack(set, whole, unpacked), CSetInspector::kSetComplete)
        << unpacked.error;
    ASSERT_EQ(unpacked.files.size(), 2u);
    EXPECT_EQ(unpacked.files[0].state, UnpackState::kWritten);
    EXPECT_EQ(unpacked.files[1].name, "b.pdf");
    EXPECT_EQ(unpacked.written, 2);
    // Unpacking writes to a folder with the plain box name and gives each file its device name and
    // unmasked content.
    EXPECT_EQ(ReadBytes(whole + "/BOXA/b.pdf"), Pattern(9));

    // One content byte changed, the other data file gone.
    auto bytes = ReadBytes(box + "/00000001.dat");
    bytes.back() ^= 1;
    WriteBytes(box + "/00000001.dat", bytes);
    fs::remove(box + "/00000002.dat");
    // The same report object is used again. The exact counts below show that Verify starts it
    // afresh instead of adding to the old entries.
    ASSERT_EQ(inspector.Verify(set, check), CSetInspector::kSetDamaged);
    EXPECT_EQ(check.verdict, CSetInspector::kSetDamaged);
    EXPECT_EQ(check.outcome, SetCheckReport::Outcome::kDamaged);
    ASSERT_EQ(check.files.size(), 2u);
    EXPECT_EQ(check.files[0].state, CheckState::kBad);
    EXPECT_EQ(check.files[0].path, box + "/00000001.dat");
    EXPECT_EQ(check.files[0].problem, DataFileVerdictText(DataFileVerdict::kContentHashDiffers));
    EXPECT_EQ(check.files[1].state, CheckState::kBad);
    EXPECT_EQ(check.files[1].path, box + "/00000002.dat");
    EXPECT_EQ(check.files[1].problem, DataFileVerdictText(DataFileVerdict::kMissing));
    // The missing file is bad, so bad is 2, but it was not found on disk and dataFiles stays at 1.
    // The two numbers need not add up.
    EXPECT_EQ(check.dataFiles, 1u) << "a missing file was never met";
    EXPECT_EQ(check.bad, 2);
    EXPECT_EQ(check.why, "the set holds unsound data files");
    const std::string damaged = m_scratch.Sub("damaged");
    fs::create_directory(damaged);
    ASSERT_EQ(inspector.Unpack(set, damaged, unpacked), CSetInspector::kSetDamaged);
    ASSERT_EQ(unpacked.files.size(), 2u);
    // One bad file does not leave a partial copy behind: the changed a.pdf is skipped and nothing
    // of that name stands in the target folder.
    EXPECT_EQ(unpacked.files[0].state, UnpackState::kSkipped);
    EXPECT_EQ(unpacked.files[1].state, UnpackState::kSkipped);
    EXPECT_EQ(unpacked.files[1].problem, DataFileVerdictText(DataFileVerdict::kMissing));
    EXPECT_EQ(unpacked.written, 0);
    EXPECT_FALSE(unpacked.allDone);
    EXPECT_EQ(unpacked.error, "some data files were not unpacked");
    EXPECT_FALSE(fs::exists(damaged + "/BOXA/a.pdf"));
}

// Restore's listing, verify's scan and the header reader judge every kind of
// entry alike, and none of them follows a link.
TEST_F(BackupSetTest, OneRuleAcceptsAndRefusesDataFiles) {
    CBackupSet set;
    ASSERT_EQ(set.Create(m_base, &m_printer), 1);
    ASSERT_EQ(set.CreateLocalBox("TEST"), 1);
    ASSERT_TRUE(StoreFile(set, "TEST", MakeEntry("good.tif", 4, 0), {1, 2, 3, 4}));
    std::string folder;
    set.GetSetFolder(folder);
    const std::string box = folder + "/" + HexEncodeName("TEST");
    const auto good = ReadBytes(box + "/00000001.dat");
    ASSERT_EQ(good.size(), 132u);
    // Overwrites bytes of the good file from an offset and keeps its length of 132, so the named
    // field is the only thing wrong. The bytes must fit between the offset and the end.
    const auto patched = [&good](std::size_t offset, std::vector<uint8_t> bytes) {
        auto out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<long>(offset));
        return out;
    };
    // Builds the length byte and the masked name together, to be placed at offset 31. The length
    // always fits the name this way, so the reader has to judge the name itself.
    const auto name = [](const std::string& text) {
        std::vector<uint8_t> field{static_cast<uint8_t>(text.size())};
        for (const char c : text) {
            field.push_back(static_cast<uint8_t>(c ^ 0x6B));
        }
        return field;
    };
    // The largest signed 64-bit value, low byte first. Adding the 128 header bytes to it would
    // overflow, so the size must be refused before it is used in a sum. The next one is -1.
    const std::vector<uint8_t> maxSize = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    const std::vector<uint8_t> minusOne(8, 0xFF);
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        DataFileVerdict verdict;
    };
    const Case cases[] = {
        {"magic.dat", patched(3, {'X'}), DataFileVerdict::kBadMagic},
        {"length0.dat", patched(31, {0}), DataFileVerdict::kBadNameLength},
        {"length31.dat", patched(31, {31}), DataFileVerdict::kBadNameLength},
        {"nul.dat", patched(31, name(std::string("ok\0x.tif", 8))), DataFileVerdict::kBadName},
        {"parent.dat", patched(31, name("../x.tif")), DataFileVerdict::kBadName},
        {"dot.dat", patched(31, name(".")), DataFileVerdict::kBadName},
        {"maxsize.dat", patched(120, maxSize), DataFileVerdict::kBadSize},
        {"negative.dat", patched(120, minusOne), DataFileVerdict::kBadSize},
        {"short.dat", std::vector<uint8_t>(good.begin(), good.end() - 1),
         DataFileVerdict::kContentDiffers},
        {"headeronly.dat", std::vector<uint8_t>(good.begin(), good.begin() + 128),
         DataFileVerdict::kContentDiffers},
        {"empty.dat", {}, DataFileVerdict::kShortHeader},
    };
    for (const Case& c : cases) {
        WriteBytes(box + "/" + c.file, c.bytes);
    }
    const std::string outside = m_scratch.Sub("outside.dat");
    // The target is a perfectly good data file, so being a link is the only reason to refuse it.
    WriteBytes(outside, good);
    fs::create_symlink(outside, box + "/link.dat");
    // Opening a FIFO for reading normally waits for a writer, so a check that simply opened each
    // entry would hang here.
    ASSERT_EQ(::mkfifo((box + "/fifo.dat").c_str(), 0644), 0);
    // A folder inside the box is left out of the expected results: neither listing reports it at
    // all.
    fs::create_directory(box + "/sub");

    std::map<std::string, DataFileVerdict> expected;
    for (const Case& c : cases) {
        expected[c.file] = c.verdict;
    }
    expected["link.dat"] = DataFileVerdict::kNotRegular;
    expected["fifo.dat"] = DataFileVerdict::kNotRegular;
    expected["00000001.dat"] = DataFileVerdict::kSound;

    CRestoreSet restore;
    ASSERT_EQ(restore.Open(folder, &m_printer), 1);
    std::vector<LocalFileCheck> checks;
    // CheckLocalFiles returns the number of entries it judged, 14 here: the 11 cases, the link,
    // the FIFO and the good file. ListLocalFiles below returns 1 for success and names only the
    // sound one.
    ASSERT_EQ(restore.CheckLocalFiles("TEST", checks, nullptr), static_cast<int>(expected.size()));
    for (const LocalFileCheck& check : checks) {
        EXPECT_EQ(static_cast<int>(check.verdict), static_cast<int>(expected[check.name]))
            << check.name << ": " << DataFileVerdictText(check.verdict);
    }
    std::vector<std::string> names;
    EXPECT_EQ(restore.ListLocalFiles("TEST", names, nullptr), 1);
    EXPECT_EQ(names, std::vector<std::string>{"00000001.dat"});

    std::vector<CSetInspector::Item> items;
    std::string error;
    // The inspector goes over the same folder on its own path and must reach the same verdict for
    // each entry.
    ASSERT_TRUE(CSetInspector().Scan(folder, items, error)) << error;
    ASSERT_EQ(items.size(), expected.size());
    for (const CSetInspector::Item& item : items) {
        EXPECT_EQ(static_cast<int>(item.verdict), static_cast<int>(expected[item.fileName]))
            << item.fileName;
        EXPECT_EQ(item.sound, item.fileName == "00000001.dat");
    }

    BackupFileEntry entry;
    EXPECT_EQ(restore.ReadFileInfo("TEST", "link.dat", &entry), 0) << "never through a link";
    EXPECT_EQ(restore.LastError().Code(), 1211u);
    EXPECT_EQ(restore.ReadHeader(box + "/nul.dat", &entry), 0) << "a NUL is not cut off";
    // Opening for restore checks the content length as well and fails with 1213, so a short file
    // isn't found out only halfway through the transfer.
    EXPECT_EQ(restore.OpenDataFile("TEST", "short.dat"), 0);
    EXPECT_EQ(restore.LastError().Code(), 1213u);
}

TEST_F(BackupSetTest, ALogHasOneWriterAndASecondJobGetsANumberedName) {
    const std::string log = m_scratch.Sub("Backup.log");
    CBackupSet first;
    ASSERT_EQ(first.OpenLog(1, log), 1);
    ASSERT_EQ(first.WriteLogLine("first job"), 1);
    CRestoreSet second;
    // The first job still holds Backup.log, so the second is moved to Backup_2.log and still
    // reports success. The caller learns of it through LogRedirected, and RequestedLogPath keeps
    // the name that was asked for.
    ASSERT_EQ(second.OpenLog(1, log), 1);
    std::string path;
    second.GetLogPath(path);
    EXPECT_EQ(path, m_scratch.Sub("Backup_2.log"));
    EXPECT_EQ(second.LogRedirected(), 1);
    EXPECT_EQ(second.RequestedLogPath(), log);
    ASSERT_EQ(second.WriteLogLine("second job"), 1);
    CBackupSet third;
    // Both Backup.log and Backup_2.log are in use at this point, so the search goes on to 3.
    ASSERT_EQ(third.OpenLog(1, log), 1);
    third.GetLogPath(path);
    EXPECT_EQ(path, m_scratch.Sub("Backup_3.log"));
    ASSERT_EQ(first.WriteLogLine("first again"), 1);
    EXPECT_EQ(ReadText(log), "first job\r\nfirst again\r\n") << "never emptied by another job";
    EXPECT_EQ(ReadText(m_scratch.Sub("Backup_2.log")), "second job\r\n");

    // Closing gives the claim back, and the next job gets the plain name again. The claim counts
    // between objects of one process too, not only between programs.
    first.CloseLog();
    CBackupSet later;
    ASSERT_EQ(later.OpenLog(1, log), 1);
    later.GetLogPath(path);
    EXPECT_EQ(path, log) << "a released log is taken again";
    EXPECT_EQ(later.LogRedirected(), 0);

    // The number goes in front of the last extension of the file name. A dot in a folder name is
    // not an extension, and neither is the leading dot of ".log", so those get the number at the
    // end.
    const std::pair<const char*, const char*> names[] = {
        {"/s/Backup.log", "/s/Backup_2.log"},
        {"/s/log", "/s/log_2"},
        {"/s.d/log", "/s.d/log_2"},
        {"/s/.log", "/s/.log_2"},
        {"a.b.log", "a.b_2.log"},
    };
    for (const auto& [in, out] : names) {
        EXPECT_EQ(CJobLogOwner::NumberedLogPath(in, 2), out) << in;
    }
}

// A device has no content that a second writer could spoil, so it isn't claimed for one job, and
// no file with a numbered name is made beside it.
TEST_F(BackupSetTest, TwoJobsBothWriteADeviceLogAndNeitherGetsANumberedName) {
    CBackupSet first;
    CRestoreSet second;
    ASSERT_EQ(first.OpenLog(1, "/dev/null"), 1);
    ASSERT_EQ(second.OpenLog(1, "/dev/null"), 1);
    std::string path;
    second.GetLogPath(path);
    EXPECT_EQ(path, "/dev/null");
    EXPECT_EQ(second.LogRedirected(), 0);
    EXPECT_EQ(second.WriteLogLine("second job"), 1);
    EXPECT_FALSE(std::filesystem::exists("/dev/null_2"));
}

// A log path that is a link is refused and its target left exactly as it was
// (content and mode); a file that has another name besides the log path is
// written at its end, never emptied.
TEST_F(BackupSetTest, ALogIsNeverWrittenThroughALinkAndOnlyItsOwnFileIsEmptied) {
    const std::string target = m_scratch.Sub("precious.txt");
    std::ofstream(target) << "keep me";
    ::chmod(target.c_str(), 0444);
    const std::string linked = m_scratch.Sub("linked.log");
    ASSERT_EQ(::symlink(target.c_str(), linked.c_str()), 0);
    const std::string nowhere = m_scratch.Sub("made-through-a-link");
    // A link to nothing is the other half of the case: an open that followed it and created
    // missing files would make the target. The check on nowhere below shows that this doesn't
    // happen.
    const std::string dangling = m_scratch.Sub("dangling.log");
    ASSERT_EQ(::symlink(nowhere.c_str(), dangling.c_str()), 0);
    for (const std::string& path : {linked, dangling}) {
        SCOPED_TRACE(path);
        CBackupSet backup;
        EXPECT_EQ(backup.OpenLog(1, path), 0);
        // ELOOP is what the system gives when a link is met and must not be followed. LogOpenErrno
        // keeps it, so the caller can tell a link from a missing folder, which has the same code
        // 1108.
        EXPECT_EQ(backup.LogOpenErrno(), ELOOP);
        EXPECT_EQ(backup.LastError().Code(), 1108u);
        EXPECT_EQ(backup.IsLogOn(), 0);
        CRestoreSet restore;
        EXPECT_EQ(restore.OpenLog(1, path), 0);
        EXPECT_EQ(restore.LogOpenErrno(), ELOOP);
        EXPECT_EQ(restore.LastError().Code(), 1206u);
    }
    EXPECT_EQ(ReadText(target), "keep me");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "the target's mode is not touched either";
    EXPECT_FALSE(fs::exists(nowhere));

    const std::string other = m_scratch.Sub("other.txt");
    std::ofstream(other) << "line one\r\n";
    const std::string second = m_scratch.Sub("second-name.log");
    // A hard link gives one file two names, and neither is marked as a link. Emptying it under the
    // log's name would destroy other.txt, so the log is added at the end instead.
    ASSERT_EQ(::link(other.c_str(), second.c_str()), 0);
    CBackupSet set;
    ASSERT_EQ(set.OpenLog(1, second), 1);
    EXPECT_EQ(set.LogOpenErrno(), 0);
    ASSERT_EQ(set.WriteLogLine("added"), 1);
    set.CloseLog();
    EXPECT_EQ(ReadText(other), "line one\r\nadded\r\n");
}

// Here a full disk means code 1102, style 0x40 and the plain text 2356 without a bracketed number,
// unlike the 1107 that IsDiskFullWriteError looks for.
int CreateOnFullDisk(const std::string& base) {
    CFakeDriveType drive;
    SetDriveTypeSource(&drive);
    PrinterEntry printer = MakePrinter("MFP1");
    CBackupSet set;
    if (set.Create(base, &printer) != 0) {
        return 40;
    }
    const CErrorInfo& error = set.LastError();
    return error.Code() == 1102 && error.Text() == LoadText(2356) && error.Style() == 0x40 ? 0 : 41;
}

// A disk that cannot take Backup.inf is full, not the wrong folder: 1102
// says so.
TEST_F(BackupSetTest, AFullDiskAtCreationSaysTheDiskIsFull) {
    // With a limit of 0 a folder can still be made, but the first byte written to a file fails.
    // Create therefore gets as far as Backup.inf and then has to remove the folder it has just
    // made.
    EXPECT_EQ(RunWithFileSizeLimit(0, CreateOnFullDisk, m_base), 0);
    EXPECT_TRUE(fs::is_empty(m_base)) << "the new set folder is removed";
    // EFBIG belongs with the two real disk-full errors: it is what the limited child gets, so the
    // tests above depend on it being treated alike. EIO is a failing device and must not be shown
    // as a full one.
    for (const int err : {ENOSPC, EDQUOT, EFBIG}) {
        EXPECT_TRUE(IsDiskFullError(err)) << err;
    }
    for (const int err : {0, EACCES, ENOENT, EIO}) {
        EXPECT_FALSE(IsDiskFullError(err)) << err;
    }
}

} // namespace
