/*
 * Checks that scanning a local set for restore keeps the idle printer connection alive with NOOP
 * commands. SetUp writes a small set to disk; each test then starts a loopback server, logs
 * m_client in, opens the set and passes the client to ListLocalFiles. The interval given to the
 * restore object decides whether NOOPs go out, and the server's transcript or the restore object's
 * error shows what happened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "MfpServer.h"
#include "SetTestSupport.h"
#include "backup/BackupSet.h"
#include "backup/RestoreSet.h"
#include "config/PrinterEntry.h"
#include "ftp/FtpClient.h"

namespace {

// A set of three one-byte files in box TEST; returns its folder.
std::string MakeSet(const std::string& base) {
    PrinterEntry printer{};
    std::strcpy(printer.name, "MFP1");
    CBackupSet set;
    // An empty string reports a failed step, which SetUp asserts on. MakeSet calls neither SyncAll
    // nor WriteCompletionRecord, and Open in these tests still accepts the set.
    if (set.Create(base, &printer) != 1 || set.CreateLocalBox("TEST") != 1) {
        return "";
    }
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        BackupFileEntry entry;
        std::strcpy(entry.name, name);
        entry.size = 1;
        const uint8_t byte = 1;
        if (set.OpenDataFile("TEST", &entry) != 1 || set.WriteData(&byte, 1) != 1 ||
            set.CloseDataFile() != 1) {
            return "";
        }
    }
    std::string folder;
    set.GetSetFolder(folder);
    return folder;
}

class RestoreKeepAliveTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDriveTypeSource(&m_drive);
        m_setFolder = MakeSet(m_scratch.Path());
        ASSERT_FALSE(m_setFolder.empty());
        m_boxes.MakeBox("TEST");
    }
    void TearDown() override { SetDriveTypeSource(nullptr); }

    MfpServerOptions Options(const std::string& scenario) const {
        MfpServerOptions options;
        options.root = m_boxes.Path();
        options.scenario = scenario;
        options.maxSeconds = 30;
        return options;
    }

    bool ConnectTo(CMfpServer& server) {
        m_client.SetConnectTimeout(2);
        m_client.SetCtrlTimeout(0, 2);
        m_client.SetCtrlTimeout(1, 2);
        // Without reconnection, the drop in the second test stays visible as a client error.
        m_client.SetReconnect(0);
        return m_client.Connect("127.0.0.1", "ADMIN", EncodeTestPassword("admin").c_str(),
                                server.Port()) == 1;
    }

    CScratchFolder m_scratch;
    CFakeDriveType m_drive;
    CTempDir m_boxes;
    CFtpClient m_client;
    std::string m_setFolder;
};

long CountNoops(const std::vector<std::string>& transcript) {
    return std::count(transcript.begin(), transcript.end(), std::string("NOOP"));
}

TEST_F(RestoreKeepAliveTest, LongScansKeepTheConnectionAlive) {
    CMfpServer server;
    ASSERT_TRUE(server.Start(Options(""))) << server.Error();
    ASSERT_TRUE(ConnectTo(server));
    CRestoreSet restore;
    PrinterEntry printer{};
    std::strcpy(printer.name, "MFP1");
    ASSERT_EQ(restore.Open(m_setFolder, &printer), 1);

    std::vector<std::string> names;
    EXPECT_EQ(restore.ListLocalFiles("TEST", names, &m_client), 3);
    EXPECT_EQ(CountNoops(server.Transcript()), 0) << "no keep-alive within 30 s";

    // Interval 0 makes a keep-alive due after each file, so three files give three NOOPs. The
    // transcript still held none after the first scan, so all three come from this one.
    restore.SetKeepAliveIntervalMs(0);
    EXPECT_EQ(restore.ListLocalFiles("TEST", names, &m_client), 3);
    EXPECT_EQ(CountNoops(server.Transcript()), 3) << "one after each accepted file";
}

TEST_F(RestoreKeepAliveTest, AFailedKeepAliveEndsTheScanWithTheClientsError) {
    CMfpServer server;
    // With interval 0 the first file's NOOP is answered and the second one loses the connection,
    // so the scan breaks off before the third file.
    ASSERT_TRUE(server.Start(Options("when NOOP at 2 do drop"))) << server.Error();
    ASSERT_TRUE(ConnectTo(server));
    CRestoreSet restore;
    PrinterEntry printer{};
    std::strcpy(printer.name, "MFP1");
    ASSERT_EQ(restore.Open(m_setFolder, &printer), 1);
    restore.SetKeepAliveIntervalMs(0);
    std::vector<std::string> names;
    EXPECT_EQ(restore.ListLocalFiles("TEST", names, &m_client), -1);
    // Rules out that two cleared errors, both 0, pass as equal in the next check.
    EXPECT_NE(restore.LastError().Code(), 0u);
    EXPECT_EQ(restore.LastError().Code(), m_client.LastError().Code());
}

} // namespace
