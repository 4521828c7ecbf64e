/*
 * Injects an errno into a chosen write step of a backup set and checks which error the set then
 * reports. For each row of kCases the test creates a set, installs the fault, runs the steps
 * through WriteUntilFailure, and compares the copied error's code and text with the row. A control
 * test runs the same steps with a hook that injects nothing.
 */
#include <gtest/gtest.h>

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

    // Runs a whole small set through the writer until the first failure;
    // false when every step succeeded.
    static bool WriteUntilFailure(CBackupSet& set) {
        BackupFileEntry entry;
        std::strncpy(entry.name, "scan.pdf", sizeof entry.name - 1);
        entry.size = 4096;
        const std::vector<uint8_t> content(4096, 0x5A);
        // The chain stops at the first call that fails, so no later call can replace the error the
        // test reads.
        if (set.CreateLocalBox("BOX01") != 1 || set.OpenDataFile("BOX01", &entry) != 1 ||
            set.WriteData(content.data(), content.size()) != 1 || set.CloseDataFile() != 1) {
            return true;
        }
        return set.SyncAll() != 1 || set.WriteCompletionRecord() != 1;
    }

    CScratchFolder m_scratch;
    CFakeDriveType m_drive;
    PrinterEntry m_printer{};
    std::string m_base;
};

// A full disk or quota says "not enough free disk space" at whatever step it
// strikes; any other write failure keeps the general write message.
TEST_F(SetDiskFullTest, AFullDiskAtAnyWriteStepSaysNotEnoughSpace) {
    // Were both texts the same, for instance because none were loaded, the prefix check below
    // could not tell the two messages apart.
    ASSERT_NE(LoadText(kMsgNotEnoughSpace), LoadText(kMsgWriteFailed)) << "texts not loaded";
    for (const WriteFaultCase& c : kCases) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(c.step)) + ", errno " +
                     std::to_string(c.err));
        CBackupSet set;
        ASSERT_EQ(set.Create(m_base, &m_printer), 1);
        // Installed after Create, so creating the set cannot meet the fault. A return of 0 lets
        // the step go on.
        set.SetWriteFault([&c](SetWriteStep step) { return step == c.step ? c.err : 0; });
        EXPECT_TRUE(WriteUntilFailure(set));
        CErrorInfo error;
        set.CopyError(error);
        EXPECT_EQ(error.Code(), c.code);
        // rfind from position 0 tests for a prefix, so the error text may go on after the message.
        EXPECT_EQ(std::string(error.Text()).rfind(LoadText(c.message), 0), 0u) << error.Text();
        // A set that failed half way must still be removable; the next row creates its set in the
        // same base folder.
        EXPECT_EQ(set.DeleteAll(), 1);
    }
}

TEST_F(SetDiskFullTest, WithoutAFaultTheSameStepsSucceed) {
    CBackupSet set;
    ASSERT_EQ(set.Create(m_base, &m_printer), 1);
    set.SetWriteFault([](SetWriteStep) { return 0; });
    EXPECT_FALSE(WriteUntilFailure(set));
}

} // namespace
