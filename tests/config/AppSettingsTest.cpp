/*
 * Checks how CAppSettings loads, validates and stores its values, along with resource library
 * start-up, the fallback user folder and the autostart entry. Most tests write INI text into the
 * folders of the fixture, call LoadAll and compare what the getters return. Input comes from
 * Arkleto.ini in the program folder and from the user settings file and Arkwin.ini in the config
 * folder. The saving tests go the other way and read the result back as text or through a second
 * CAppSettings. Expected values show, key by key, whether a bad value is clamped, replaced by the
 * default or treated as unset.
 */
#include <sys/stat.h>

#include "SettingsFixture.h"
#include "config/AppSettings.h"
#include "config/AutostartEntry.h"
#include "config/SettingsPaths.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"
#include "util/Paths.h"

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own. Each test runs on a
// fresh instance and so on its own temporary root.
class AppSettings : public SettingsFixture {};

// LoadAll succeeds with no settings file present, so the values below are the built-in defaults.
// The later tests rely on them to tell a rejected value from an accepted one.
TEST_F(AppSettings, DefaultsWithoutAnyFile) {
    CAppSettings settings;
    ASSERT_TRUE(settings.LoadAll());
    EXPECT_TRUE(settings.IsLoaded());
    int timeouts[kFtpTimeoutCount] = {};
    settings.GetFtpTimeouts(timeouts);
    // Reads five elements from the array, so kFtpTimeoutCount must not drop below 5. Connect comes
    // first and has a default of 5; the other four use 10.
    EXPECT_EQ(std::vector<int>(timeouts, timeouts + 5), (std::vector<int>{5, 10, 10, 10, 10}));
    EXPECT_EQ(settings.GetAutoDelete(), 1);
    EXPECT_EQ(settings.GetFtpTrace(), 0);
    EXPECT_EQ(settings.GetFtpPauseMs(), 10);
    EXPECT_EQ(settings.GetDeviceType(), "ARKMFP-C1000");
    EXPECT_EQ(settings.GetBoxListPassword(), "boxlist");
    EXPECT_EQ(settings.GetPublicPassword(), "public");
    EXPECT_EQ(settings.GetPdfSize(), -1);
    EXPECT_EQ(settings.GetBackupLog(), 1);
    EXPECT_EQ(settings.GetRestoreLog(), 1);
    EXPECT_EQ(settings.GetThumbnailType(), 1);
    // With no folder stored, all three directories fall back to HOME, which the fixture has moved
    // into the temporary root. The trailing slash is part of the expected value.
    EXPECT_EQ(settings.GetLastSaveDir(), Home());
    EXPECT_EQ(settings.GetBackupDir(), Home());
    EXPECT_EQ(settings.GetRestoreDir(), Home());
    EXPECT_EQ(settings.GetBackupLogFileName(), m_root / "state/arkleto/Backup.log");
    EXPECT_EQ(settings.GetRestoreLogFileName(), m_root / "state/arkleto/Restore.log");
    // The fixture creates only the state folder itself, so the arkleto folder below it must have
    // been made by the settings code during the calls above.
    EXPECT_TRUE(IsFolder(m_root / "state/arkleto"));
    long w = 0, h = 0;
    settings.GetConnectSize(w, h);
    // -1 stands for a size that was not stored. Both variables start at 0, so a getter that left
    // them alone would fail here.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(settings.TempFile().dir, m_root / "cache/");
    EXPECT_EQ(settings.TempFile().cacheMode, 2);
    EXPECT_EQ(settings.TempFile().maxAvailSize, 300);
    EXPECT_EQ(settings.AddressBook().GetCount(), 0);
}

