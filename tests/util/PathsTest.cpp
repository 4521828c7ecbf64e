/*
 * Checks the path helpers: joining, making absolute, splitting into parts, and finding the mount
 * point and the program folder. MakeAbsolutePath works on the text alone, while MakeAbsoluteFolder
 * also follows links where the folder exists, so only the latter's test builds folders on disk.
 * The program folder override is shared state that outlasts a call, which is why its test puts it
 * back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "TestSupport.h"
#include "util/Paths.h"

namespace {

// Also serves the MakeAbsolutePath table, where b is unused and null.
struct JoinCase {
    const char* a;
    const char* b;
    const char* expected;
};

TEST(JoinPath, Table) {
    const JoinCase cases[] = {
        {"/base", "name", "/base/name"},
        {"/base/", "name", "/base/name"},
        {"/base/", "/name", "/base/name"}, // exactly one separator
        {"/base", "/name", "/base/name"},
        {"/base/", "//name", "/base//name"}, // only one leading '/' is dropped
        {"", "name", ""},
        {"/base", "", ""},
        {"", "", ""},
        {"/", "x", "/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinPath(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(MakeAbsolutePath, NormalisesWithoutTouchingTheDisk) {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    const JoinCase cases[] = {
        {"/a/b/c", nullptr, "/a/b/c"},
        {"/a/b/c/", nullptr, "/a/b/c/"}, // one trailing separator is kept
        {"//a///b//", nullptr, "/a/b/"},
        {"/a/./b/../c", nullptr, "/a/c"},
        {"/a/b/..", nullptr, "/a"},
        {"/..", nullptr, "/"},
        {"/../../x", nullptr, "/x"},
        {"/", nullptr, "/"},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(MakeAbsolutePath(c.a, out)) << c.a;
        EXPECT_EQ(out, c.expected) << c.a;
    }
    std::string out;
    ASSERT_TRUE(MakeAbsolutePath("sub/../x", out));
    // In the root folder the working folder is already "/", and adding "/x" to it would give
    // "//x"; the prefix is dropped for that case.
    EXPECT_EQ(out, (here == "/" ? "" : here) + "/x") << "relative to the working folder";
    ASSERT_TRUE(MakeAbsolutePath("", out));
    EXPECT_EQ(out, here);
    // With its leading slash the path is PATH_MAX + 1 characters long, which has to fail and not
    // be cut.
    EXPECT_FALSE(MakeAbsolutePath("/" + std::string(PATH_MAX, 'a'), out));
}

TEST(MakeAbsoluteFolder, DropsTheSeparatorAndResolvesLinksOfExistingFolders) {
    CTempFolder temp;
    const std::string real = temp / "real";
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(real.c_str(), (temp / "link").c_str()), 0);
    std::string resolvedReal;
    // The resolved form is kept as the reference because the temporary folder may itself lie
    // behind a link; comparing with the unresolved path could then fail. The last letter is the l
    // of "real", so the slash is gone.
    ASSERT_TRUE(MakeAbsoluteFolder(real + "/", resolvedReal));
    EXPECT_EQ(resolvedReal.back(), 'l');
    std::string out;
    ASSERT_TRUE(MakeAbsoluteFolder(temp / "link/", out));
    EXPECT_EQ(out, resolvedReal);
    ASSERT_TRUE(MakeAbsoluteFolder(temp / "missing/./a/../b/", out));
    // "/missing/b" is exactly 10 characters. Only this tail is compared, so the test does not
    // depend on how the temporary folder in front of it is written.
    EXPECT_EQ(out.substr(out.size() - 10), "/missing/b") << "lexical when it does not exist";
}

TEST(Paths, TrailingSeparator) {
    EXPECT_EQ(SetTrailingSlash("/a", true), "/a/");
    EXPECT_EQ(SetTrailingSlash("/a/", true), "/a/");
    EXPECT_EQ(SetTrailingSlash("/a/", false), "/a");
    EXPECT_EQ(SetTrailingSlash("/a//", false), "/a/"); // only one goes
    EXPECT_EQ(SetTrailingSlash("/a", false), "/a");
}

TEST(Paths, Components) {
    std::string out;
    EXPECT_TRUE(GetFolderPart("/x/y/file.pdf", out));
    EXPECT_EQ(out, "/x/y/");
    EXPECT_FALSE(GetFolderPart("file.pdf", out));
    EXPECT_FALSE(GetFolderPart("", out));
    EXPECT_EQ(GetFileName("/x/y/file.tar.gz"), "file.tar.gz");
    EXPECT_EQ(GetFileStem("/x/y/file.tar.gz"), "file.tar");
    EXPECT_EQ(GetFileStem("/x.d/noext"), "noext");

    EXPECT_TRUE(GetExtension("/x/file.PDF", true, out));
    EXPECT_EQ(out, ".PDF");
    EXPECT_TRUE(GetExtension("/x/file.PDF", false, out));
    EXPECT_EQ(out, "PDF");
    // The old content must be replaced: a name without an extension is a success with an empty
    // result. The dot in the folder "/x.d" does not count as one.
    out = "stale";
    EXPECT_TRUE(GetExtension("/x.d/noext", true, out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(GetExtension("", true, out));
}

TEST(Paths, FileTypeCode) {
    // Codes are 0 for jpg, 1 for tif and 2 for pdf, whatever the case and with blanks around the
    // path ignored. Only the last extension counts, so "a.pdf.txt" has no code.
    const std::pair<const char*, int> cases[] = {
        {"a.jpg", 0},   {"A.JPG", 0},   {"scan.Tif", 1}, {"doc.pdf", 2},    {" doc.pdf  ", 2},
        {"a.jpeg", -1}, {"a.tiff", -1}, {"noext", -1},   {"a.pdf.txt", -1}, {"", -1},
    };
    for (const auto& [path, code] : cases)
        EXPECT_EQ(GetFileTypeCode(path), code) << path;
}

TEST(Paths, RootFolderIsAMountPoint) {
    std::string root;
    ASSERT_TRUE(GetRootFolder("/", root));
    EXPECT_EQ(root, "/");
    // Relies on /proc being a mount of its own, as on a usual Linux system; the answer is then
    // "/proc/" and not "/".
    ASSERT_TRUE(GetRootFolder("/proc/self/status", root));
    EXPECT_EQ(root, "/proc/");
    EXPECT_FALSE(GetRootFolder("relative/path", root));
    EXPECT_FALSE(GetRootFolder("", root));
}

TEST(Paths, ProgramFolderOverride) {
    SetProgramFolderOverride("/opt/somewhere");
    EXPECT_EQ(GetProgramFolder(), "/opt/somewhere/");
    std::string viewer;
    ASSERT_TRUE(GetViewerPath(viewer));
    EXPECT_EQ(viewer, "/opt/somewhere/viewlet");
    // Takes the override back, so that the real program folder is seen here and by tests that run
    // later in the same process.
    SetProgramFolderOverride("");
    const std::string real = GetProgramFolder();
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real.back(), '/');
}

} // namespace
