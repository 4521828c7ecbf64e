// The one download loop, the transfer guard and the fetch of a file that
// every download goes through, against arkmfp.

#include <dirent.h>
#include <string>
#include <vector>

#include "FtpFixture.h"
#include "ftp/FileDownload.h"
#include "ftp/FileFetch.h"
#include "ftp/TransferGuard.h"
#include "ftp/TransferLimit.h"
#include "util/FileSystem.h"

namespace {

using FileDownload = FtpFixture;

// Each case downloads the same file through the guard and CopyListedFile. Only the listed size,
// the rule past the bound and the sink's answers change, so these alone decide the ending and the
// byte count.
TEST_F(FileDownload, EndsAsTheSinkAndTheBoundSay) {
    // Listed as empty, the file runs a little past the bound of 1 MiB.
    const std::string content = TestBytes(kTransferOverrunMin + 3000);
    root.WriteFile("PUBLIC/a.jpg", content);
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    // Set before the transfers because the bytes are compared exactly, and an ASCII transfer may
    // rewrite line endings.
    ASSERT_EQ(client.SetType(kFtpTypeBinary), 1);
    constexpr int64_t kBound = kTransferOverrunMin;
    // One way for the download to end. With 0 listed and kCut, the file of kBound + 3000 bytes
    // stops at exactly kBound; with its true size listed, the same file comes through whole.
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
            // The count rises before the comparison, so 0 matches no write. With 3, two chunks are
            // stored and the third is refused before it reaches got, hence the expected 2 *
            // kDownloadChunk.
            if (++writes == c.refuseAtWrite) {
                return false;
            }
            got.append(data, size);
            return true;
        };
        // Answers true at one poll only. With 3, the first two polls each let a chunk through and
        // the third stops the copy, so two chunks are expected.
        sink.cancelled = [&] { return ++polls == c.cancelAtPoll; };
        sink.progress = [&](int64_t received, int) { lastProgress = received; };
        CTransferGuard transfer(client);
        ASSERT_EQ(transfer.Open("a.jpg", kFtpDirDownload), 1) << client.LastError().Text();
        const DownloadResult result = CopyListedFile(transfer, c.listed, c.pastBound, sink);
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.received, static_cast<int64_t>(got.size()));
        if (c.received >= 0) {
            EXPECT_EQ(result.received, c.received);
        } else {
            // The chunk that crosses the bound is kept whole, so the total lies above the bound by
            // one chunk at most. The exact figure is left open.
            EXPECT_GT(result.received, kBound);
            EXPECT_LE(result.received, kBound + kDownloadChunk);
        }
        // However the copy ended, what the sink took must be an unbroken run from the first byte
        // of the file.
        EXPECT_EQ(got, content.substr(0, got.size()));
        // Progress may lag behind the total, or still be 0, but must not report more than was
        // received.
        EXPECT_LE(lastProgress, result.received);
        // The guard is still in scope here, so it was CopyListedFile that closed the transfer and
        // not the guard's destructor.
        EXPECT_FALSE(transfer.IsOpen());
        EXPECT_EQ(client.DataOpen(), 0);
        if (c.end == DownloadEnd::kComplete) {
            EXPECT_TRUE(result.closed) << client.LastError().Text();
        }
        // The final reply was read: the next command gets its own reply.
        EXPECT_EQ(client.Noop(), 1) << client.LastError().Text();
    }
}

// After 512 of 300 KiB are read the transfer is clearly unfinished, so leaving the block tests the
// guard's destructor on a download in mid-course.
TEST_F(FileDownload, GuardClosesATransferLeftOpen) {
    root.WriteFile("PUBLIC/a.jpg", TestBytes(300 * 1024));
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    ASSERT_EQ(client.SetType(kFtpTypeBinary), 1);
    {
        CTransferGuard transfer(client);
        ASSERT_EQ(transfer.Open("a.jpg", kFtpDirDownload), 1);
        char block[512];
        ASSERT_EQ(client.ReadData(block, sizeof block), 512);
        EXPECT_EQ(client.DataOpen(), 1);
    }
    EXPECT_EQ(client.DataOpen(), 0);
    EXPECT_EQ(client.Noop(), 1) << client.LastError().Text();
    {
        // A released transfer stays open for its new owner.
        CTransferGuard transfer(client);
        ASSERT_EQ(transfer.Open("a.jpg", kFtpDirDownload), 1);
        transfer.Release();
    }
    EXPECT_EQ(client.DataOpen(), 1);
    // Release took the duty to close away from the guard, so the test has to end the transfer
    // itself before it sends another command.
    client.CloseTransfer(1);
    EXPECT_EQ(client.Noop(), 1) << client.LastError().Text();
}