TEST_F(AppSettings, ProgramSettingsLoadRules) {
    // Each key gets a value at or beyond a limit, or none at all, to show that the keys do not
    // share one rule for bad input.
    WriteProgramSettings("[Application]\nStartup.AutoDelete=7\n"
                         "[FTP]\nFTP.Trace=-1\nFTP.Timeout.Connect=-3\nFTP.Timeout.Ctrl.Send=\n"
                         "FTP.Timeout.Ctrl.Recv=3600\nFTP.Timeout.Data.Send=3601\n"
                         "FTP.Timeout.Data.Recv=5000\nFTP.Pause.Ms=5000\n"
                         "[MFP]\nMFP.Device.Type=ARKMFP-X9000\nMFP.Public.Password=pub2\n"
                         "MFP.BoxList.Password=\n");
    CAppSettings settings;
    settings.LoadAll();
    EXPECT_EQ(settings.GetAutoDelete(), 1);
    // The default is 0, so getting 1 from a stored -1 shows that a nonzero value counts as on.
    // AutoDelete=7 likewise reads as 1.
    EXPECT_EQ(settings.GetFtpTrace(), 1);
    int timeouts[kFtpTimeoutCount] = {};
    settings.GetFtpTimeouts(timeouts);
    // Timeouts are clamped to 0 through 3600: -3 becomes 0, 3600 stays, and 3601 and 5000 both
    // become 3600. The empty Ctrl.Send entry takes its default of 10.
    EXPECT_EQ(std::vector<int>(timeouts, timeouts + 5),
              (std::vector<int>{0, 10, 3600, 3600, 3600}));
    // Unlike the timeouts, a pause that is too large is not clamped: 5000 gives the default 10.
    EXPECT_EQ(settings.GetFtpPauseMs(), 10);
    EXPECT_EQ(settings.GetDeviceType(), "ARKMFP-X9000");
    EXPECT_EQ(settings.GetPublicPassword(), "pub2");
    EXPECT_EQ(settings.GetBoxListPassword(), "boxlist"); // empty counts as missing
}

// Zero is a real setting and must not be taken for a missing one. The defaults are 1 and 10, so
// reading 0 for both proves that the stored values were used.
TEST_F(AppSettings, PauseAndAutoDeleteOff) {
    WriteProgramSettings("[Application]\nStartup.AutoDelete=0\n[FTP]\nFTP.Pause.Ms=0\n");
    CAppSettings settings;
    settings.LoadAll();
    EXPECT_EQ(settings.GetAutoDelete(), 0);
    EXPECT_EQ(settings.GetFtpPauseMs(), 0);
}

TEST_F(AppSettings, UserAndWindowSettingsLoadRules) {
    // The fixture makes the config folder but not the arkleto folder inside it, which has to exist
    // before the files below can be written.
    ASSERT_TRUE(CreateFolderPath(ConfigFolder()));
    const std::string existing = m_root / "home/saved";
    ASSERT_TRUE(CreateFolderPath(existing));
    // Mixes valid values with folders that were never created and numbers outside their range.
    // Only the folder named by existing is really there, so Backup.Dir is the one stored directory
    // that can be accepted.
    WriteTextFile(UserSettingsPath(),
                  "[DISPLAY]\nDisplay.Pdf.Size=1048576\n"
                  "[BACKUP]\nBackup.Dir=" +
                      existing +
                      "\nBackup.Log=5\n"
                      "Backup.Log.FileName=/x/b.log\n"
                      "[RESTORE]\nRestore.Dir=" +
                      m_root.Path() +
                      "gone\nRestore.Log=0\n"
                      "[OTHER]\nOther.Last.SaveDir=" +
                      m_root.Path() +
                      "deleted\n"
                      "[VIEW]\nView.Display.Mode=3\nView.Sort.Key=7\nView.Sort.Mode=1\n"
                      "View.Thumbnail.Type=9\n"
                      "[TEMPFILE]\nTemp.Dir=" +
                      m_root.Path() +
                      "nowhere\nTemp.Cache.Mode=7\n"
                      "Temp.Max.Avail.Size=500\n");
    WriteTextFile(ConfigFolder() + "Arkwin.ini",
                  "[Setup]\nSetup.Connect.Width=-9\nSetup.Connect.Height=420\n");
    CAppSettings settings;
    settings.LoadAll();
    EXPECT_EQ(settings.GetPdfSize(), 1048576);
    EXPECT_EQ(settings.GetBackupDir(), existing);
    EXPECT_EQ(settings.GetBackupLog(), 1);
    EXPECT_EQ(settings.GetBackupLogFileName(), "/x/b.log");
    // The stored text survives although the folder is missing; only GetRestoreDir applies the
    // fallback. Code that needs what the user wrote has to ask for the stored value.
    EXPECT_EQ(settings.GetStoredRestoreDir(), m_root.Path() + "gone");
    EXPECT_EQ(settings.GetRestoreDir(), Home()); // not an existing folder
    EXPECT_EQ(settings.GetRestoreLog(), 0);
    EXPECT_EQ(settings.GetLastSaveDir(), Home());
    // Display mode 3 and sort key 7 are out of range and fall back to 0, while sort mode 1 in the
    // same section is kept. One bad value does not discard its neighbours.
    EXPECT_EQ(settings.GetDisplayMode(), 0);
    EXPECT_EQ(settings.GetSortKey(), 0);
    EXPECT_EQ(settings.GetSortMode(), 1);
    // An invalid thumbnail type falls back to 1, not to 0 as the display mode and sort key do.
    EXPECT_EQ(settings.GetThumbnailType(), 1);
    // The missing folder and cache mode 7 are replaced by the defaults, the cache folder and 2,
    // while the size of 500 is taken as stored.
    EXPECT_EQ(settings.TempFile().dir, m_root / "cache/");
    EXPECT_EQ(settings.TempFile().cacheMode, 2);
    EXPECT_EQ(settings.TempFile().maxAvailSize, 500);
    long w = 0, h = 0;
    settings.GetConnectSize(w, h);
    // Width and height are judged separately: -9 turns into the unset value -1, and the valid
    // height of 420 is still used.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, 420);
}

