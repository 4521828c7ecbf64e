#include <gtest/gtest.h>

#include "TestSupport.h"
#include "util/FileSystem.h"
#include "util/TempNames.h"

namespace {

TEST(MakeTempFile, NamesAndCounter) {
    CTempFolder folder;
    SetTempNameState('A', 1);
    std::string path;
    ASSERT_TRUE(MakeTempFile(folder.Path(), 0, path));
    EXPECT_EQ(path, folder / "_A000001.jpg");
    EXPECT_TRUE(IsFile(path));
    // The counter stayed: the next call meets that name first and moves on.
    ASSERT_TRUE(MakeTempFile(folder.Path(), 0, path));
    EXPECT_EQ(path, folder / "_A000002.jpg");
    ASSERT_TRUE(MakeTempFile(folder.Path(), -1, path));
    EXPECT_EQ(path, folder / "_A000002.tmp"); // another extension, same counter
    ASSERT_TRUE(MakeTempFile(folder.Path(), 1, path));
    EXPECT_EQ(path, folder / "_A000002.tif");
    ASSERT_TRUE(MakeTempFile(folder.Path(), 2, path));
    EXPECT_EQ(path, folder / "_A000002.pdf");
    EXPECT_FALSE(MakeTempFile(folder.Path(), 3, path));
    EXPECT_FALSE(MakeTempFile(folder.Path(), -2, path));
}

TEST(MakeTempFile, CounterWrapsAndLetterMovesOn) {
    CTempFolder folder;
    SetTempNameState('Z', 1000000);
    std::string path;
    ASSERT_TRUE(MakeTempFile(folder.Path(), 2, path));
    EXPECT_EQ(path, folder / "_Z1000000.pdf");
    ASSERT_TRUE(MakeTempFile(folder.Path(), 2, path));
    EXPECT_EQ(path, folder / "_A000001.pdf"); // after Z comes A again
    char letter = 0;
    int counter = 0;
    GetTempNameState(letter, counter);
    EXPECT_EQ(letter, 'A');
    EXPECT_EQ(counter, 1);
}

TEST(MakeTempFile, BoundedWhenNothingCanBeCreated) {
    CTempFolder folder;
    WriteTextFile(folder / "plainfile", "");
    std::string path;
    EXPECT_FALSE(MakeTempFile(folder / "missing", -1, path));
    EXPECT_FALSE(MakeTempFile(folder / "plainfile", -1, path));
    EXPECT_FALSE(MakeTempFile("", -1, path));
}

TEST(MakeTempFile, BoundedWhenEveryNameIsTaken) {
    CTempFolder folder;
    SetTempNameState('B', 1);
    // A folder full of taken names: the search gives up after its bound.
    for (int i = 1; i <= kMaxTempNameAttempts; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "_B%06d.tmp", i);
        WriteTextFile(folder / name, "");
    }
    std::string path;
    EXPECT_FALSE(MakeTempFile(folder.Path(), -1, path));
    ASSERT_TRUE(MakeTempFile(folder.Path(), -1, path)); // the next call goes on from there
    EXPECT_EQ(path, folder / "_B010001.tmp");
}

} // namespace
