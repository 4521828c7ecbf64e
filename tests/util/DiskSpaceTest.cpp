/*
 * Checks rounding, the free-space rules and the disk queries, mostly against a fake source whose
 * figures each test sets. The fixture installs that fake before a test and withdraws it
 * afterwards, so whatever the queries return in between comes from the fake. One test goes without
 * the fixture and asks the real file system about a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "TestSupport.h"
#include "util/DiskSpace.h"

namespace {

// The path is recorded before the failure check, so a test sees what was asked even when the query
// fails; a failing query leaves the output as it was.
class CFakeSpace : public IFreeSpaceSource {
public:
    bool Query(const std::string& path, DiskSpaceInfo& out) override {
        lastPath = path;
        if (fail)
            return false;
        out = info;
        return true;
    }
    DiskSpaceInfo info;
    bool fail = false;
    std::string lastPath;
};

class DiskSpace : public ::testing::Test {
protected:
    void SetUp() override { SetFreeSpaceSource(&fake); }
    // The source is a bare pointer to a fixture member, so it has to be withdrawn before the
    // fixture is destroyed.
    void TearDown() override { SetFreeSpaceSource(nullptr); }
    CFakeSpace fake;
};

TEST(CeilToMultiple, Table) {
    // Each row is value, multiple, expected result: 4097 goes up to 8192, an exact multiple stays,
    // and a multiple of zero or less gives -1.
    const int64_t cases[][3] = {{10, 4, 12}, {12, 4, 12},     {5, 0, -1},        {5, -3, -1},
                                {0, 4, 0},   {1, 4096, 4096}, {4097, 4096, 8192}};
    for (const auto& c : cases)
        EXPECT_EQ(CeilToMultiple(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST_F(DiskSpace, HasFreeSpaceRules) {
    fake.info.availableBytes = 1000;
    struct Case {
        uint64_t need;
        int percent;
        bool expected;
    };
    // With 1000 bytes available, 50 percent sets the limit at 500: 499 fits, 500 does not. At zero
    // percent or below even a need of 0 is refused.
    const Case cases[] = {
        {999, 100, true}, {1000, 100, false}, // equal is not enough
        {999, 150, true}, {1000, 150, false}, // 150 behaves as 100
        {499, 50, true},  {500, 50, false},   {0, 0, false}, {0, -20, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasFreeSpace("/x", c.need, c.percent), c.expected)
            << c.need << " at " << c.percent << "%";
    // A failed query counts as no space, even for a need of 0.
    fake.fail = true;
    EXPECT_FALSE(HasFreeSpace("/x", 0, 100));
}

TEST_F(DiskSpace, HugeDiskDoesNotWrap) {
    // Multiplying this figure by 100 before dividing would overflow 64 bits and make a huge disk
    // look full.
    fake.info.availableBytes = UINT64_MAX - 5;
    EXPECT_TRUE(HasFreeSpace("/x", UINT64_MAX / 2, 100));
}

TEST_F(DiskSpace, RootBasedQueries) {
    fake.info.totalBytes = 10ull * 1024 * 1024 * 1024;
    fake.info.freeBytes = 223456789;
    fake.info.availableBytes = 123456789; // less: the superuser's reserve
    fake.info.blockSize = 4096;
    uint64_t freeBytes = 0;
    ASSERT_TRUE(GetFreeBytes("/proc/self/status", freeBytes));
    EXPECT_EQ(freeBytes, 123456789u) << "what an unprivileged user may write";
    EXPECT_EQ(fake.lastPath, "/proc/"); // the mount that holds the path
    EXPECT_FALSE(GetFreeBytes("relative", freeBytes));
    EXPECT_EQ(GetDiskSizeKB("/"), 10ll * 1024 * 1024);
    EXPECT_EQ(GetClusterSize("/"), 4096);
    fake.fail = true;
    EXPECT_EQ(GetDiskSizeKB("/"), -1);
    EXPECT_EQ(GetClusterSize("/"), -1);
}

TEST(DiskSpaceReal, StatvfsAnswers) {
    CTempFolder folder;
    uint64_t available = 0;
    ASSERT_TRUE(GetAvailableBytes(folder.Path(), available));
    EXPECT_GT(available, 0u);
    EXPECT_GT(GetClusterSize(folder.Path()), 0);
    EXPECT_FALSE(GetAvailableBytes(folder / "missing", available));
}

} // namespace