// Damaged input in all three files must neither stop LoadAll nor leave odd values behind; the
// getters answer as if the files were absent.
TEST_F(AppSettings, CorruptFilesLoadTheDefaults) {
    ASSERT_TRUE(CreateFolderPath(ConfigFolder()));
    // The section header is never closed, and the key stands on a different line from its equals
    // sign, so no usable assignment comes out of this text.
    std::string junk = "[VIEW\nView.Sort.Key\n=3\n[";
    // The bytes run through 0 to 250 again and again, which mixes NUL bytes, line breaks, brackets
    // and equals signs into the file.
    for (int i = 0; i < 3000; ++i)
        junk += static_cast<char>(i % 251);
    WriteTextFile(UserSettingsPath(), junk);
    // The length has to be given because the text starts with NUL bytes, where a plain string
    // conversion would stop. It counts 3 NULs, 5 characters for the section, 1 line break and 11
    // for the cut-off key, 20 in all.
    WriteProgramSettings(std::string("\0\0\0[FTP]\nFTP.Timeout", 20)); // truncated
    WriteTextFile(ConfigFolder() + "Arkwin.ini", "[Setup");
    CAppSettings settings;
    ASSERT_TRUE(settings.LoadAll());
    EXPECT_EQ(settings.GetSortKey(), 0);
    int timeouts[kFtpTimeoutCount] = {};
    settings.GetFtpTimeouts(timeouts);
    EXPECT_EQ(timeouts[0], 5);
    EXPECT_EQ(settings.AddressBook().GetCount(), 0);
}

// LoadAll removes the read-only flag from the user settings file and still reads its content. The
// flag variable starts as true, so the final check cannot pass by accident.
TEST_F(AppSettings, ReadOnlyUserFileIsMadeWritable) {
    ASSERT_TRUE(CreateFolderPath(ConfigFolder()));
    WriteTextFile(UserSettingsPath(), "[VIEW]\nView.Sort.Key=2\n");
    ASSERT_TRUE(SetReadOnly(UserSettingsPath(), true));
    CAppSettings settings;
    settings.LoadAll();
    EXPECT_EQ(settings.GetSortKey(), 2);
    bool readOnly = true;
    ASSERT_TRUE(IsReadOnly(UserSettingsPath(), readOnly));
    EXPECT_FALSE(readOnly);
}

