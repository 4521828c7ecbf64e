/*
 * Runs the file and folder helpers against real entries in a temporary folder that each test makes
 * for itself, so results can be compared with what was just written. Mount table parsing and the
 * mapping from file system type to drive type work on fixed text and tables instead, independent
 * of the machine. Path drive types are checked through a fake source and then, loosely, through
 * the real one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "util/FileSystem.h"

namespace {

TEST(CreateFolderPath, CreatesMissingLevelsFromTheTop) {
    CTempFolder base;
    const std::string first = base / "one";
    // The first level is made by hand, so the call starts from a path that exists only in part and
    // has to add two levels.
    ASSERT_EQ(::mkdir(first.c_str(), 0755), 0);
    const std::string deepest = first + "/two/three";
    EXPECT_FALSE(IsFolder(first + "/two"));
    ASSERT_TRUE(CreateFolderPath(deepest));
    EXPECT_TRUE(IsFolder(first + "/two"));
    EXPECT_TRUE(IsFolder(deepest));
    EXPECT_TRUE(CreateFolderPath(deepest + "/")); // existing: true
}

TEST(CreateFolderPath, Refusals) {
    CTempFolder base;
    WriteTextFile(base / "file", "x");
    // The base folder is fine here; it is the plain file as a middle level that makes the call
    // fail.
    EXPECT_FALSE(CreateFolderPath(base / "file/sub")); // a file in the way
    EXPECT_FALSE(CreateFolderPath("relative/dir"));
    EXPECT_FALSE(CreateFolderPath("ab"));
    EXPECT_FALSE(CreateFolderPath(""));
    EXPECT_TRUE(CreateFolderPath(base / "a//b/")); // doubled separators are harmless
    EXPECT_TRUE(IsFolder(base / "a/b"));
}

TEST(FileQueries, FilesAndFolders) {
    CTempFolder base;
    WriteTextFile(base / "f.txt", "12345");
    EXPECT_TRUE(IsFile(base / "f.txt"));
    EXPECT_FALSE(IsFolder(base / "f.txt"));
    EXPECT_TRUE(IsFolder(base.Path()));
    EXPECT_FALSE(IsFile(base.Path()));
    EXPECT_FALSE(IsFile(base / "missing"));

    uint32_t length = 0;
    ASSERT_TRUE(GetFileLength(base / "f.txt", length));
    EXPECT_EQ(length, 5u);
    EXPECT_FALSE(GetFileLength(base / "missing", length));
    // A folder has no file length: the call fails rather than giving the size of the directory
    // entry.
    EXPECT_FALSE(GetFileLength(base.Path(), length));

    // The flag starts as the opposite of the expected answer, so the check below fails if the call
    // returns true without writing it.
    bool readOnly = true;
    ASSERT_TRUE(IsReadOnly(base / "f.txt", readOnly));
    EXPECT_FALSE(readOnly);
    ASSERT_TRUE(SetReadOnly(base / "f.txt", true));
    ASSERT_TRUE(IsReadOnly(base / "f.txt", readOnly));
    EXPECT_TRUE(readOnly);
    ASSERT_TRUE(SetReadOnly(base / "f.txt", false));
    ASSERT_TRUE(IsReadOnly(base / "f.txt", readOnly));
    EXPECT_FALSE(readOnly);
    EXPECT_FALSE(IsReadOnly(base / "missing", readOnly));
    EXPECT_FALSE(SetReadOnly(base / "missing", true));

    // Whole seconds since 1970 must come back exactly as they were set.
    ASSERT_TRUE(SetCreationTime(base / "f.txt", 1075262960));
    int64_t stamp = 0;
    ASSERT_TRUE(GetCreationTime(base / "f.txt", stamp));
    EXPECT_EQ(stamp, 1075262960);
    EXPECT_FALSE(SetCreationTime(base / "missing", 1));
    EXPECT_FALSE(GetCreationTime(base / "missing", stamp));
}

TEST(FileQueries, Listing) {
    CTempFolder base;
    WriteTextFile(base / "b.jpg", "");
    WriteTextFile(base / "a.pdf", "");
    WriteTextFile(base / "noext", "");
    ASSERT_EQ(::mkdir((base / "sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((base / "414243").c_str(), 0755), 0);

    // The old entry must be gone after the call: results replace the list and are not appended to
    // it.
    std::vector<std::string> list = {"stale"};
    ASSERT_EQ(ListFiles(base.Path(), nullptr, list), 3);
    // Files come back as full paths in name order, although b.jpg was written before a.pdf. The
    // two folders are left out.
    EXPECT_EQ(list, (std::vector<std::string>{base / "a.pdf", base / "b.jpg", base / "noext"}));
    ASSERT_EQ(ListFiles(base.Path(), "*.*", list), 3); // "*.*" also matches names without a dot
    ASSERT_EQ(ListFiles(base.Path(), "*.jpg", list), 1);
    EXPECT_EQ(list[0], base / "b.jpg");
    ASSERT_EQ(ListSubfolders(base.Path(), nullptr, list), 2);
    // Unlike files, sub-folders are listed by bare name, without the path of their parent.
    EXPECT_EQ(list, (std::vector<std::string>{"414243", "sub"}));
    // -1 tells a folder that can't be listed from an empty one, which has a count of 0. A file
    // given as the folder fails the same way.
    EXPECT_EQ(ListFiles(base / "missing", nullptr, list), -1);
    EXPECT_EQ(ListSubfolders(base / "b.jpg", nullptr, list), -1);
}

// MakeProbeFile creates the missing folder levels itself, then leaves an empty or new file there
// under a numbered name. The second call finds number 0 taken by the first file, which is still
// there, and moves on to 1.
TEST(FileQueries, ProbeFile) {
    CTempFolder base;
    const std::string folder = base / "User/deeper";
    std::string first;
    ASSERT_TRUE(MakeProbeFile(folder, first));
    EXPECT_EQ(first, folder + "/U0000000.tmp");
    EXPECT_TRUE(IsFile(first));
    std::string second;
    ASSERT_TRUE(MakeProbeFile(folder, second));
    EXPECT_EQ(second, folder + "/U0000001.tmp");
    // A plain file where a folder level is needed makes the probe fail, as no folder can be
    // created below it.
    WriteTextFile(base / "blocker", "");
    EXPECT_FALSE(MakeProbeFile(base / "blocker/x", second));
}

TEST(FileQueries, ShortcutsAreSymlinksAndLinkEntries) {
    CTempFolder base;
    WriteTextFile(base / "target.pdf", "");
    // The link holds a relative target, which has to be resolved against the folder of the link
    // and not against the working directory.
    ASSERT_EQ(::symlink("target.pdf", (base / "link").c_str()), 0);
    std::string target;
    ASSERT_TRUE(ResolveShortcut(base / "link", target));
    EXPECT_EQ(target, base / "target.pdf");
    WriteTextFile(base / "docs.desktop",
                  "[Desktop Entry]\nType=Link\nURL=file:///srv/docs\nName=Docs\n");
    ASSERT_TRUE(ResolveShortcut(base / "docs.desktop", target));
    EXPECT_EQ(target, "/srv/docs");
    WriteTextFile(base / "app.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
    // An entry that starts a program has no target to resolve, and neither has an ordinary file.
    EXPECT_FALSE(ResolveShortcut(base / "app.desktop", target));
    EXPECT_FALSE(ResolveShortcut(base / "target.pdf", target));
    EXPECT_FALSE(ResolveShortcut(base / "missing", target));
}

TEST(MountTable, ParsesAndFindsTheLongestMountPoint) {
    // The six lines give five entries, as the one without fields is skipped; the tmpfs line
    // therefore ends up at index 4. The kernel writes a space in a mount point as the octal escape
    // \040, which the parser has to turn back.
    const std::string text = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "30 22 0:40 / /home rw - ext4 /dev/sda2 rw\n"
                             "31 22 0:41 / /mnt/my\\040share rw - cifs //server/share rw\n"
                             "32 22 0:42 / /media/cd ro - iso9660 /dev/sr0 ro\n"
                             "garbage line without fields\n"
                             "33 22 0:43 / /run/user/1000 rw shared:5 master:1 - tmpfs tmpfs rw\n";
    const auto mounts = ParseMountInfo(text);
    ASSERT_EQ(mounts.size(), 5u);
    EXPECT_EQ(mounts[2].mountPoint, "/mnt/my share");
    EXPECT_EQ(mounts[2].fsType, "cifs");
    EXPECT_EQ(mounts[2].source, "//server/share");
    EXPECT_EQ(mounts[4].fsType, "tmpfs"); // optional fields before the dash

    // A mount point matches only at a path separator or at the end of the path: /homeless/x starts
    // with the letters of /home but belongs to the root mount. Among several matches the longest
    // wins, so /home/u/file gives /home and not the root.
    const std::pair<const char*, const char*> lookups[] = {
        {"/home/u/file", "/home"},
        {"/home", "/home"},
        {"/homeless/x", "/"},
        {"/mnt/my share/a", "/mnt/my share"},
        {"/run/user/1000/x", "/run/user/1000"},
        {"/etc", "/"},
    };
    for (const auto& [path, point] : lookups) {
        const MountEntry* mount = FindMountFor(mounts, path);
        ASSERT_NE(mount, nullptr) << path;
        EXPECT_EQ(mount->mountPoint, point) << path;
    }
    EXPECT_EQ(FindMountFor(mounts, "relative"), nullptr);
}

TEST(DriveTypes, FromFileSystemType) {
    // Each row is file system type, removable flag, expected drive type. The flag turns ext4 from
    // 3 into 2, but iso9660 stays 5 even when removable, so the optical types have to be decided
    // before the flag.
    const std::tuple<const char*, bool, int> cases[] = {
        {"ext4", false, 3},  {"xfs", false, 3},         {"ext4", true, 2},
        {"vfat", true, 2},   {"nfs", false, 4},         {"nfs4", false, 4},
        {"cifs", false, 4},  {"smb3", false, 4},        {"fuse.sshfs", false, 4},
        {"sshfs", false, 4}, {"fuse.rclone", false, 4}, {"iso9660", true, 5},
        {"udf", false, 5},   {"tmpfs", false, 6},       {"ramfs", false, 6},
    };
    for (const auto& [fs, removable, type] : cases)
        EXPECT_EQ(DriveTypeFromFsType(fs, removable), type) << fs;
}

class CFakeDriveTypes : public IDriveTypeSource {
public:
    int DriveTypeOf(const std::string& path) override {
        asked = path;
        return answer;
    }
    int answer = kDriveRemote;
    std::string asked;
};

TEST(DriveTypes, PathDriveTypeUsesTheSourceAfterShortcuts) {
    CTempFolder base;
    CFakeDriveTypes fake;
    SetDriveTypeSource(&fake);
    // Empty and relative paths give 0 although the fake would answer remote, so they are turned
    // away without using its answer.
    EXPECT_EQ(GetPathDriveType(""), 0);
    EXPECT_EQ(GetPathDriveType("relative/x"), 0);
    EXPECT_EQ(GetPathDriveType("/srv/x"), kDriveRemote);
    ASSERT_EQ(::symlink("/net/host/share", (base / "lnk").c_str()), 0);
    // The link has to be followed before the source is asked: the fake must see the target, not
    // the path of the link, and its answer must come back unchanged.
    fake.answer = kDriveMissingNetworkPath;
    EXPECT_EQ(GetPathDriveType(base / "lnk"), 255);
    EXPECT_EQ(fake.asked, "/net/host/share");
    SetDriveTypeSource(nullptr);
}

TEST(DriveTypes, RealSourceKnowsProcAndRoot) {
    EXPECT_EQ(GetPathDriveType("/proc/self"), kDriveFixed); // proc: neither network nor RAM
    const int root = GetPathDriveType("/");
    // What the root folder lies on depends on the machine running the test, so only the range of
    // known types is checked.
    EXPECT_GE(root, 2);
    EXPECT_LE(root, 6);
}

} // namespace
