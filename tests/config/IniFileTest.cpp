/*
 * Pins down the INI text handling of CIniFile and the typed access that CProfileIO gives to such a
 * file. The CIniFile tests parse or load text, change it in memory and compare the whole result,
 * so a lost comment or a moved line shows up. CProfileIO works on a path: a plain write reaches
 * the file at once, while writes between BeginUpdate and EndUpdate stay in memory until the end.
 * Tests that need files use a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "config/IniFile.h"
#include "config/ProfileIO.h"

namespace {

TEST(IniFile, CaseInsensitiveLookupAndFirstMatchWins) {
    CIniFile ini;
    // Three rules meet here: names match in any case, blanks and the carriage return are trimmed
    // from the value, and of two equal keys the first wins, giving 1 and not 2.
    ini.Parse("; comment\r\n[Ftp]\r\n  ftp.trace = 1 \r\nFTP.Trace=2\r\n[ftp]\r\nOther=3\r\n");
    std::string value;
    ASSERT_TRUE(ini.Get("FTP", "FTP.TRACE", value));
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(ini.Get("FTP", "Other", value)); // only the first section of a name counts
    EXPECT_FALSE(ini.Get("Nope", "FTP.Trace", value));
}

TEST(IniFile, ByteOrderMarkIsIgnoredAndKept) {
    CIniFile ini;
    // The three leading bytes are the UTF-8 mark. If they were taken as text, the first line would
    // not begin with a bracket and its section would not be found.
    ini.Parse("\xEF\xBB\xBF[Application]\nResource.Lib.Arkleto=libarkres.so\n");
    std::string value;
    ASSERT_TRUE(ini.Get("Application", "Resource.Lib.Arkleto", value));
    EXPECT_EQ(value, "libarkres.so");
    ASSERT_TRUE(ini.Set("Application", "Startup.AutoDelete", "0"));
    // Three mark bytes and the bracket: after a change the mark is still there, once, and at the
    // front.
    EXPECT_EQ(ini.Text().substr(0, 4), "\xEF\xBB\xBF[");
}

TEST(IniFile, QuotesCommentsAndJunk) {
    CIniFile ini;
    // The line without an equals sign and the one without a key are passed over. A value is split
    // at the first equals sign only, so k2 yields a=b.
    ini.Parse("[A]\nq=\"quoted value\"\n;k=commented\njunk line\n=novalue\nk2=a=b\n");
    std::string value;
    ASSERT_TRUE(ini.Get("A", "q", value));
    EXPECT_EQ(value, "quoted value");
    EXPECT_FALSE(ini.Get("A", ";k", value));
    ASSERT_TRUE(ini.Get("A", "k2", value));
    EXPECT_EQ(value, "a=b");
}

TEST(IniFile, SetKeepsEveryOtherLine) {
    CIniFile ini;
    ini.Parse("# top note\n[A]\nx=1\n; keep me\n\n[B]\ny=2\n");
    // The line keeps its place but takes the spelling of the caller, so x=1 turns into X=5.
    ASSERT_TRUE(ini.Set("a", "X", "5")); // replaces in place
    // The new key goes below the comment but above the blank line, so the gap before the next
    // section remains.
    ASSERT_TRUE(ini.Set("A", "z", "6")); // appended after the last line of the section
    ASSERT_TRUE(ini.Set("C", "w", "7")); // new section at the end
    EXPECT_EQ(ini.Text(), "# top note\n[A]\nX=5\n; keep me\nz=6\n\n[B]\ny=2\n[C]\nw=7\n");
    // A line break in the value would add a line of its own to the file, so Set refuses it, as it
    // does an empty key.
    EXPECT_FALSE(ini.Set("A", "bad", "two\nlines"));
    EXPECT_FALSE(ini.Set("A", "", "v"));
}

TEST(IniFile, DeleteSectionRemovesEveryCopy) {
    CIniFile ini;
    ini.Parse("[MFP]\nMFP.Count=1\n[Other]\nk=v\n[mfp]\nMFP0.Name=old\n");
    // Lookup uses only the first section of a name, but deletion takes them all, whatever their
    // case. A copy left behind would otherwise become the first one and bring its old keys back.
    ASSERT_TRUE(ini.DeleteSection("MFP"));
    EXPECT_EQ(ini.Text(), "[Other]\nk=v\n");
    EXPECT_FALSE(ini.DeleteSection("MFP"));
}

TEST(IniFile, BinaryAndHugeFilesDoNotCrash) {
    CTempFolder folder;
    std::string junk;
    // 7919 is odd, so any 256 steps in a row produce every byte value once, NUL and line breaks
    // included.
    for (int i = 0; i < 5000; ++i)
        junk += static_cast<char>((i * 7919) % 256);
    // The line break after the junk makes sure that the section header starts a line of its own.
    WriteTextFile(folder / "junk.ini", junk + "\n[A]\nk=v\n");
    CIniFile ini;
    ASSERT_TRUE(ini.Load(folder / "junk.ini"));
    std::string value;
    EXPECT_TRUE(ini.Get("A", "k", value));
    // One byte above the limit is enough for Load to refuse the file.
    WriteTextFile(folder / "big.ini", std::string(CIniFile::kMaxFileSize + 1, 'x'));
    EXPECT_FALSE(ini.Load(folder / "big.ini"));
    EXPECT_FALSE(ini.Load(folder / "missing.ini"));
    // A folder is refused just like a missing file.
    EXPECT_FALSE(ini.Load(folder.Path()));
}

TEST(IniFile, SaveIsAtomicAndKeepsTheMode) {
    CTempFolder folder;
    const std::string path = folder / "s.ini";
    WriteTextFile(path, "[A]\nk=1\n");
    ::chmod(path.c_str(), 0640);
    CIniFile ini;
    ASSERT_TRUE(ini.Load(path));
    ASSERT_TRUE(ini.Set("A", "k", "2"));
    ASSERT_TRUE(ini.Save(path));
    EXPECT_EQ(ReadTextFile(path), "[A]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The replacement file has to take over the 0640 set before the save; a newly created file
    // would get its mode from the process defaults.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file stays behind.
    int count = 0;
    // One entry in the folder means that only the settings file itself is left.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 1);
    // Save does not create missing folders.
    EXPECT_FALSE(ini.Save(folder / "missing/s.ini"));
}

// Settings kept elsewhere behind a link (a dotfile folder) stay there.
TEST(IniFile, SaveThroughALinkReplacesTheFileItNames) {
    CTempFolder folder;
    const std::string real = folder / "kept.ini";
    const std::string link = folder / "s.ini";
    WriteTextFile(real, "[A]\nk=1\n");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    CIniFile ini;
    ASSERT_TRUE(ini.Load(link));
    ASSERT_TRUE(ini.Set("A", "k", "2"));
    ASSERT_TRUE(ini.Save(link));
    // Renaming a new file over the link would turn it into a regular file and leave the old
    // settings in the real one.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadTextFile(real), "[A]\nk=2\n");
    // A link whose target does not exist makes Save fail; it neither creates the target nor
    // replaces the link.
    ASSERT_EQ(::symlink((folder / "gone.ini").c_str(), (folder / "dangling.ini").c_str()), 0);
    EXPECT_FALSE(ini.Save(folder / "dangling.ini"));
}

TEST(ProfileIO, ReadRules) {
    CTempFolder folder;
    const std::string path = folder / "p.ini";
    WriteTextFile(path,
                  "[S]\ntab=10\t; ten\nempty=\nblank=   \nmarker=__CPROFILEIO_ERROR_CODE_STRING__\n"
                  "num=42abc\nneg=-3\nlong=-70000\nbig=4294967295\ntext=hello world\n");
    CProfileIO profile(path);
    // 99 occurs nowhere in the file, so it shows whether a failed read has changed the variable.
    // It is set again after the successful read.
    int number = 99;
    ASSERT_TRUE(profile.ReadInt("S", "tab", number));
    EXPECT_EQ(number, 10); // the part before the tab
    number = 99;
    EXPECT_FALSE(profile.ReadInt("S", "empty", number)); // empty = missing
    EXPECT_FALSE(profile.ReadInt("S", "blank", number));
    EXPECT_FALSE(profile.ReadInt("S", "marker", number));
    EXPECT_FALSE(profile.ReadInt("S", "absent", number));
    EXPECT_EQ(number, 99); // untouched on failure
    ASSERT_TRUE(profile.ReadInt("S", "num", number));
    EXPECT_EQ(number, 42); // atoi does not check the digits
    ASSERT_TRUE(profile.ReadInt("S", "neg", number));
    EXPECT_EQ(number, -3);
    long value = 0;
    ASSERT_TRUE(profile.ReadLong("S", "long", value));
    EXPECT_EQ(value, -70000);
    unsigned u = 0;
    ASSERT_TRUE(profile.ReadUnsigned("S", "big", u));
    // The largest 32-bit unsigned value, which would not survive a detour through a signed int.
    EXPECT_EQ(u, 4294967295u);
    std::string text;
    ASSERT_TRUE(profile.ReadString("s", "TEXT", text));
    EXPECT_EQ(text, "hello world");
    EXPECT_FALSE(profile.ReadString(nullptr, "text", text));
    // An object built without a path has no file to read, so the lookup fails.
    EXPECT_FALSE(CProfileIO().ReadString("S", "text", text)); // no system-wide profile
}

TEST(ProfileIO, WritesAndLongValues) {
    CTempFolder folder;
    const std::string path = folder / "w.ini";
    CProfileIO profile(path);
    ASSERT_TRUE(profile.WriteInt("S", "i", -5));
    ASSERT_TRUE(profile.WriteLong("S", "l", -123456789L));
    ASSERT_TRUE(profile.WriteUnsigned("S", "u", 4000000000u));
    ASSERT_TRUE(profile.WriteString("S", "s", "text"));
    EXPECT_FALSE(profile.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(profile.WriteString("S", nullptr, "v"));
    EXPECT_EQ(ReadTextFile(path), "[S]\ni=-5\nl=-123456789\nu=4000000000\ns=text\n");
    ASSERT_TRUE(profile.WriteString("S", "s", nullptr)); // a null value deletes the key
    // Succeeds because deleting a key leaves its section header in place; once that is gone too,
    // the file is empty.
    ASSERT_TRUE(profile.DeleteSection("S"));
    EXPECT_EQ(ReadTextFile(path), "");

    const std::string longValue(2000, 'v');
    // The write is not limited in length; it is the read that cuts 2000 characters down to 1023,
    // leaving one byte for the terminator.
    ASSERT_TRUE(profile.WriteString("S", "long", longValue.c_str()));
    std::string read;
    ASSERT_TRUE(profile.ReadString("S", "long", read));
    EXPECT_EQ(read.size(), 1023u); // the 1024-byte buffer of the profile API
    EXPECT_FALSE(CProfileIO(folder / "no/such/dir.ini").WriteInt("S", "k", 1));
}

TEST(ProfileIO, BatchWritesOnce) {
    CTempFolder folder;
    const std::string path = folder / "b.ini";
    WriteTextFile(path, "[Keep]\nx=1\n");
    CProfileIO profile(path);
    ASSERT_TRUE(profile.BeginUpdate());
    profile.WriteInt("S", "a", 1);
    profile.WriteInt("S", "b", 2);
    int value = 0;
    ASSERT_TRUE(profile.ReadInt("S", "b", value)); // reads see the pending copy
    EXPECT_EQ(value, 2);
    EXPECT_EQ(ReadTextFile(path), "[Keep]\nx=1\n"); // nothing on disk yet
    ASSERT_TRUE(profile.EndUpdate());
    EXPECT_EQ(ReadTextFile(path), "[Keep]\nx=1\n[S]\na=1\nb=2\n");
    // The first EndUpdate closed the batch, so a second one has nothing to finish and fails.
    EXPECT_FALSE(profile.EndUpdate());
}

} // namespace