TEST_F(AppSettings, SaveAllRoundTrip) {
    // The program settings file exists beforehand so that the comparison after SaveAll can show it
    // was left untouched.
    WriteProgramSettings("[FTP]\nFTP.Trace=0\n");
    {
        // The inner scope destroys the first object before the second one loads, so the values
        // checked later can only have come from disk.
        CAppSettings settings;
        settings.LoadAll();
        EXPECT_TRUE(settings.SetSortKey(3));
        // 3 is the highest sort key accepted. The refused 4 must leave the 3 in place, which is
        // the value read back below.
        EXPECT_FALSE(settings.SetSortKey(4));
        EXPECT_TRUE(settings.SetThumbnailType(2));
        EXPECT_FALSE(settings.SetDisplayMode(-1));
        EXPECT_TRUE(settings.SetDisplayMode(2));
        EXPECT_TRUE(settings.SetSortMode(1));
        settings.SetPdfSize(1048576);
        settings.SetBackupDir(Home().c_str());
        settings.SetRestoreDir(nullptr);
        settings.SetBackupLog(0);
        // A null folder is reported as a failure here, whereas SetRestoreDir above takes null and
        // returns nothing.
        EXPECT_FALSE(settings.SetLastSaveDir(nullptr));
        EXPECT_TRUE(settings.SetLastSaveDir(Home().c_str()));
        settings.SetConnectSize(640, 480);
        PrinterEntry entry;
        ASSERT_TRUE(MakeEntry(entry, "Office", "10.0.0.5:2121"));
        ASSERT_TRUE(settings.AddressBook().Add(entry));
        // Index 0 exists only once the entry has been added, so the selection has to follow Add.
        settings.AddressBook().Select(0);
        settings.TempFile().cacheMode = 1;
        ASSERT_TRUE(settings.SaveAll());
    }
    // SaveAll writes the user's files and leaves the program settings byte for byte as they were.
    EXPECT_EQ(ReadTextFile(ProgramFolder() + "Arkleto.ini"), "[FTP]\nFTP.Trace=0\n");
    CAppSettings again;
    again.LoadAll();
    EXPECT_EQ(again.GetSortKey(), 3);
    EXPECT_EQ(again.GetThumbnailType(), 2);
    EXPECT_EQ(again.GetDisplayMode(), 2);
    EXPECT_EQ(again.GetSortMode(), 1);
    EXPECT_EQ(again.GetPdfSize(), 1048576);
    EXPECT_EQ(again.GetBackupDir(), Home());
    EXPECT_EQ(again.GetBackupLog(), 0);
    long w = 0, h = 0;
    again.GetConnectSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_EQ(again.AddressBook().GetCount(), 1);
    // The selected index is stored along with the entries, so the selection survives a restart.
    EXPECT_EQ(again.AddressBook().GetSelected(), 0);
    EXPECT_EQ(again.TempFile().cacheMode, 1);
    EXPECT_TRUE(IsFile(ConfigFolder() + "Arkwin.ini"));
    EXPECT_NE(ReadTextFile(UserSettingsPath()).find("Backup.Dir=" + Home()), std::string::npos);
}

// SaveAll on an object that was never loaded reports success and creates the config folder but no
// user settings file. Such an object holds only defaults, and writing them could replace settings
// the user had stored.
TEST_F(AppSettings, SaveAllBeforeLoadingWritesNothing) {
    CAppSettings settings;
    ASSERT_TRUE(settings.SaveAll());
    EXPECT_FALSE(IsFile(UserSettingsPath()));
    EXPECT_TRUE(IsFolder(ConfigFolder()));
}

TEST_F(AppSettings, SaveAddressBookTouchesOnlyItsSection) {
    ASSERT_TRUE(CreateFolderPath(ConfigFolder()));
    // The section already there claims zero entries. It has to be rewritten, while the other
    // section and the comment line must come through unchanged.
    WriteTextFile(UserSettingsPath(), "[VIEW]\nView.Sort.Key=2\n; note\n[MFP]\nMFP.Count=0\n");
    CAppSettings settings;
    PrinterEntry entry;
    ASSERT_TRUE(MakeEntry(entry, "Lab", "printer.local"));
    ASSERT_TRUE(settings.AddressBook().Add(entry));
    // Works without a LoadAll before it, unlike SaveAll, which writes no user settings in that
    // state.
    ASSERT_TRUE(settings.SaveAddressBook());
    // Count follows the one added entry, and Last.Connected is -1 because nothing was selected.
    // Entry keys carry the index of the entry, starting with MFP0.
    EXPECT_EQ(ReadTextFile(UserSettingsPath()),
              "[VIEW]\nView.Sort.Key=2\n; note\n[MFP]\nMFP.Count=1\nMFP.Last.Connected=-1\n"
              "MFP0.Name=Lab\nMFP0.IP=printer.local\n");
}

