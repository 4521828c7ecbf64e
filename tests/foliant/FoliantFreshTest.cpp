#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "TestPdf.h"
#include "foliant/Foliant.h"

namespace {

// Runs alone in its program: it needs the state of a freshly loaded library.
TEST(FoliantFresh, HandlesAndLastErrorAcrossTheLifecycle) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("foliant-fresh-" + std::to_string(::getpid()) + ".pdf"))
                                 .string();
    ASSERT_TRUE(WriteBytes(path, MakeTestPdf({HalfBlackPage(612, 792)})));

    EXPECT_EQ(Foliant_GetLastError(), 0);
    // Before initialising: -1, and the last error takes the internal error
    // as it stands, untouched by the call.
    EXPECT_EQ(Foliant_OpenFile(path.c_str()), -1);
    EXPECT_EQ(Foliant_GetLastError(), 0);
    EXPECT_EQ(Foliant_OpenFile(nullptr), -1);
    EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(Foliant_CloseFile(1), 0);
    EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_HANDLE);
    EXPECT_EQ(Foliant_OpenFile(path.c_str()), -1);
    EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_HANDLE);

    ASSERT_EQ(Foliant_Initialize(), 1);
    EXPECT_EQ(Foliant_Initialize(), 0);
    EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_RENDERER);

    // The first initialisation survives the refused second one.
    EXPECT_EQ(Foliant_OpenFile(path.c_str()), 1);
    EXPECT_EQ(Foliant_OpenFile(path.c_str()), 2);
    EXPECT_EQ(Foliant_CloseFile(1), 1);
    EXPECT_EQ(Foliant_OpenFile(path.c_str()), 3);
    EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_RENDERER); // successes leave it

    // Uninitialising closes 2 and 3; the counter goes on.
    EXPECT_EQ(Foliant_Uninitialize(), 1);
    int pages = 0;
    EXPECT_EQ(Foliant_GetFileInfo(3, &pages), 0);
    EXPECT_EQ(Foliant_GetLastError(), FOLIANT_ERROR_HANDLE);
    ASSERT_EQ(Foliant_Initialize(), 1);
    EXPECT_EQ(Foliant_GetFileInfo(2, &pages), 0);
    EXPECT_EQ(Foliant_OpenFile(path.c_str()), 4);
    EXPECT_EQ(Foliant_GetFileInfo(4, &pages), 1);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(Foliant_Uninitialize(), 1);
    EXPECT_EQ(Foliant_Uninitialize(), 1);
    std::filesystem::remove(path);
}

} // namespace
