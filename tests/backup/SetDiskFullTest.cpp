#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SetTestSupport.h"
#include "backup/BackupSet.h"
#include "config/PrinterEntry.h"
#include "util/MessageReport.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMsgWriteFailed = 2355;
constexpr uint32_t kMsgNotEnoughSpace = 2356;

// Fails one write step of a set with one errno, every time it comes.
struct WriteFaultCase {
    SetWriteStep step;
    int err;
    // Resource id of the text the error must begin with; code below is the number the error itself
    // must carry.
    uint32_t message;
    uint32_t code;
};

// The errno picks the message: ENOSPC and EDQUOT mean no space, EIO and EACCES a general failure.
// The step alone picks the code: 1106 for the header, 1105 for the manifest, 1107 for the others.
constexpr WriteFaultCase kCases[] = {
    {SetWriteStep::kHeader, ENOSPC, kMsgNotEnoughSpace, 1106},
    {SetWriteStep::kHeader, EIO, kMsgWriteFailed, 1106},
    {SetWriteStep::kContent, ENOSPC, kMsgNotEnoughSpace, 1107},
    {SetWriteStep::kContent, EDQUOT, kMsgNotEnoughSpace, 1107},
    {SetWriteStep::kContent, EIO, kMsgWriteFailed, 1107},
    {SetWriteStep::kManifest, ENOSPC, kMsgNotEnoughSpace, 1105},
    {SetWriteStep::kManifest, EDQUOT, kMsgNotEnoughSpace, 1105},
    {SetWriteStep::kSync, ENOSPC, kMsgNotEnoughSpace, 1107},
    {SetWriteStep::kSync, EDQUOT, kMsgNotEnoughSpace, 1107},
    {SetWriteStep::kSync, EIO, kMsgWriteFailed, 1107},
    {SetWriteStep::kDescriptor, ENOSPC, kMsgNotEnoughSpace, 1107},
    {SetWriteStep::kDescriptor, EDQUOT, kMsgNotEnoughSpace, 1107},
    {SetWriteStep::kDescriptor, EACCES, kMsgWriteFailed, 1107},
};

class SetDiskFullTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadResourcesIfBuilt();
        SetDriveTypeSource(&m_drive);
        m_base = m_scratch.Sub("sets");
        ASSERT_TRUE(fs::create_directory(m_base));
        // The copy stops one byte short; m_printer starts zeroed, so the last byte stays the
        // terminator.
        std::strncpy(m_printer.name, "MFP1", sizeof m_printer.name - 1);
        std::strncpy(m_printer.address, "127.0.0.1", sizeof m_printer.address - 1);
    }
    void TearDown() override { SetDriveTypeSource(nullptr); }

    // Runs a whole set of one file of size bytes, given in 512-byte chunks,
    // through the writer until the first failure; false when every step
    // succeeded. A failed file is closed all the same.
    static bool WriteUntilFailure(CBackupSet& set, std::size_t size) {
        BackupFileEntry entry;
        std::strncpy(entry.name, "scan.pdf", sizeof entry.name - 1);
        entry.size = static_cast<int64_t>(size);
        const std::vector<uint8_t> content(size, 0x5A);
        if (set.CreateLocalBox("BOX01") != 1 || set.OpenDataFile("BOX01", &entry) != 1) {
            return true;
        }
        for (std::size_t at = 0; at < size; at += 512) {
            if (set.WriteData(content.data() + at, std::min<std::size_t>(512, size - at)) != 1) {
                (void)set.CloseDataFile();
                return true;
            }
        }
        if (set.CloseDataFile() != 1) {
            return true;
        }
        return set.SyncAll() != 1 || set.WriteCompletionRecord() != 1;
    }

    // A file written in one block at its close, and one whose blocks are
    // written while the next ones arrive.
    static constexpr std::size_t kSizes[] = {4096, 3 * 256 * 1024 + 100};

    CScratchFolder m_scratch;
    CFakeDriveType m_drive;
    PrinterEntry m_printer{};
    std::string m_base;
};

// A full disk or quota says "not enough free disk space" at whatever step it
// strikes; any other write failure keeps the general write message.
TEST_F(SetDiskFullTest, AFullDiskAtAnyWriteStepSaysNotEnoughSpace) {
    ASSERT_NE(LoadText(kMsgNotEnoughSpace), LoadText(kMsgWriteFailed)) << "texts not loaded";
    for (const std::size_t size : kSizes) {
        for (const WriteFaultCase& c : kCases) {
            SCOPED_TRACE("size " + std::to_string(size) + ", step " +
                         std::to_string(static_cast<int>(c.step)) + ", errno " +
                         std::to_string(c.err));
            CBackupSet set;
            ASSERT_EQ(set.Create(m_base, &m_printer), 1);
            set.SetWriteFault([&c](SetWriteStep step) { return step == c.step ? c.err : 0; });
            EXPECT_TRUE(WriteUntilFailure(set, size));
            EXPECT_EQ(set.IsDataFileOpen(), 0);
            CErrorInfo error;
            set.CopyError(error);
            EXPECT_EQ(error.Code(), c.code);
            EXPECT_EQ(std::string(error.Text()).rfind(LoadText(c.message), 0), 0u) << error.Text();
            EXPECT_EQ(set.DeleteAll(), 1);
        }
    }
}

TEST_F(SetDiskFullTest, WithoutAFaultTheSameStepsSucceed) {
    for (const std::size_t size : kSizes) {
        CBackupSet set;
        ASSERT_EQ(set.Create(m_base, &m_printer), 1);
        set.SetWriteFault([](SetWriteStep) { return 0; });
        EXPECT_FALSE(WriteUntilFailure(set, size)) << size;
        EXPECT_EQ(set.DataBytes(), static_cast<int64_t>(size));
    }
}

// Once a block written meanwhile has failed, the file takes no more bytes
// and its close fails: a file with a hole never counts as written.
TEST_F(SetDiskFullTest, AFailedBlockEndsTheFile) {
    CBackupSet set;
    ASSERT_EQ(set.Create(m_base, &m_printer), 1);
    std::atomic<int> contentWrites{0};
    // The second block fails, the ones around it would not.
    set.SetWriteFault([&contentWrites](SetWriteStep step) {
        return step == SetWriteStep::kContent && contentWrites.fetch_add(1) == 1 ? EIO : 0;
    });
    BackupFileEntry entry;
    std::strncpy(entry.name, "scan.pdf", sizeof entry.name - 1);
    entry.size = 4 << 20;
    ASSERT_EQ(set.CreateLocalBox("BOX01"), 1);
    ASSERT_EQ(set.OpenDataFile("BOX01", &entry), 1);
    const std::vector<uint8_t> chunk(512, 0x5A);
    int accepted = 0;
    while (accepted < 8192 && set.WriteData(chunk.data(), chunk.size()) == 1) {
        ++accepted;
    }
    EXPECT_LT(accepted, 8192);
    EXPECT_EQ(set.WriteData(chunk.data(), chunk.size()), 0) << "the file takes no more";
    EXPECT_EQ(set.CloseDataFile(), 0);
    EXPECT_EQ(set.IsDataFileOpen(), 0);
    EXPECT_EQ(set.LastError().Code(), 1107u);
    EXPECT_EQ(set.DataFileCount(), 0);
    EXPECT_EQ(set.DeleteAll(), 1);
}

} // namespace