// Stands in for the temp file section without touching a file. It joins both arguments as
// path|section, so a single comparison checks the two together.
class CRecordingTempSection : public ITempFileSection {
public:
    bool Load(const std::string& path, const char* section) override {
        loaded = path + "|" + section;
        return true;
    }
    bool Save(const std::string& path, const char* section) override {
        saved = path + "|" + section;
        return true;
    }
    // Hold the most recent call only, as each new call overwrites the text.
    std::string loaded, saved;
};

TEST_F(AppSettings, TempFileHookTakesOver) {
    // Declared before the settings, which receive its address, so that it is destroyed after them.
    CRecordingTempSection hook;
    CAppSettings settings;
    // Has to be set before LoadAll, or the load would not go through the hook.
    settings.SetTempFileSection(&hook);
    settings.LoadAll();
    EXPECT_EQ(hook.loaded, UserSettingsPath() + "|TEMPFILE");
    EXPECT_TRUE(settings.SaveAll());
    EXPECT_EQ(hook.saved, UserSettingsPath() + "|TEMPFILE");
    // The hook writes nothing, so finding no such section shows that SaveAll left the job to the
    // hook and did not write the section itself as well.
    EXPECT_EQ(ReadTextFile(UserSettingsPath()).find("TEMPFILE"), std::string::npos);
}

// Types 0 to 2 are valid; the values just outside, -1 and 3, are refused.
TEST_F(AppSettings, ThumbnailSizes) {
    int pixels = 0;
    const std::pair<int, int> sizes[] = {{0, 80}, {1, 120}, {2, 160}};
    for (const auto& [type, expected] : sizes) {
        ASSERT_TRUE(CAppSettings::GetThumbnailSize(type, pixels));
        EXPECT_EQ(pixels, expected);
    }
    EXPECT_FALSE(CAppSettings::GetThumbnailSize(3, pixels));
    EXPECT_FALSE(CAppSettings::GetThumbnailSize(-1, pixels));
}

// The program settings are rewritten between calls on the same object, and the outcome changes
// with them. LoadResourceLibrary therefore reads the library name afresh, and it needs no LoadAll
// first.
TEST_F(AppSettings, ResourceLibraryStartUpFailures) {
    CAppSettings settings;
    // No program settings file at all.
    EXPECT_FALSE(settings.LoadResourceLibrary());
    EXPECT_EQ(PendingMessage().Code(), 119u);
    EXPECT_EQ(PendingMessage().Text(), "Resource library name is invalid.");
    EXPECT_EQ(PendingMessage().Style(), 0x10u);
    WriteProgramSettings("[Application]\nResource.Lib.Arkleto=\n");
    EXPECT_FALSE(settings.LoadResourceLibrary());
    // An empty name is reported with the same code as a missing file. Code 118 below is for a name
    // that is given but cannot be loaded.
    EXPECT_EQ(PendingMessage().Code(), 119u);
    WriteProgramSettings("[Application]\nResource.Lib.Arkleto=libmissing.so\n");
    EXPECT_FALSE(settings.LoadResourceLibrary());
    EXPECT_EQ(PendingMessage().Code(), 118u);
    EXPECT_EQ(PendingMessage().Text(), "Cound not load resource library.");
    // With no library loaded the version is a row of zeros rather than an empty string.
    EXPECT_EQ(settings.GetLibraryVersion(), "0, 0, 0, 0");
    EXPECT_EQ(MessageCaption(), "Ark Toolkit");
}

