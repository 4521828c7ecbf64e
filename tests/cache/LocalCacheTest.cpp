/*
 * Exercises CLocalCache against real files in a scratch folder: copies live under the cache folder
 * in ARKLETO, then account, printer and box folders, while temporary files live in a second tree
 * below TMPDIR. The fixture points both trees, the drive type and the free space at fakes, so a
 * test plants files, makes one or more clean-up or path calls and looks at what is left on disk.
 * Calls answer 1 for success and 0 for refusal. Age runs from a file's status time, which a test
 * can't set, so tests about age move the cache's clock instead of the files' stamps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../backup/SetTestSupport.h"
#include "cache/LocalCache.h"
#include "cache/TempFileSection.h"
#include "config/AppSettings.h"
#include "config/ProfileIO.h"
#include "ftp/BoxFileEntry.h"
#include "util/Names.h"
#include "util/Paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kMiB = 1 << 20;

std::string Hex(const std::string& name) {
    return HexEncodeName(name);
}

// When the file's status last changed (it was written or stamped).
int64_t StatusTime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Stamping a file changes its modification time but moves this one to the present, so a file
    // put with an age of 30 days still has a status time of now. Read it after the last write or
    // stamp.
    return static_cast<int64_t>(st.st_ctime);
}

// Returns once the clock has passed the second t.
void WaitForSecondAfter(int64_t t) {
    // Compares whole seconds, so the loop ends with the clock at t + 1 or later and a file written
    // next gets a later status time than one written at t.
    while (static_cast<int64_t>(std::time(nullptr)) <= t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Takes the name from GetAccountName rather than a constant, so that the expected paths hold for
// whichever account runs the tests.
std::string UserHex() {
    std::string account;
    EXPECT_TRUE(GetAccountName(account));
    return Hex(account);
}

// Gives each test a cache set to printer MFP1 and box TEST in a folder of its own. The drive and
// space sources and TMPDIR are shared by the whole process, so SetUp replaces them and TearDown
// has to put them back.
class LocalCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty scratch path, Sub("cache") would give "/cache" and the tests would work at
        // the top of the file system; a fatal failure here keeps the test body from running.
        ASSERT_FALSE(m_scratch.Path().empty());
        // Both fakes must be in place before SetFolder below, which refuses a folder whose drive
        // is not fixed and fits the size limit to the disk. The folder must exist by then too.
        SetDriveTypeSource(&m_drive);
        SetFreeSpaceSource(&m_space);
        m_folder = m_scratch.Sub("cache");
        m_temp = m_scratch.Sub("tmp");
        fs::create_directories(m_folder);
        fs::create_directories(m_temp);
        const char* old = std::getenv("TMPDIR");
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        // The flag tells an unset variable from an empty one, so that TearDown can restore either.
        m_oldTmp = old != nullptr ? old : "";
        m_hadTmp = old != nullptr;
        ::setenv("TMPDIR", m_temp.c_str(), 1);
        ASSERT_EQ(m_cache.SetFolder(m_folder), 1);
        m_cache.SetCurrent("MFP1", "TEST");
        m_root = m_folder + "/ARKLETO";
        // 4d465031 is "MFP1" and 54455354 is "TEST", two hexadecimal digits for each character.
        // Nothing has created this folder yet; tests rely on that when they check which calls make
        // it.
        m_box = m_root + "/" + UserHex() + "/4d465031/54455354";
    }
    void TearDown() override {
        // The sources are pointers to members of this fixture, which is destroyed after each test,
        // so they are withdrawn while the fakes still exist.
        SetDriveTypeSource(nullptr);
        SetFreeSpaceSource(nullptr);
        if (m_hadTmp) {
            ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

    // A (sparse) file of size bytes last modified ageSeconds ago.
    std::string Put(const std::string& path, int64_t size, int64_t ageSeconds) {
        fs::create_directories(fs::path(path).parent_path());
        MakeSizedFile(path, size);
        // Stamped after the file gets its size, since a later write would set the modification
        // time back to now. Only that time is aged; for the clean-ups the file is brand new.
        SetModificationTime(path, static_cast<int64_t>(std::time(nullptr)) - ageSeconds);
        return path;
    }

    // The clean-ups read this clock; ages run from when a file was written.
    void ClockAt(int64_t t) {
        // The time is captured by value, so the clock stands still at t until the next ClockAt.
        // Without a call the cache runs on its own clock.
        m_cache.SetClock([t] { return t; });
    }

    // The account's temporary root: the private folder, then ARKLETMP.
    std::string TempRoot() const {
        return m_temp + "/arkleto-" + std::to_string(::geteuid()) + "/ARKLETMP";
    }

    // Declared first and therefore destroyed last: the cache and the fakes are gone before the
    // folder is deleted.
    CScratchFolder m_scratch;
    CFakeDriveType m_drive;
    CFakeSpace m_space;
    CLocalCache m_cache;
    std::string m_folder;
    std::string m_temp;
    std::string m_root;
    std::string m_box;
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

TEST(LocalCacheRange, MaxSizeRangeFollowsTheDiskSize) {
    CFakeSpace space;
    // There is no fixture here, so the test installs its local fake itself and must withdraw it
    // before returning. The checks in between are EXPECTs, which don't return early, so the last
    // line is reached.
    SetFreeSpaceSource(&space);
    struct Case {
        uint64_t diskBytes;
        int high;
    };
    // The upper bound is the disk size in MiB rounded down to a hundred and held between 100 and
    // 800: 40 GiB is 40960 and gives 800, 650 gives 600, 799 gives 700, and 90 rounds to 0 and is
    // raised to 100.
    const Case cases[] = {
        {40ull << 30, 800},
        {650ull << 20, 600},
        {90ull << 20, 100},
        {799ull << 20, 700},
    };
    for (const Case& c : cases) {
        space.totalBytes = c.diskBytes;
        int low = 0;
        int high = 0;
        EXPECT_EQ(CLocalCache::GetMaxSizeRange("/", low, high), 1);
        EXPECT_EQ(low, 100);
        EXPECT_EQ(high, c.high) << c.diskBytes;
    }
    space.ok = false;
    int low = 0;
    int high = 0;
    CLocalCache::GetMaxSizeRange("/", low, high);
    EXPECT_EQ(high, 100) << "an unreadable disk counts as 0";
    SetFreeSpaceSource(nullptr);
}

TEST_F(LocalCacheTest, FoldersAreHexEncodedPerUserDeviceBoxAndFile) {
    EXPECT_EQ(Hex("alice"), "616c696365");
    std::string path;
    ASSERT_EQ(m_cache.GetCachedPath(path, "a.tif", 0), 1);
    EXPECT_EQ(path, m_box + "/612e746966");
    // With 0 as the last argument the call just names the place; with 1 it also makes the box
    // folder. Looking up a path must not leave empty folders behind.
    EXPECT_FALSE(fs::exists(m_box));
    ASSERT_EQ(m_cache.GetCachedPath(path, "a.tif", 1), 1);
    EXPECT_TRUE(fs::is_directory(m_box));

    std::string folder;
    EXPECT_EQ(m_cache.GetBoxFolder(folder, "MFP1", "test"), 0) << "lower case box name";
    // Hexadecimal would hide the slash (a/b becomes 612f62), yet the name is refused, as is an
    // empty one, which would otherwise name the parent folder.
    EXPECT_EQ(m_cache.GetDeviceFolder(folder, "a/b"), 0);
    EXPECT_EQ(m_cache.GetDeviceFolder(folder, ""), 0);
    ASSERT_EQ(m_cache.GetTempBoxFolder(folder, 1), 1);
    EXPECT_EQ(folder, TempRoot() + "/4d465031/54455354");
    EXPECT_TRUE(fs::is_directory(folder));
    for (const std::string& own : {TempRoot(), fs::path(TempRoot()).parent_path().string()}) {
        struct stat st {};
        // lstat describes the entry itself, so a link standing in for the folder would not pass on
        // the owner and mode of its target.
        ASSERT_EQ(::lstat(own.c_str(), &st), 0) << own;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << own;
        EXPECT_EQ(st.st_uid, ::geteuid()) << own;
    }
}

// A name with a byte below 0x10 has a hexadecimal form another name can
// share ("A\x01" "B" and "\x04\x11" "B" both give 41142): such a box, printer or
// file gets no folder or copy in either tree, and nothing is created.
TEST_F(LocalCacheTest, NamesWhoseFolderCouldBeAnotherNamesGetNone) {
    // The literal is split because "\x01B" would be read as the single byte 0x1B. The byte 0x01 is
    // written as one digit, which is why this name and the next share a hexadecimal form.
    const std::string box("A\x01"
                          "B",
                          3);
    const std::string other("\x04\x11"
                            "B",
                            3);
    ASSERT_EQ(Hex(box), Hex(other));
    struct Current {
        const char* what;
        std::string device;
        std::string box;
        std::string file;
    };
    const Current cases[] = {
        {"box", "MFP1", box, "a.tif"},
        {"printer", std::string("MFP\x02", 4), "TEST", "a.tif"},
        {"file", "MFP1", "TEST", std::string("a\x0f.tif", 6)},
    };
    for (const Current& c : cases) {
        SCOPED_TRACE(c.what);
        CLocalCache cache;
        ASSERT_EQ(cache.CopyFrom(m_cache), 1);
        // None of the low bytes is zero, so c_str() hands over the whole name.
        cache.SetCurrent(c.device.c_str(), c.box.c_str());
        std::string path;
        EXPECT_EQ(cache.CanName(c.file), 0);
        EXPECT_EQ(cache.GetCachedPath(path, c.file, 1), 0);
        EXPECT_EQ(cache.IsCached(c.file, 10, 1000, 1), 0);
        EXPECT_EQ(cache.GetTempPath(path, c.file.c_str(), 1), 0);
        // When just the file name is bad, the printer and box still have proper folders, so a
        // nameless temporary file or a box folder may be given. These refusals are expected only
        // when the printer or the box is the bad name.
        if (c.file == "a.tif") {
            EXPECT_EQ(cache.GetTempPath(path, nullptr, 1), 0);
            EXPECT_EQ(cache.GetTempBoxFolder(path, 1), 0);
            EXPECT_EQ(cache.GetBoxFolder(path, c.device, c.box), 0);
        }
    }
    EXPECT_FALSE(fs::exists(m_root + "/" + UserHex() + "/4d465031/" + Hex(box)));
    EXPECT_FALSE(fs::exists(m_root + "/" + UserHex() + "/" + Hex(std::string("MFP\x02", 4))));
    EXPECT_FALSE(fs::exists(m_box + "/" + Hex(std::string("a\x0f.tif", 6))));
    EXPECT_FALSE(fs::exists(TempRoot() + "/4d465031/" + Hex(box)));
}

TEST_F(LocalCacheTest, CurrencyNeedsSizeTimeAndAShortName) {
    std::string path;
    ASSERT_EQ(m_cache.GetCachedPath(path, "a.tif", 1), 1);
    MakeSizedFile(path, 1234);
    SetModificationTime(path, 1000000);
    BoxFileEntry entry;
    std::strcpy(entry.name, "a.tif");
    entry.size = 1234;
    entry.time = 1000000;
    EXPECT_EQ(m_cache.IsCached(entry, 1), 1);
    // One second of difference is enough to make the copy stale. The check without deletion has to
    // come first, because the second one removes the file.
    entry.time = 1000001;
    EXPECT_EQ(m_cache.IsCached(entry, 0), 0);
    EXPECT_TRUE(fs::exists(path)) << "kept without delete stale";
    EXPECT_EQ(m_cache.IsCached(entry, 1), 0);
    EXPECT_FALSE(fs::exists(path)) << "a stale copy goes";

    // The copy's size and time match exactly, so the 31-character name alone makes it count as not
    // cached, although GetCachedPath still gives it a path.
    const std::string longName(31, 'x');
    ASSERT_EQ(m_cache.GetCachedPath(path, longName, 1), 1);
    MakeSizedFile(path, 5);
    SetModificationTime(path, 7);
    EXPECT_EQ(m_cache.IsCached(longName, 5, 7, 0), 0);
}

TEST_F(LocalCacheTest, RenameKeepsTheTimeAndDeleteToleratesMissingCopies) {
    std::string oldPath;
    std::string newPath;
    ASSERT_EQ(m_cache.GetCachedPath(oldPath, "a.tif", 1), 1);
    m_cache.GetCachedPath(newPath, "b.tif", 0);
    MakeSizedFile(oldPath, 10);
    SetModificationTime(oldPath, 123456);
    EXPECT_EQ(m_cache.RenameCached("a.tif", "b.tif"), 1);
    EXPECT_FALSE(fs::exists(oldPath));
    EXPECT_EQ(m_cache.IsCached("b.tif", 10, 123456, 0), 1);
    // A missing copy is no failure: renaming or deleting one that isn't there answers 1, so
    // callers needn't check first.
    EXPECT_EQ(m_cache.RenameCached("gone.tif", "c.tif"), 1);
    EXPECT_EQ(m_cache.DeleteCached("b.tif"), 1);
    EXPECT_FALSE(fs::exists(newPath));
    EXPECT_EQ(m_cache.DeleteCached("b.tif"), 1);
}

TEST_F(LocalCacheTest, PurgeBoxKeepsOnlyListedNames) {
    Put(m_box + "/" + Hex("a.tif"), 1, 0);
    Put(m_box + "/" + Hex("b.tif"), 1, 0);
    Put(m_box + "/zz", 1, 0);
    Put(m_box + "/" + Hex("A.tif"), 1, 0);
    EXPECT_EQ(m_cache.PurgeBox({"a.tif"}), 1);
    EXPECT_TRUE(fs::exists(m_box + "/" + Hex("a.tif")));
    EXPECT_FALSE(fs::exists(m_box + "/" + Hex("b.tif")));
    EXPECT_FALSE(fs::exists(m_box + "/zz")) << "a name that does not decode";
    EXPECT_FALSE(fs::exists(m_box + "/" + Hex("A.tif"))) << "exact comparison";
    // An empty list means that the box is empty, not that its contents are unknown, so a caller
    // must not pass one after a listing failed. The box folder itself stays.
    EXPECT_EQ(m_cache.PurgeBox({}), 1);
    EXPECT_TRUE(fs::is_empty(m_box)) << "an empty list deletes every copy";
}

TEST_F(LocalCacheTest, ClearOtherBoxesNeedsABoxAndKeepsOnlyIt) {
    const std::string device = fs::path(m_box).parent_path().string();
    Put(m_box + "/" + Hex("a.tif"), 1, 0);
    // TESTU's folder name, 5445535455, begins with all of TEST's 54455354, so names must be
    // compared whole, not by prefix.
    Put(device + "/" + Hex("TESTU") + "/" + Hex("b.tif"), 1, 0);
    Put(device + "/" + Hex("OTHER") + "/" + Hex("c.tif"), 1, 0);
    Put(m_root + "/" + Hex("bob") + "/x/y", 1, 0);

    CLocalCache noBox;
    noBox.CopyFrom(m_cache);
    // Without a current box there is nothing to tell the copies to keep from the rest, so the call
    // refuses and deletes nothing.
    noBox.SetCurrent("MFP1", nullptr);
    EXPECT_EQ(noBox.ClearOtherBoxes(), 0);
    EXPECT_TRUE(fs::exists(device + "/" + Hex("OTHER")));

    EXPECT_EQ(m_cache.ClearOtherBoxes(), 1);
    EXPECT_TRUE(fs::exists(m_box + "/" + Hex("a.tif")));
    EXPECT_FALSE(fs::exists(device + "/" + Hex("TESTU"))) << "a name that merely starts alike";
    EXPECT_FALSE(fs::exists(device + "/" + Hex("OTHER")));
    // The clearing reaches beyond the current printer and account: another account's folder goes
    // as well, whatever its contents are called.
    EXPECT_FALSE(fs::exists(m_root + "/" + Hex("bob")));
}

TEST_F(LocalCacheTest, PurgeBoxesRemovesBoxesThePrinterNoLongerHas) {
    const std::string device = fs::path(m_box).parent_path().string();
    Put(m_box + "/" + Hex("a.tif"), 1, 0);
    Put(device + "/" + Hex("GONE") + "/" + Hex("b.tif"), 1, 0);
    // Unlike PurgeBox, which deletes files whose names don't decode, PurgeBoxes leaves such
    // folders alone.
    Put(device + "/nothex/" + Hex("c.tif"), 1, 0);
    EXPECT_EQ(m_cache.PurgeBoxes({"TEST"}), 1);
    EXPECT_TRUE(fs::exists(m_box + "/" + Hex("a.tif")));
    EXPECT_FALSE(fs::exists(device + "/" + Hex("GONE")));
    EXPECT_TRUE(fs::exists(device + "/nothex")) << "only folders whose names decode";
}

TEST_F(LocalCacheTest, PurgeDevicesRemovesPrintersNoLongerInTheBook) {
    const std::string user = m_root + "/" + UserHex();
    Put(m_box + "/" + Hex("a.tif"), 1, 0);
    Put(user + "/" + Hex("Removed") + "/" + Hex("BOX") + "/" + Hex("b.tif"), 1, 0);
    Put(user + "/" + Hex("Kept") + "/" + Hex("BOX") + "/" + Hex("c.tif"), 1, 0);
    // A link in the user's folder is not a printer folder: its target stays.
    const std::string outside = Put(m_scratch.Sub("outside") + "/keep.pdf", 1, 0);
    // "Linked" decodes properly and is not in the list below, so judged by its name it would be a
    // removed printer; being a link is what protects its target.
    fs::create_directory_symlink(fs::path(outside).parent_path(), user + "/" + Hex("Linked"));

    EXPECT_EQ(m_cache.PurgeDevices({"MFP1", "Kept"}), 1);
    EXPECT_TRUE(fs::exists(m_box + "/" + Hex("a.tif")));
    EXPECT_TRUE(fs::exists(user + "/" + Hex("Kept") + "/" + Hex("BOX") + "/" + Hex("c.tif")));
    EXPECT_FALSE(fs::exists(user + "/" + Hex("Removed")));
    EXPECT_TRUE(fs::exists(outside));
}

// A copy keeps the printer's time stamp as its modification time; its age
// runs from when it was downloaded.
TEST_F(LocalCacheTest, OldCacheGoesAtFiveDaysAfterTheDownloadTempAtTwo) {
    const std::string scan2004 = Put(m_box + "/" + Hex("scan.tif"), 1, 0);
    // If age ran from this stamp, the copy would be decades old and the first clean-up, which runs
    // on the real time, would delete it.
    SetModificationTime(scan2004, 1075262960); // 2004-01-28
    EXPECT_EQ(m_cache.DeleteOldCache(), 1);
    EXPECT_TRUE(fs::exists(scan2004)) << "downloaded today";

    std::string tempFolder;
    ASSERT_EQ(m_cache.GetTempBoxFolder(tempFolder, 1), 1);
    const std::string temp = Put(tempFolder + "/old", 1, 30 * kDay);
    const int64_t written = StatusTime(scan2004);
    const int64_t tempWritten = StatusTime(temp);

    struct Case {
        int64_t copyAge;
        bool copyKept;
        int64_t tempAge;
        bool tempKept;
    };
    // The limits are inclusive: a copy aged 428400 seconds stays and one aged 432000 goes; a
    // temporary file stays at 172740 and goes at 172800. The kept row must come first, as the
    // second row deletes both files.
    const Case cases[] = {
        {5 * kDay - 3600, true, 2 * kDay - 60, true},
        {5 * kDay, false, 2 * kDay, false},
    };
    for (const Case& c : cases) {
        ClockAt(written + c.copyAge);
        EXPECT_EQ(m_cache.DeleteOldCache(), 1);
        EXPECT_EQ(fs::exists(scan2004), c.copyKept) << c.copyAge;
        ClockAt(tempWritten + c.tempAge);
        EXPECT_EQ(m_cache.DeleteOldTemp(), 1);
        EXPECT_EQ(fs::exists(temp), c.tempKept) << c.tempAge;
    }
}

TEST_F(LocalCacheTest, CacheSizeAddsWholeMebibytesPerFolder) {
    Put(m_root + "/one/a", 100 * kMiB, 0);
    Put(m_root + "/two/b", 100 * kMiB, 0);
    // The files are sparse, so 200 comes from their lengths and not from the disk blocks they
    // occupy.
    EXPECT_EQ(CLocalCache::GetCacheSizeMB(m_root), 200);
    for (int i = 0; i < 3; ++i) {
        // Each file has 525311 bytes, which is 512 whole KiB; three make 1536 KiB, or 1 whole MiB,
        // on top of the 200.
        Put(m_root + "/three/f" + std::to_string(i), kMiB / 2 + 1023, 0);
    }
    EXPECT_EQ(CLocalCache::GetCacheSizeMB(m_root), 201) << "KiB truncated per file";
    EXPECT_EQ(CLocalCache::GetCacheSizeMB(m_root + "/missing"), 0);
}

// Two downloads a second apart: at the clock chosen the first is 5 days
// old and the second 4. Modification times (the printer's stamps) are the
// other way round and must not matter.
TEST_F(LocalCacheTest, TrimDeletesTheEarliestDownloadsFirst) {
    ASSERT_EQ(m_cache.SetMaxSize(300), 1);
    struct Case {
        int64_t earlierMiB;
        int64_t laterMiB;
        bool laterKept;
    };
    const Case cases[] = {
        {250, 100, true}, // 100 MiB left after the 5-day pass fits
        {50, 300, false}, // 300 MiB left is not below 300: the 4-day pass runs
    };
    for (const Case& c : cases) {
        const std::string earlier = Put(m_box + "/earlier", c.earlierMiB * kMiB, 0);
        const int64_t written = StatusTime(earlier);
        // Without the wait both files could carry the same second, both would be 5 days old at the
        // chosen clock, and the first pass would take them together.
        WaitForSecondAfter(written);
        const std::string later = Put(m_box + "/later", c.laterMiB * kMiB, 30 * kDay);
        // The earlier file is now exactly 432000 seconds old and the later one at least a second
        // less, which counts as 4 days. Both rows start at 350 MiB, above the limit of 300.
        ClockAt(written + 5 * kDay);
        EXPECT_EQ(m_cache.Trim(), 1);
        EXPECT_FALSE(fs::exists(earlier)) << c.earlierMiB;
        EXPECT_EQ(fs::exists(later), c.laterKept) << c.earlierMiB;
        // The first row leaves this file behind, and it would count towards the size in the
        // second. Removing a file that is already gone is harmless.
        fs::remove(later);
    }
}

TEST_F(LocalCacheTest, TrimStopsAsSoonAsTheCacheFits) {
    ASSERT_EQ(m_cache.SetMaxSize(300), 1);
    const std::string fresh = Put(m_box + "/d0", 200 * kMiB, 0);
    EXPECT_EQ(m_cache.Trim(), 1);
    EXPECT_TRUE(fs::exists(fresh)) << "a cache below the limit is left alone";

    // The total is now 350 MiB and both files were written today, so no pass for older days frees
    // anything and the last one takes both, including the file spared before.
    Put(m_box + "/big", 150 * kMiB, 0);
    EXPECT_EQ(m_cache.Trim(), 1);
    EXPECT_EQ(CLocalCache::GetCacheSizeMB(m_root), 0) << "day 0 takes everything";
    EXPECT_EQ(m_cache.GetFreeMB(), 300);
    // The free space is the limit less the cache's size, here 300 - 0, but in this mode it is 0
    // whatever the limit.
    m_cache.SetMode(CLocalCache::kModeNone);
    EXPECT_EQ(m_cache.GetFreeMB(), 0);
}

// Deleting never leaves the roots: links are removed, never followed.
TEST_F(LocalCacheTest, CleanUpsNeverFollowLinksOutOfTheRoots) {
    const std::string outside = m_scratch.Sub("precious");
    Put(outside + "/old.doc", 1, 30 * kDay);
    Put(m_box + "/" + Hex("a.tif"), 1, 30 * kDay);
    fs::create_directory_symlink(outside, m_box + "/" + Hex("link"));
    fs::create_directory_symlink(outside, m_root + "/toplink");
    EXPECT_EQ(m_cache.ClearAll(0), 1);
    EXPECT_TRUE(fs::exists(outside + "/old.doc"));
    EXPECT_FALSE(fs::exists(m_box + "/" + Hex("a.tif")));
    EXPECT_FALSE(fs::is_symlink(m_root + "/toplink"));

    // A root that is itself a link is not ours to empty.
    fs::remove_all(m_root);
    fs::create_directory_symlink(outside, m_root);
    // A linked root is skipped, not reported: the call answers 1 although it was asked to remove
    // the root and the link is still there.
    EXPECT_EQ(m_cache.ClearAll(1), 1);
    EXPECT_TRUE(fs::is_symlink(m_root));
    EXPECT_EQ(m_cache.DeleteOldCache(), 1);
    EXPECT_TRUE(fs::exists(outside + "/old.doc"));
    fs::remove(m_root);

    // Planted temporary roots: a link for the private folder, then for
    // ARKLETMP inside a real private folder.
    ClockAt(std::time(nullptr) + 60 * kDay);
    const std::string userFolder = fs::path(TempRoot()).parent_path().string();
    fs::create_directory_symlink(outside, userFolder);
    EXPECT_EQ(m_cache.DeleteOldTemp(), 1);
    EXPECT_TRUE(fs::exists(outside + "/old.doc"));
    std::string path;
    EXPECT_EQ(m_cache.GetTempPath(path, "x.tif", 1), 0) << "a planted private folder";
    fs::remove(userFolder);
    fs::create_directory(userFolder);
    fs::create_directory_symlink(outside, TempRoot());
    EXPECT_EQ(m_cache.DeleteOldTemp(), 1);
    EXPECT_TRUE(fs::exists(outside + "/old.doc"));
    EXPECT_EQ(m_cache.GetTempPath(path, "x.tif", 1), 0) << "a planted temporary root";
}

// Exit codes of a child acting as another account.
enum OtherAccountResult { kOtherOk = 0, kOtherRefused = 1, kOtherWrongPath = 2, kOtherSawMine = 3 };

// Runs GetTempBoxFolder (create) as the account uid in a child process.
int TempBoxFolderAs(uid_t uid, const std::string& expected, const std::string& mine) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group has to change first: once the user is no longer root, setgid would be refused.
        if (::setgid(uid) != 0 || ::setuid(uid) != 0) {
            // _exit runs no destructors or exit handlers, so the child can't delete the parent's
            // scratch folder or report test results of its own.
            _exit(99);
        }
        // This cache gets no folder; the temporary root comes from TMPDIR, which the child
        // inherits from the fixture.
        CLocalCache cache;
        cache.SetCurrent("MFP1", "TEST");
        std::string folder;
        if (cache.GetTempBoxFolder(folder, 1) != 1) {
            _exit(kOtherRefused);
        }
        if (folder != expected || !fs::is_directory(folder)) {
            _exit(kOtherWrongPath);
        }
        // The parent's folder must exist before the fork, because access would fail on a missing
        // path as well and prove nothing about its permissions.
        _exit(::access(mine.c_str(), R_OK | X_OK) == 0 ? kOtherSawMine : kOtherOk);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 98 stands for a child that didn't exit normally and 99 for one that couldn't change account;
    // both lie outside the results above.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(LocalCacheTest, EveryAccountHasItsOwnPrivateTemporaryRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as a second account needs root";
    }
    constexpr uid_t kOther = 65534;
    // The shared temporary folder: every account may make its folder there.
    ::chmod(m_scratch.Path().c_str(), 0711);
    ::chmod(m_temp.c_str(), 01777);
    std::string mine;
    ASSERT_EQ(m_cache.GetTempBoxFolder(mine, 1), 1);
    const std::string otherFolder = m_temp + "/arkleto-" + std::to_string(kOther);
    const std::string expected = otherFolder + "/ARKLETMP/4d465031/54455354";

    // A folder of the other account's name that someone else made is refused.
    fs::create_directory(otherFolder);
    // The test runs as root, so the folder has the right name but the wrong owner.
    EXPECT_EQ(TempBoxFolderAs(kOther, expected, mine), kOtherRefused);
    // Removes an empty folder only, so this also relies on the refused child having left nothing
    // inside.
    fs::remove(otherFolder);

    EXPECT_EQ(TempBoxFolderAs(kOther, expected, mine), kOtherOk);
    for (const std::string& own : {otherFolder, otherFolder + "/ARKLETMP"}) {
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0) << own;
        EXPECT_EQ(st.st_uid, kOther) << own;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << own;
    }
    EXPECT_NE(mine.rfind(TempRoot(), 0), std::string::npos) << "each account keeps its own";
}

TEST_F(LocalCacheTest, TempPathsAreNamedOrUniqueAndStayInTheirFolder) {
    std::string path;
    ASSERT_EQ(m_cache.GetTempPath(path, "a.tif", 1), 1);
    // The temporary tree encodes printer and box but keeps the file name as it is, unlike the
    // cache. That is why names such as "../escape" and ".." have to be refused below.
    EXPECT_EQ(path, TempRoot() + "/4d465031/54455354/a.tif");
    ASSERT_EQ(m_cache.GetTempPath(path, nullptr, 2), 1);
    EXPECT_EQ(fs::path(path).extension(), ".pdf");
    EXPECT_EQ(fs::path(path).filename().string()[0], '_');
    // The unique name comes with the file already created, which keeps the name taken until the
    // caller writes to it.
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(m_cache.GetTempPath(path, "../escape", 1), 0);
    EXPECT_EQ(m_cache.GetTempPath(path, "..", 1), 0);
}

TEST_F(LocalCacheTest, SettingsLoadWithTheirRules) {
    const std::string ini = m_scratch.Sub("user.ini");
    CProfileIO profile(ini);
    // Load corrects bad values instead of failing: a missing folder becomes the default one, mode
    // 7 comes out as 2, and 5000 is cut to 800, the top of the range for the fake 40 GiB disk.
    profile.WriteString("TEMPFILE", "Temp.Dir", m_scratch.Sub("gone").c_str());
    profile.WriteString("TEMPFILE", "Temp.Cache.Mode", "7");
    profile.WriteString("TEMPFILE", "Temp.Max.Avail.Size", "5000");
    CLocalCache loaded;
    EXPECT_EQ(loaded.Load("", "TEMPFILE"), 0);
    ASSERT_EQ(loaded.Load(ini, "TEMPFILE"), 1);
    std::string folder;
    loaded.GetFolder(folder);
    EXPECT_EQ(folder, CLocalCache::DefaultFolder());
    EXPECT_EQ(loaded.GetMode(), 2);
    EXPECT_EQ(loaded.GetMaxSize(), 800);

    ASSERT_EQ(m_cache.SetMode(1), 1);
    // The setters refuse what Load would correct, and a refused call changes nothing: the mode
    // saved below is still 1.
    EXPECT_EQ(m_cache.SetMode(3), 0);
    EXPECT_EQ(m_cache.SetMaxSize(99), 0);
    ASSERT_EQ(m_cache.SetMaxSize(450), 1);
    ASSERT_EQ(m_cache.Save(ini, "TEMPFILE"), 1);
    ASSERT_EQ(loaded.Load(ini, "TEMPFILE"), 1);
    loaded.GetFolder(folder);
    EXPECT_EQ(folder, m_folder);
    EXPECT_EQ(loaded.GetMode(), 1);
    EXPECT_EQ(loaded.GetMaxSize(), 450);
}

TEST_F(LocalCacheTest, SettingsObjectLoadsTheSectionThroughTheCache) {
    const std::string ini = m_scratch.Sub("user.ini");
    CProfileIO profile(ini);
    profile.WriteString("TEMPFILE", "Temp.Dir", m_folder.c_str());
    profile.WriteString("TEMPFILE", "Temp.Cache.Mode", "0");
    profile.WriteString("TEMPFILE", "Temp.Max.Avail.Size", "20");
    CLocalCache cache;
    // The section works on the cache it is given, so loading through the settings object changes
    // that cache directly and the results are read from it.
    CTempFileSection section(cache);
    CAppSettings settings;
    settings.SetTempFileSection(&section);
    settings.LoadTempFileSettings(ini);
    std::string folder;
    cache.GetFolder(folder);
    EXPECT_EQ(folder, m_folder);
    EXPECT_EQ(cache.GetMode(), 0);
    EXPECT_EQ(cache.GetMaxSize(), 100) << "raised to the lower bound";
    settings.SetTempFileSection(nullptr);
}

TEST_F(LocalCacheTest, OnlyAFixedDiskCanHoldTheCache) {
    const std::string other = m_scratch.Sub("other");
    fs::create_directories(other);
    for (int refused : {kDriveRemote, kDriveRemovable, kDriveCdRom, kDriveRamDisk}) {
        m_drive.type = refused;
        EXPECT_EQ(m_cache.SetFolder(other), 0) << refused;
        std::string folder;
        m_cache.GetFolder(folder);
        // A refused folder leaves the previous one in use.
        EXPECT_EQ(folder, m_folder);
    }
    m_drive.type = kDriveFixed;
    EXPECT_EQ(m_cache.SetFolder(m_scratch.Sub("missing")), 0);
    ASSERT_EQ(m_cache.SetMaxSize(800), 1);
    // The limit of 800 was valid on the 40 GiB disk. At 650 MiB the range ends at 600, so the
    // folder change succeeds and lowers the limit rather than being refused.
    m_space.totalBytes = 650ull << 20;
    EXPECT_EQ(m_cache.SetFolder(other), 1);
    EXPECT_EQ(m_cache.GetMaxSize(), 600) << "clamped into the new disk's range";
    // An empty path is no error but selects the default folder.
    EXPECT_EQ(m_cache.SetFolder(""), 1);
    std::string folder;
    m_cache.GetFolder(folder);
    EXPECT_EQ(folder, CLocalCache::DefaultFolder());
}

TEST_F(LocalCacheTest, ExitCleanUpFollowsTheMode) {
    const std::string copy = Put(m_box + "/" + Hex("a.tif"), 1, 0);
    m_cache.SetMode(CLocalCache::kModeLasting);
    EXPECT_EQ(m_cache.CleanAtExit(), 1);
    EXPECT_TRUE(fs::exists(copy));
    m_cache.SetMode(CLocalCache::kModeSession);
    EXPECT_EQ(m_cache.CleanAtExit(), 1);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::is_directory(m_root)) << "ClearAll(0) keeps the root";
    EXPECT_EQ(m_cache.ClearAll(1), 1);
    EXPECT_FALSE(fs::exists(m_root));
    // Once ClearAll(1) has removed the root itself, EnsureCacheRoot makes it again from the
    // configured folder, not from the path of the root.
    EXPECT_EQ(CLocalCache::EnsureCacheRoot(m_folder), 1);
    EXPECT_TRUE(fs::is_directory(m_root));
}

} // namespace
