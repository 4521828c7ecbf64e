// The one download loop and the transfer guard against arkmfp.

#include <string>

#include "FtpFixture.h"
#include "ftp/FileDownload.h"
#include "ftp/TransferGuard.h"
#include "ftp/TransferLimit.h"

namespace {

using FileDownload = FtpFixture;

// Runs one file through CopyListedFile with different listed sizes and sinks, and checks for each
// ending how much arrived and that the connection is still usable.
TEST_F(FileDownload, EndsAsTheSinkAndTheBoundSay) {
    // Listed as empty, the file runs a little past the bound of 1 MiB.
    const std::string content = TestBytes(kTransferOverrunMin + 3000);
    root.WriteFile("PUBLIC/a.jpg", content);
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    ASSERT_EQ(client.SetType(kFtpTypeBinary), 1);
    constexpr int64_t kBound = kTransferOverrunMin;
    // A cancel at the third poll or a refusal at the third write both leave two chunks: the sink
    // is polled before each chunk, and a refused chunk is not counted.
    struct Case {
        const char* what;
        int64_t listed;
        PastBound pastBound;
        int cancelAtPoll;  // 0: never
        int refuseAtWrite; // 0: never
        DownloadEnd end;
        int64_t received; // -1: past the bound by less than a chunk
    } cases[] = {
        {"whole file", static_cast<int64_t>(content.size()), PastBound::kCut, 0, 0,
         DownloadEnd::kComplete, static_cast<int64_t>(content.size())},
        {"cut at the bound", 0, PastBound::kCut, 0, 0, DownloadEnd::kPastBound, kBound},
        {"whole last chunk", 0, PastBound::kWholeChunk, 0, 0, DownloadEnd::kPastBound, -1},
        {"cancelled", 0, PastBound::kCut, 3, 0, DownloadEnd::kCancelled, 2 * kDownloadChunk},
        {"refused", 0, PastBound::kCut, 0, 3, DownloadEnd::kWriteFailed, 2 * kDownloadChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string got;
        int polls = 0;
        int writes = 0;
        int64_t lastProgress = 0;
        DownloadSink sink;
        sink.write = [&](const char* data, std::size_t size) {
            // The counter goes up before the comparison, so the first write is 1 and a setting of
            // 0 never matches. Refusing before the append keeps got to what the sink accepted.
            if (++writes == c.refuseAtWrite) {
                return false;
            }
            got.append(data, size);
            return true;
        };
        sink.cancelled = [&] { return ++polls == c.cancelAtPoll; };
        sink.progress = [&](int64_t received, int) { lastProgress = received; };
        CTransferGuard transfer(client);
        ASSERT_EQ(transfer.Open("a.jpg", kFtpDirDownload), 1) << client.LastError().Text();
        const DownloadResult result = CopyListedFile(transfer, c.listed, c.pastBound, sink);
        EXPECT_EQ(result.end, c.end);
        // The reported count must be what the sink took, not what came over the network.
        EXPECT_EQ(result.received, static_cast<int64_t>(got.size()));
        if (c.received >= 0) {
            EXPECT_EQ(result.received, c.received);
        } else {
            // The chunk that crosses the bound is kept whole here, so the exact count depends on
            // where it began.
            EXPECT_GT(result.received, kBound);
            EXPECT_LE(result.received, kBound + kDownloadChunk);
        }
        // Whatever the ending, the bytes received are an unbroken start of the file.
        EXPECT_EQ(got, content.substr(0, got.size()));
        // Progress may lag behind the final count but never runs ahead of it.
        EXPECT_LE(lastProgress, result.received);
        // CopyListedFile has closed the transfer itself by now, after a cancel or a refusal too.
        // The guard's destructor has nothing left to do.
        EXPECT_FALSE(transfer.IsOpen());
        EXPECT_EQ(client.DataOpen(), 0);
        if (c.end == DownloadEnd::kComplete) {
            EXPECT_TRUE(result.closed) << client.LastError().Text();
        }
        // The final reply was read: the next command gets its own reply.
        EXPECT_EQ(client.Noop(), 1) << client.LastError().Text();
    }
}

TEST_F(FileDownload, GuardClosesATransferLeftOpen) {
    root.WriteFile("PUBLIC/a.jpg", TestBytes(300 * 1024));
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    ASSERT_EQ(client.SetType(kFtpTypeBinary), 1);
    {
        CTransferGuard transfer(client);
        ASSERT_EQ(transfer.Open("a.jpg", kFtpDirDownload), 1);
        char block[512];
        // Only 512 of 307200 bytes are read, so the guard has to end a transfer that still has
        // data on its way.
        ASSERT_EQ(client.ReadData(block, sizeof block), 512);
        EXPECT_EQ(client.DataOpen(), 1);
    }
    EXPECT_EQ(client.DataOpen(), 0);
    // The Noop would pick up the transfer's late reply if closing had left it unread.
    EXPECT_EQ(client.Noop(), 1) << client.LastError().Text();
    {
        // A released transfer stays open for its new owner.
        CTransferGuard transfer(client);
        ASSERT_EQ(transfer.Open("a.jpg", kFtpDirDownload), 1);
        transfer.Release();
    }
    EXPECT_EQ(client.DataOpen(), 1);
    // After Release the guard no longer closes anything, so the test, as the new owner, has to do
    // it before the next command.
    client.CloseTransfer(1);
    EXPECT_EQ(client.Noop(), 1) << client.LastError().Text();
}

} // namespace
