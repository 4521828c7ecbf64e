/*
 * Drives the file-list model through its public calls and events and checks what comes back. Most
 * tests put files into a box of the simulated printer with OpenBox and list them with Names,
 * passing 1 as the third argument when files were changed behind the model's back. The results are
 * then read from the model's table, the cache folder, the pending message and the events and
 * commands the host recorded. Later tests queue job records and hand them over with HandleNotify,
 * and follow the thumbnail scheduler's state. Many failures are meant to be quiet, so a return of
 * 0 is often paired with a check that nothing was shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <strings.h>
#include <tuple>
#include <vector>

#include "FakeFileOpsUi.h"
#include "FileListFixture.h"
#include "RecordingPresenter.h"
#include "SessionFixture.h"
#include "SetTestSupport.h"
#include "app/AppEvents.h"
#include "app/CommandIds.h"
#include "filelist/FileListHost.h"
#include "filelist/FileListModel.h"
#include "util/MessageReport.h"
#include "util/Names.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMiB = 1 << 20;

// Names drop out for three reasons: a type that is not listed (.TXT), a name too long, or a
// reserved name such as CON in either case. The length edge lies at 30 characters with the
// extension: 26 + 4 is kept, 27 + 4 is not.
TEST_F(FileListModelTest, ListingKeepsOnlyShowableFileNames) {
    const struct {
        std::string name;
        bool kept;
    } cases[] = {
        {"ABC.TXT", false},
        {std::string(27, 'n') + ".jpg", false},
        {std::string(26, 'm') + ".jpg", true},
        {"CON.jpg", false},
        {"con.tif", false},
        {"page one.jpg", true},
        {"scan.PDF", true},
        {"a.tif", true},
    };
    std::vector<std::string> files;
    std::vector<std::string> kept;
    for (const auto& c : cases) {
        files.push_back(c.name);
        if (c.kept)
            kept.push_back(c.name);
    }
    OpenBox(files);
    std::vector<std::string> names = Names();
    // Names() returns the list sorted without regard to case, so the expected names need the same
    // order. No two of them are equal when case is ignored, so an unstable sort is enough here.
    std::sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(names, kept);
    // Every item knows its cached copy's path, whether or not it exists.
    const FileItem* item = m_model->ItemById(m_model->IdByName("page one.jpg"));
    // An assertion that ends the test, because the next lines follow the pointer, which would be
    // null for a name that is not listed.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->localPath, CachedPath("SCAN01", "page one.jpg"));
    EXPECT_EQ(item->jobState, kJobStateNew);
    EXPECT_EQ(item->pageCount, -1);
}

TEST_F(FileListModelTest, NamesSortWithoutCaseThenWithCase) {
    OpenBox({"B.jpg", "a.jpg", "A.jpg", "b.jpg"});
    EXPECT_EQ(Names(0, 0), (std::vector<std::string>{"A.jpg", "a.jpg", "B.jpg", "b.jpg"}));
    EXPECT_EQ(Names(0, 1), (std::vector<std::string>{"b.jpg", "B.jpg", "a.jpg", "A.jpg"}));
}

TEST_F(FileListModelTest, SizeAndDateSortsAreStableInBothOrders) {
    // name, size, time: equal keys in pairs, times at both ends of the range.
    const struct {
        const char* name;
        int32_t size;
        int32_t time;
    } files[] = {
        {"p", 10, INT32_MAX}, {"q", 5, INT32_MIN},  {"r", 10, 0},
        {"s", 5, INT32_MAX},  {"t", INT32_MAX, -1}, {"u", 0, INT32_MIN},
    };
    std::vector<FileItem> items;
    for (const auto& f : files) {
        FileItem item;
        std::strcpy(item.entry.name, f.name);
        item.entry.size = f.size;
        item.entry.time = f.time;
        // The id equals the item's index, since the helper below looks names up with items[id].
        item.id = static_cast<int32_t>(items.size());
        items.push_back(item);
    }
    // Takes ids by value, so each call starts from the order its caller passed and an earlier sort
    // cannot leak into the next one.
    auto sorted = [&](std::vector<int> ids, int key, int order) {
        CFileListModel::SortIds(items, ids, key, order);
        std::string out;
        for (int id : ids)
            out += items[static_cast<std::size_t>(id)].entry.name;
        return out;
    };
    const std::vector<int> listing = {0, 1, 2, 3, 4, 5};
    // Key 1 is the time. q and u share INT32_MIN and keep their listing order, then come t (-1), r
    // (0), and p and s (INT32_MAX). A comparison by 32-bit subtraction would overflow between the
    // two extremes.
    EXPECT_EQ(sorted(listing, 1, 0), "qutrps");
    // Descending is not the ascending result reversed: p still precedes s and q still precedes u,
    // because equal keys keep the order they came in.
    EXPECT_EQ(sorted(listing, 1, 1), "psrtqu");
    // Key 2 is the size: u (0), q and s (5), p and r (10), then t.
    EXPECT_EQ(sorted(listing, 2, 0), "uqsprt");
    EXPECT_EQ(sorted(listing, 2, 1), "tprqsu");
    // A second sort keeps the order the first one left among equals.
    const std::vector<int> byName = {5, 4, 3, 2, 1, 0};
    // From the reversed start the pairs come out as s, q and r, p, which shows that ties follow
    // the incoming order and not the id or the name.
    EXPECT_EQ(sorted(byName, 2, 0), "usqrpt");
    EXPECT_EQ(sorted(byName, 1, 1), "sprtuq");
}

TEST_F(FileListModelTest, SelectionFollowsTheNameAcrossRefreshes) {
    OpenBox({"a.jpg", "b.jpg", "c.jpg"});
    EXPECT_EQ(Names().size(), 3u);
    EXPECT_EQ(SelectedName(), "a.jpg"); // the first in sorted order
    ASSERT_EQ(m_model->Select(m_model->IdByName("b.jpg")), 1);
    const int before = m_model->Selected();

    // One file goes and two arrive ahead of b.jpg, so its place moves from 1 to 2. With a single
    // new file it would stay at 1, and a selection kept by number would pass unnoticed.
    fs::remove(m_printerRoot.Path() + "/SCAN01/a.jpg");
    m_printerRoot.WriteFile("SCAN01/0.jpg", "x");
    m_printerRoot.WriteFile("SCAN01/1.jpg", "x");
    EXPECT_EQ(Names(0, 0, 1), (std::vector<std::string>{"0.jpg", "1.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(SelectedName(), "b.jpg");
    EXPECT_NE(m_model->Selected(), before); // a new id for the same file

    // When the selected file itself vanishes from the printer, the selection is dropped, not
    // passed to a neighbour as it is after a delete made through the model.
    fs::remove(m_printerRoot.Path() + "/SCAN01/b.jpg");
    EXPECT_EQ(Names(0, 0, 1).size(), 3u);
    EXPECT_EQ(m_model->Selected(), -1);
    // Both outputs start with values a failure must overwrite, so the checks show that they are
    // reset and not merely left alone.
    std::string name = "old";
    FileType type = FileType::kPdf;
    EXPECT_FALSE(m_model->SelectedNameAndType(name, type));
    EXPECT_EQ(name, "");
    EXPECT_EQ(type, FileType::kOther);
    // Count() is the first id past the end of the table and has to be refused.
    EXPECT_EQ(m_model->Select(m_model->Count()), 0);
}

// Traced against 300 MiB: 100 + 150 fits, so the other box's copy stays. 200 + 150 does not, but
// 200 fits once the other copy is gone. 400 is too much even alone, so the cache is reported too
// small, with the other copy already freed.
TEST_F(FileListModelTest, BudgetCheckFreesOtherBoxesBeforeItGivesUp) {
    // The box's files, the other box's copies (MiB) and the outcome; the
    // cache holds 300 MiB.
    const struct {
        int64_t boxMiB;
        int64_t otherMiB;
        bool tooSmall;
        bool otherKept;
    } cases[] = {
        {100, 150, false, true},
        {200, 150, false, false},
        {400, 10, true, false},
    };
    OpenBox({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boxMiB);
        MakeSizedFile(m_printerRoot.Path() + "/SCAN01/big.tif", c.boxMiB * kMiB);
        // Made anew for each case, because the second and third cases delete it.
        const std::string other = CachedPath("OTHER", "x.jpg");
        MakeSizedFile(other, c.otherMiB * kMiB);
        const std::string stale = CachedPath("SCAN01", "gone.jpg");
        MakeSizedFile(stale, 1);
        // This forced listing is what runs the budget check, so the files above must exist before
        // it and the cache is looked at after it.
        EXPECT_EQ(Names(0, 0, 1), std::vector<std::string>{"big.tif"});
        EXPECT_EQ(m_model->IsCacheTooSmall(), c.tooSmall ? 1 : 0);
        EXPECT_EQ(fs::exists(other), c.otherKept);
        EXPECT_FALSE(fs::exists(stale)); // no such file in the box
        EXPECT_EQ(m_model->TotalSizeKB(), c.boxMiB * 1024);
    }
}

TEST_F(FileListModelTest, RefreshWithoutConnectionFailsQuietly) {
    SetMessage(7, "before", kStyleInformation);
    // One item and a count of -1 go in, so that the empty list and the 0 below prove the failed
    // call clears its outputs.
    std::vector<FileItem> items(1);
    int count = -1;
    EXPECT_EQ(m_model->Refresh(items, count, 0, 0, 1), 0);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(count, 0);
    std::vector<int> ids;
    EXPECT_EQ(m_model->RefreshForView(ids, 0), 0);
    // The message set before the calls is still pending: a refresh without a connection neither
    // replaces it nor posts a command to the host.
    EXPECT_EQ(PendingMessage().Code(), 7u);
    EXPECT_TRUE(m_host->commands.empty());

    // Connected, a sort key or order out of range fails too.
    OpenBox({"a.jpg"});
    for (const auto& [key, order] : {std::pair{4, 0}, {-1, 0}, {0, 2}, {0, -1}})
        EXPECT_EQ(m_model->Refresh(items, count, key, order, 0), 0) << key << " " << order;
}

TEST_F(FileListModelTest, LostConnectionDuringRefreshPostsDisconnect) {
    // The printer answers TYPE with "connection lost".
    OpenBox({"a.jpg"}, "when TYPE always do reply 852 1||Lost");
    std::vector<int> ids;
    // Unlike a refresh that never had a connection, a lost one empties the table, asks for a
    // reload, leaves message 759 pending and posts the disconnect command to the host.
    EXPECT_EQ(m_model->RefreshForView(ids, 1), 0);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(m_model->Count(), 0);
    EXPECT_EQ(m_model->NeedsReload(), 1);
    EXPECT_EQ(m_host->commands, std::vector<unsigned>{kCmdDisconnect});
    EXPECT_EQ(PendingMessage().Code(), 759u);
}

// The event carries a success flag and the warning count. Code 0 gives flag 1, any other code here
// gives 0, and a warning count of -1 becomes 0, as in the second case.
TEST_F(FileListModelTest, JobEndsOfBackupAndRestoreBecomeEvents) {
    const struct {
        int jobKind;
        int code;
        int warnings;
        std::tuple<int, int, int> event;
    } cases[] = {
        {kJobBackup, 0, 3, {kEventBackupEnded, 1, 3}},
        {kJobBackup, 1022, -1, {kEventBackupEnded, 0, 0}},
        {kJobRestore, 0, 0, {kEventRestoreEnded, 1, 0}},
        {kJobRestore, 604, 2, {kEventRestoreEnded, 0, 2}},
    };
    int id = 100;
    for (const auto& c : cases) {
        m_host->events.clear();
        ++id;
        // The record must be in the queue before HandleNotify names its id. Handling it also takes
        // it out, hence the count of 0 below.
        Queue(kNotifyFinished, c.jobKind, 9, id, c.code, c.warnings);
        m_session->HandleNotify(kNotifyFinished, id);
        const std::vector<std::tuple<int, int, int>> expected = {c.event};
        EXPECT_EQ(m_host->events, expected) << c.jobKind;
        EXPECT_EQ(m_session->Queue().Count(), 0);
    }
    // Detached, the model takes nothing.
    m_model->Detach();
    m_host->events.clear();
    Queue(kNotifyFinished, kJobBackup, 9, 200, 0, 1);
    m_session->HandleNotify(kNotifyFinished, 200);
    EXPECT_TRUE(m_host->events.empty());
}

TEST_F(FileListModelTest, DownloadJobEndClearsOnlyItsOwnRecords) {
    const struct {
        int code;
        int allDone;
    } cases[] = {{0, 1}, {1022, 0}};
    for (const auto& c : cases) {
        // Each case leaves record 3 behind, which would upset the count of the next case.
        m_session->Queue().Clear();
        ASSERT_EQ(Event(kEventRefresh), 1); // all-done back to 0
        // The third argument tells the jobs apart. The end of job 4 removes its own finish and
        // file records, 1 and 2, while record 3 of job 5 has to survive.
        Queue(kNotifyFinished, kJobDownload, 4, 1, c.code);
        Queue(kNotifyDownloadFile, kJobDownload, 4, 2, 0);
        Queue(kNotifyDownloadFile, kJobDownload, 5, 3, 0);
        m_session->HandleNotify(kNotifyFinished, 1);
        EXPECT_EQ(m_model->Thumbnails().IsAllDone(), c.allDone);
        EXPECT_EQ(m_session->Queue().Count(), 1);
        NotifyRecord left;
        EXPECT_EQ(m_session->GetRecord(kNotifyDownloadFile, 3, left, 0), 1);
        EXPECT_TRUE(std::find_if(m_host->events.begin(), m_host->events.end(), [](auto& e) {
                        return std::get<0>(e) == kEventBackupEnded ||
                               std::get<0>(e) == kEventRestoreEnded;
                    }) == m_host->events.end());
    }
}

TEST_F(FileListModelTest, EventsDriveTheModel) {
    // Has to be set before the startup event, which is where the model takes the saved size over.
    m_host->settings.SetPdfSize(5000);
    // A saved PDF size counts from the start.
    ASSERT_EQ(Event(kEventStartup), 1);
    EXPECT_EQ(m_model->PdfSizeLimit(), 5000);
    EXPECT_EQ(m_model->Operations().ViewerEnvironment().size(), 5u);

    OpenBox({"a.jpg", "b.pdf"});
    EXPECT_EQ(Names().size(), 2u);
    ASSERT_EQ(m_model->Select(m_model->IdByName("b.pdf")), 1);
    std::string name;
    FileType type = FileType::kOther;
    EXPECT_TRUE(m_model->SelectedNameAndType(name, type));
    EXPECT_EQ(type, FileType::kPdf);

    // Refresh: the views drop their items first, the selection goes and
    // the next refresh loads again.
    m_host->events.clear();
    bool toViews = false;
    // The return value is the event's result; toViews separately says whether the event is also
    // passed on to the views.
    EXPECT_EQ(m_model->OnEvent(kEventRefresh, 0, 0, toViews), 1);
    EXPECT_TRUE(toViews);
    EXPECT_EQ(m_host->events, (std::vector<std::tuple<int, int, int>>{{kEventClearItems, 0, 0}}));
    EXPECT_EQ(m_model->Selected(), -1);
    EXPECT_EQ(m_model->IsLoaded(), 0);
    EXPECT_EQ(Names().size(), 2u);

    // The session answers 1050; nothing goes to the views.
    EXPECT_EQ(m_model->OnEvent(kEventQueryStop, 0, 0, toViews), 1);
    EXPECT_FALSE(toViews);

    // Without the program's dialogs View and Rename cannot run; with
    // them, View and Delete without a selection fail quietly.
    CRecordingPresenter presenter;
    SetMessagePresenter(&presenter);
    m_model->Select(-1);
    for (const int event : {kEventView, kEventRename}) {
        EXPECT_EQ(m_model->OnEvent(event, 0, 0, toViews), 0);
        EXPECT_FALSE(toViews);
    }
    EXPECT_TRUE(presenter.texts.empty());
    CFakeFileOpsUi ui;
    m_model->Operations().SetOpsUi(&ui);
    PendingMessage().Clear();
    // A failed View returns 0 and leaves no message, so the caller has nothing to show. Delete
    // without a selection returns 1 from OnEvent, although the operation itself reports 0.
    EXPECT_EQ(m_model->OnEvent(kEventView, 0, 0, toViews), 0);
    EXPECT_FALSE(toViews);
    EXPECT_EQ(PendingMessage().Code(), 0u);
    EXPECT_EQ(PendingMessage().Text(), "");
    EXPECT_EQ(m_model->OnEvent(kEventDelete, 0, 0, toViews), 1);
    EXPECT_FALSE(toViews);
    EXPECT_TRUE(presenter.texts.empty());
    // Presenter and dialogs are locals of this test, so the pointers to them must be taken back
    // before it ends.
    SetMessagePresenter(nullptr);
    m_model->Operations().SetOpsUi(nullptr);

    // Disconnected: the table is empty and the cache back to its defaults.
    EXPECT_EQ(m_model->OnEvent(kEventDisconnected, 0, 0, toViews), 1);
    EXPECT_EQ(m_model->Count(), 0);
    EXPECT_EQ(m_model->Selected(), -1);
    EXPECT_EQ(m_model->Cache().GetBoxName(), "");
}

TEST_F(FileListModelTest, JobIsNotStartedWithoutItsBody) {
    ASSERT_EQ(m_model->Thumbnails().SetDownloadBody(nullptr), 1);
    OpenBox({"a.jpg", "b.tif"});
    EXPECT_EQ(Names().size(), 2u);
    // A start that fails for want of a body leaves the scheduler marked as stopped by the user.
    // RestartJob then returns 1 without starting anything, so its 1 does not mean that a job runs.
    EXPECT_EQ(m_model->Thumbnails().StartJob(-1), 0);
    EXPECT_EQ(m_session->IsJobRunning(), 0);
    EXPECT_EQ(m_model->Thumbnails().IsStoppedByUser(), 1);
    EXPECT_EQ(m_model->Thumbnails().RestartJob(), 1); // stopped by the user: nothing
    EXPECT_EQ(m_session->IsJobRunning(), 0);
}

TEST_F(FileListModelTest, OnlyAStartLiftsTheHoldOnRestarts) {
    OpenBox({"a.jpg", "b.tif"});
    EXPECT_EQ(Names().size(), 2u);
    CThumbnailScheduler& thumbnails = m_model->Thumbnails();
    // Comparing serials also catches a job that started and ended in between, which a check for a
    // running job could miss.
    const uint32_t serial = m_session->Worker().JobSerial();
    // No job has started yet (the details view): neither a refresh nor the
    // stop command and the load after it lets a file operation's restart
    // start one.
    ASSERT_EQ(Event(kEventRefresh), 1);
    EXPECT_EQ(Names().size(), 2u);
    ASSERT_EQ(Event(kEventSuspendThumbnails), 1);
    EXPECT_EQ(thumbnails.State(), ThumbnailState::kSuspended);
    EXPECT_EQ(Names(0, 0, 1).size(), 2u);
    EXPECT_EQ(thumbnails.State(), ThumbnailState::kPending);
    EXPECT_EQ(thumbnails.RestartJob(), 1);
    EXPECT_EQ(m_session->Worker().JobSerial(), serial) << "no job started";
    EXPECT_EQ(thumbnails.IsStoppedByUser(), 1);
}

} // namespace

TEST_F(FileListModelTest, DocumentsOf2GiBAndMoreKeepTheirListedSize) {
    // Sizes around the 32-bit limits, each a sparse file on the printer.
    const int64_t sizes[] = {INT32_MAX, int64_t{3} << 30, int64_t{5} << 30};
    OpenBox({"small.jpg"});
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        MakeSizedFile(m_printerRoot.Path() + "/SCAN01/big" + std::to_string(i) + ".pdf", sizes[i]);
    std::vector<FileItem> items;
    int count = -1;
    ASSERT_EQ(m_model->Refresh(items, count, 2, 0, 1), 1); // by size, ascending
    ASSERT_EQ(items.size(), std::size(sizes) + 1);
    EXPECT_STREQ(items[0].entry.name, "small.jpg");
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(items[i + 1].entry.size, sizes[i]);
    }
    // The bytes are summed before the division: 1 + 2147483647 + 8 GiB is exactly 10 GiB, or
    // 10485760 KB. Rounding each file down first would give 10485759, rounding each up 10485761.
    EXPECT_EQ(m_model->TotalSizeKB(), (int64_t{1} + INT32_MAX + (int64_t{8} << 30)) / 1024);
}

// A box whose name has a byte below 0x10 would share its cache folder with
// another box: its files are listed, but fetching one fails saying why, and
// neither the cache nor the printer is touched.
TEST_F(FileListModelTest, AFetchTheCacheCannotNameFailsSayingWhy) {
    // The current box is set before the connected event, so the model meets the name with the byte
    // 0x01 when it connects.
    m_host->cache.SetCurrent("MFP1", std::string("SCAN\x01", 5).c_str());
    ASSERT_EQ(Event(kEventConnected), 1);
    OpenBox({"a.jpg"});
    ASSERT_EQ(Names(), std::vector<std::string>{"a.jpg"});
    m_server.ClearTranscript();
    PendingMessage().Clear();
    int aborted = -1;
    EXPECT_EQ(m_model->Operations().Fetch(0, aborted), 0);
    EXPECT_EQ(PendingMessage().Code(), CLocalCache::kUnusableNameCode);
    EXPECT_EQ(PendingMessage().Text(), LoadText(CLocalCache::kUnusableNameMessage));
    std::string temp;
    PendingMessage().Clear();
    EXPECT_EQ(m_model->TempPathFor(0, temp), 0);
    EXPECT_EQ(PendingMessage().Code(), CLocalCache::kUnusableNameCode);
    EXPECT_FALSE(Sent("RETR"));
    std::size_t entries = 0;
    // Counts regular files and not folders, since an empty cache folder is no trace of a fetch.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_cacheFolder)) {
        entries += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(entries, 0u);
}