// The names in folder (without "." and "..").
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that can't be opened gives an empty list, just as an empty folder does. The callers
    // expect exactly one name, so they would still notice.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            // Copied at once, because the next readdir may overwrite the entry.
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// A sink that keeps the bytes in memory and may refuse a write.
class CStringSink final : public IFetchSink {
public:
    explicit CStringSink(bool refuseWrites) : m_refuseWrites(refuseWrites) {}
    // Counts the call and reports success in one expression, as the count is at least 1 after the
    // increment.
    bool Open() override { return ++opened > 0; }
    bool Write(const char* data, std::size_t size) override {
        // Refuses before storing anything, so bytes stays empty in a refusing sink.
        if (m_refuseWrites) {
            return false;
        }
        bytes.append(data, size);
        return true;
    }
    bool Close() override { return ++closed > 0; }
    void Drop() override { ++dropped; }

    std::string bytes;
    int opened = 0;
    int closed = 0;
    int dropped = 0;

private:
    bool m_refuseWrites;
};

// Each case runs a fetch into a folder of its own and checks three things together: the status,
// what became of local.jpg, and whether the connection still answers.
TEST_F(FileDownload, FetchKeepsWhatItsPolicySays) {
    // Listed with their true sizes; big.jpg runs past the bound when listed
    // as empty.
    const std::string content = TestBytes(5000);
    const std::string big = TestBytes(kTransferOverrunMin + 3000);
    root.WriteFile("PUBLIC/a.jpg", content);
    root.WriteFile("PUBLIC/big.jpg", big);
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    constexpr int64_t kTime = 1700000000;
    const std::string old = "the copy the person has";
    const int64_t size = static_cast<int64_t>(content.size());
    // The expected fate of local.jpg. kReplaced and kNew are checked alike; they differ only in
    // whether a file stood there before.
    enum class Local { kReplaced, kLeft, kNew };
    // The default policy accepts a size that differs from the listing, even over an existing file,
    // but drops a download that runs past the bound.
    const FetchPolicy plain;
    // On a differing size this fills a free name only. If the name is taken, the file there stays
    // and the status is kNameTaken.
    const FetchPolicy ifNew{.sizeRule = SizeRule::kKeepIfNew};
    const FetchPolicy refuse{.sizeRule = SizeRule::kRefuse};
    const FetchPolicy upToBound{.overrun = OverrunRule::kKeepIfClosed,
                                .sizeRule = SizeRule::kKeepIfNew};
    struct Case {
        const char* what;
        const char* name;
        int64_t listed;
        FetchPolicy policy;
        bool existing; // local.jpg is there before
        bool cancel;
        FetchStatus status;
        Local local;
        int64_t received;
    } cases[] = {
        {"whole", "a.jpg", size, plain, true, false, FetchStatus::kDone, Local::kReplaced, size},
        {"short, kept as any", "a.jpg", size + 1, plain, true, false, FetchStatus::kDone,
         Local::kReplaced, size},
        {"short, name taken", "a.jpg", size + 1, ifNew, true, false, FetchStatus::kNameTaken,
         Local::kLeft, size},
        {"short, name free", "a.jpg", size + 1, ifNew, false, false, FetchStatus::kDone,
         Local::kNew, size},
        {"short, refused", "a.jpg", size - 1, refuse, true, false, FetchStatus::kSizeDiffers,
         Local::kLeft, size},
        {"past the bound, dropped", "big.jpg", 0, plain, true, false, FetchStatus::kPastBound,
         Local::kLeft, kTransferOverrunMin},
        {"past the bound, kept up to it", "big.jpg", 0, upToBound, false, false, FetchStatus::kDone,
         Local::kNew, kTransferOverrunMin},
        {"cancelled", "a.jpg", size, plain, true, true, FetchStatus::kCancelled, Local::kLeft, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir local;
        if (c.existing) {
            local.WriteFile("local.jpg", old);
        }
        CFileFetch fetch(c.policy);
        // A cancelling case says so from the first poll, which is why it expects 0 bytes received.
        fetch.SetCancelPoll([&c] { return c.cancel; });
        const bool kept = fetch.Run(client, c.name, c.listed, kTime, local.Path() + "/local.jpg");
        const FetchResult& result = fetch.Result();
        EXPECT_EQ(result.status, c.status);
        // Run also returns true for kNameTaken, although local.jpg was left alone. A caller has to
        // read the status to know whether the path was filled.
        EXPECT_EQ(kept, c.status == FetchStatus::kDone || c.status == FetchStatus::kNameTaken);
        EXPECT_EQ(result.received, c.received);
        // Sizes are compared only once a download has been accepted or refused for its size. The
        // cancelled case has 0 of 5000 bytes and still reports no difference, while big.jpg kept
        // up to the bound against a listed 0 does.
        const bool judged = kept || c.status == FetchStatus::kSizeDiffers;
        EXPECT_EQ(result.sizeDiffers, judged && c.received != c.listed);
        // Only the path itself is ever there: no temporary file is left.
        EXPECT_EQ(NamesIn(local.Path()).size(), 1u);
        const std::string sent = std::string(c.name) == "big.jpg" ? big : content;
        switch (c.local) {
        case Local::kReplaced:
        case Local::kNew: {
            // For big.jpg only the part up to the bound is expected on disk, so the comparison
            // stops at the received count.
            EXPECT_EQ(local.ReadFile("local.jpg"), sent.substr(0, c.received));
            int64_t stamped = 0;
            EXPECT_TRUE(GetCreationTime(local.Path() + "/local.jpg", stamped));
            EXPECT_EQ(stamped, kTime);
            break;
        }
        case Local::kLeft:
            EXPECT_EQ(local.ReadFile("local.jpg"), old);
            break;
        }
        EXPECT_EQ(client.DataOpen(), 0);
        EXPECT_EQ(client.Noop(), 1) << client.LastError().Text();
    }
}

TEST_F(FileDownload, FetchHoldsItsFileOrFillsASink) {
    const std::string content = TestBytes(3000);
    root.WriteFile("PUBLIC/a.jpg", content);
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    const int64_t size = static_cast<int64_t>(content.size());
    CTempDir local;
    {
        // Held, the stamped temporary file is the caller's to name.
        CFileFetch fetch({.placement = Placement::kHold});
        std::string tapped;
        // The tap sees the bytes in addition to the held file: both are compared with the full
        // content below.
        fetch.SetTap([&](const char* data, std::size_t n) { tapped.append(data, n); });
        ASSERT_TRUE(fetch.Run(client, "a.jpg", size, 1600000000, local.Path() + "/a.jpg"));
        EXPECT_EQ(tapped, content);
        // A held fetch leaves the path given to Run empty; a file appears only once CommitNewAs
        // names it.
        EXPECT_FALSE(local.Exists("a.jpg"));
        ASSERT_TRUE(fetch.File().CommitNewAs(local.Path() + "/a (2).jpg", false));
        EXPECT_EQ(local.ReadFile("a (2).jpg"), content);
        int64_t stamped = 0;
        EXPECT_TRUE(GetCreationTime(local.Path() + "/a (2).jpg", stamped));
        EXPECT_EQ(stamped, 1600000000);
    }
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refusing sink" : "sink");
        // Declared before the fetch, which is given a pointer to it, so the sink is destroyed
        // after the fetch.
        CStringSink sink(refuse);
        CFileFetch fetch({.placement = Placement::kSink}, &sink);
        const bool kept = fetch.Run(client, "a.jpg", size, 0, "");
        EXPECT_EQ(kept, !refuse);
        EXPECT_EQ(fetch.Result().status, refuse ? FetchStatus::kWriteFailed : FetchStatus::kDone);
        EXPECT_EQ(sink.bytes, refuse ? "" : content);
        EXPECT_EQ(sink.opened, 1);
        // Once opened, the sink gets either Close or Drop, not both: Close after a full download,
        // Drop after a refused write.
        EXPECT_EQ(sink.closed, refuse ? 0 : 1);
        EXPECT_EQ(sink.dropped, refuse ? 1 : 0);
        EXPECT_EQ(client.Noop(), 1) << client.LastError().Text();
    }
    // Nothing was written beside the path the sink stood in for.
    EXPECT_EQ(NamesIn(local.Path()).size(), 1u);
}

} // namespace