TEST_F(AppSettings, ResourceLibraryLoadsFromTheProgramFolder) {
    // The library has to be in the program folder before the load, since the setting names it
    // without any other folder.
    InstallResourceLibrary();
    WriteProgramSettings(
        "[Application]\nResource.Lib.Arkleto=/libarkres.so\n"); // leading '/' dropped
    {
        CAppSettings settings;
        ASSERT_TRUE(settings.LoadResourceLibrary());
        // LoadText is a free function that takes no settings object, so this shows that a
        // successful load makes the library's texts available to the whole program.
        EXPECT_EQ(LoadText(3000), "YMD");
        EXPECT_EQ(settings.GetLibraryVersion(), settings.ResourceLibrary().GetProductVersion());
        EXPECT_NE(settings.GetProgramVersion(), "");
        settings.FreeResourceLibrary();
        EXPECT_EQ(LoadText(3000), "");
        // Loading again after a free must work. It also leaves the library loaded at the end of
        // the scope, so that the destructor has something to unload.
        ASSERT_TRUE(settings.LoadResourceLibrary());
    }
    // Destroying the settings unloads the library and its lookups end.
    EXPECT_EQ(LoadText(3000), "");
}

TEST_F(AppSettings, FallbackBaseIsAPrivateTemporaryFolder) {
    // A config home that cannot be created makes the probe fail.
    WriteTextFile(m_root / "blocker", "");
    // The variable now names a regular file, so no folder can be created beneath it. TearDown puts
    // the old value back.
    setenv("XDG_CONFIG_HOME", (m_root / "blocker").c_str(), 1);
    // The reset must come after the variable is changed, so that the next probe works with the new
    // location.
    ResetUserFolderProbe();
    EXPECT_FALSE(ProbeUserFolder());
    const std::string base = GetUserBaseFolder();
    ASSERT_FALSE(base.empty());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ(base.rfind(GetSystemTempFolder(), 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(base.c_str(), &st), 0);
    // The mask covers the group and other permission bits; all of them must be off, so only the
    // owner can reach the settings kept here.
    EXPECT_EQ(st.st_mode & 077, 0u);
    std::string path;
    ASSERT_TRUE(GetUserSettingsPath(path));
    // The file name is appended directly, so the base folder must already end with a slash.
    EXPECT_EQ(path, base + GetUserSettingsFileName());
}

TEST_F(AppSettings, AutostartEntryFollowsTheSwitch) {
    // The space in the path is deliberate: without quotes the Exec line would split the program
    // name in two.
    const std::string program = "/opt/ark toolkit/arkleto";
    ASSERT_TRUE(CAutostartEntry::Update(true, program));
    EXPECT_EQ(CAutostartEntry::EntryPath(), m_root / "config/autostart/arkleto-clean.desktop");
    const std::string text = ReadTextFile(CAutostartEntry::EntryPath());
    EXPECT_NE(text.find("Exec=\"/opt/ark toolkit/arkleto\" /clean\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    // Switching off deletes the entry rather than marking it disabled.
    ASSERT_TRUE(CAutostartEntry::Update(false, program));
    EXPECT_FALSE(CAutostartEntry::Exists());
    EXPECT_TRUE(CAutostartEntry::Remove()); // nothing there: still fine
    EXPECT_FALSE(CAutostartEntry::Write(""));
    // A line break in the path is refused because it would end the Exec line and start a second
    // key in the entry.
    EXPECT_FALSE(CAutostartEntry::Write("/a\nExec=evil"));
    // Characters the desktop entry rules reserve are escaped.
    const std::string odd = CAutostartEntry::EntryText("/x/$HOME`a\"b\\c%d");
    // Two layers of escaping apply. Quoting puts a backslash before the dollar sign, backtick,
    // quote and backslash, and the string rules then double every backslash. In the file a dollar
    // sign thus follows two backslashes, and a single backslash becomes four. The percent sign is
    // doubled because it would otherwise start a field code.
    EXPECT_NE(odd.find("Exec=\"/x/\\\\$HOME\\\\`a\\\\\"b\\\\\\\\c%%d\" /clean"), std::string::npos)
        << odd;
}

} // namespace
