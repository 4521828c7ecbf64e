/*
 * Runs the folder helpers on real files under a temporary folder: pruning by age, deleting a whole
 * tree, and making a folder private to one account. Each test builds its own tree, so none depends
 * on another. No test waits for files to age: pruning takes its present time from the rule, which
 * is set relative to a status change read back from disk.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "TestSupport.h"
#include "util/FileSystem.h"
#include "util/FolderTree.h"
#include "util/UniqueFd.h"

namespace {

constexpr int64_t kDay = 86400;

// Uses lstat, so a link counts as existing whatever became of its target. Any lstat failure reads
// as absent, not just a missing name.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// EXPECT is used because ASSERT needs a function returning void; on failure the zeroed struct
// makes the result 0.
int64_t StatusTime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<int64_t>(st.st_ctime);
}

// The age of a file runs from its status change, not from the modification
// time it was given; the folder that is kept and link targets are never
// touched; emptied sub-folders go, the walked folder stays.
TEST(PruneFolderAt, AgesRunFromTheStatusChangeAndLinksAreNeverFollowed) {
    CTempFolder base;
    const std::string root = base / "root";
    const std::string outside = base / "outside";
    ASSERT_TRUE(CreateFolderPath(root + "/keep") && CreateFolderPath(root + "/sub/deeper"));
    ASSERT_TRUE(CreateFolderPath(outside));
    WriteTextFile(outside + "/precious", "x");
    WriteTextFile(root + "/keep/kept", "x");
    WriteTextFile(root + "/sub/deeper/old", "x");
    WriteTextFile(root + "/top", "x");
    ASSERT_TRUE(SetCreationTime(root + "/top", 1000)); // an old stamp, written today
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/link").c_str()), 0);
    // Read after SetCreationTime, because setting a file's times moves its status change to the
    // present.
    const int64_t written = StatusTime(root + "/top");

    // Both passes below share this descriptor, so the first must leave it open and fit for another
    // listing.
    const CUniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir.IsValid());
    PruneRule rule;
    rule.days = 5;
    // 5 * 86400 - 60 = 431940 seconds of age, one minute short of the limit.
    rule.now = written + 5 * kDay - 60;
    rule.keep = root + "/keep";
    EXPECT_TRUE(PruneFolderAt(dir.Get(), root, rule));
    EXPECT_TRUE(Exists(root + "/top")) << "4 days and 23 hours after it was written";
    EXPECT_TRUE(Exists(root + "/link"));

    // The extra minute also covers entries created slightly later than top, such as the link.
    rule.now = written + 5 * kDay + 60;
    EXPECT_TRUE(PruneFolderAt(dir.Get(), root, rule));
    EXPECT_FALSE(Exists(root + "/top"));
    EXPECT_FALSE(Exists(root + "/link")) << "a link goes as a link";
    EXPECT_FALSE(Exists(root + "/sub")) << "emptied folders go";
    EXPECT_TRUE(Exists(root + "/keep/kept"));
    EXPECT_TRUE(Exists(outside + "/precious"));
    EXPECT_TRUE(Exists(root));
}

TEST(DeleteFolderTree, RemovesTheTreeButNotWhatLinksPointTo) {
    CTempFolder base;
    const std::string tree = base / "tree";
    ASSERT_TRUE(CreateFolderPath(tree + "/a/b"));
    // Made read-only next: unlinking needs write permission on the folder, not on the file.
    WriteTextFile(tree + "/a/b/file", "x");
    ::chmod((tree + "/a/b/file").c_str(), 0444);
    WriteTextFile(base / "target", "x");
    ASSERT_EQ(::symlink((base / "target").c_str(), (tree + "/a/link").c_str()), 0);
    ASSERT_EQ(::symlink(tree.c_str(), (base / "treelink").c_str()), 0);

    EXPECT_TRUE(DeleteFolderTree(base / "treelink")) << "a link is not a folder to delete";
    EXPECT_TRUE(Exists(tree + "/a/b/file"));
    EXPECT_TRUE(DeleteFolderTree(tree + "/"));
    EXPECT_FALSE(Exists(tree));
    EXPECT_TRUE(Exists(base / "target"));
    EXPECT_TRUE(DeleteFolderTree(tree)) << "nothing left counts as deleted";
}

TEST(EnsurePrivateFolder, OnlyARealFolderOfTheAccountClosedToOthers) {
    CTempFolder base;
    const unsigned me = static_cast<unsigned>(::geteuid());
    EXPECT_EQ(UserTempFolderPath("/tmp", 1000), "/tmp/arkleto-1000/");
    EXPECT_NE(UserTempFolderPath("/tmp/", 1000), UserTempFolderPath("/tmp/", 1001));

    const std::string made = base / "made";
    ASSERT_TRUE(EnsurePrivateFolder(made, me));
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string open = base / "open";
    // The umask can narrow the mode given to mkdir, so chmod sets the wide one explicitly.
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ::chmod(open.c_str(), 0777);
    ASSERT_TRUE(EnsurePrivateFolder(open + "/", me));
    ASSERT_EQ(::stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "narrowed";

    // The link leads to a folder that passed above, so the refusal must come from the link itself.
    ASSERT_EQ(::symlink(made.c_str(), (base / "link").c_str()), 0);
    EXPECT_FALSE(EnsurePrivateFolder(base / "link", me));
    WriteTextFile(base / "file", "x");
    EXPECT_FALSE(EnsurePrivateFolder(base / "file", me));
    // Asking for another user ID gives an owner mismatch without needing a second account.
    EXPECT_FALSE(EnsurePrivateFolder(made, me + 1)) << "someone else's";
    EXPECT_FALSE(EnsurePrivateFolder(base / "no/parent", me));
}

} // namespace
