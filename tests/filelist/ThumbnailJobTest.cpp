// The thumbnail job against the printer simulator, and the model's handling
// of its notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Corpus.h"
#include "FakePdfPages.h"
#include "FileListFixture.h"
#include "RecordingPresenter.h"
#include "app/CommandIds.h"
#include "imaging/Dib.h"
#include "session/FtpWorker.h"
#include "session/NotifyRecord.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"

namespace {

// A small colour JPEG as the printer would hold it.
std::string JpegBytes(int width = 640, int height = 480) {
    // Width and height are what the tests vary and later compare with the item and its picture.
    const CorpusFile file{"SCAN01", "x.jpg", CorpusKind::Jpeg, width, height, 3, 1, 1, 200, 0};
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT is used because ASSERT needs a function without a return value. If the file cannot be
    // built, the test is marked as failed and goes on with whatever bytes there are.
    EXPECT_EQ(MakeCorpusFile(file, bytes, error), 1) << error;
    return std::string(bytes.begin(), bytes.end());
}

// Runs real thumbnail jobs against the simulator, with the test's own thread handling the
// notifications. They wait until RunJob hands them over, so a test can act while the model still
// knows nothing of finished files. What RunJob sees is kept in m_kinds, m_done and m_itemIds,
// which grow from run to run unless the test clears them.
class ThumbnailJobTest : public FileListModelTest {
protected:
    void SetUp() override {
        FileListModelTest::SetUp();
        m_model->SetPdfPages(&m_pdf);
        SetMessagePresenter(&m_presenter);
    }
    void TearDown() override {
        // The presenter is a member, so the global pointer to it is cleared before the fixture
        // goes away.
        SetMessagePresenter(nullptr);
        FileListModelTest::TearDown();
    }

    // The box holds these files; the list is loaded.
    void Open(const std::map<std::string, std::string>& files, const std::string& scenario = "") {
        m_printerRoot.MakeBox("SCAN01");
        // The files must exist before the login, since the listing made from them is counted
        // below.
        for (const auto& [name, bytes] : files)
            m_printerRoot.WriteFile("SCAN01/" + name, bytes);
        ASSERT_TRUE(StartPrinter(m_printerRoot, scenario));
        ASSERT_EQ(LoginBox(m_server, "SCAN01", "box"), 1);
        ASSERT_EQ(Names().size(), files.size());
    }
    int Id(const char* name) const { return m_model->IdByName(name); }
    // The name must be in the list, as the item found is dereferenced directly.
    const FileItem& Item(const char* name) const { return *m_model->ItemById(Id(name)); }
    // Puts a current copy of the listed file into the cache.
    void Cache(const char* name) {
        BoxFileEntry entry;
        // Takes the listing's own entry, because its time is needed for the copy below.
        ASSERT_EQ(m_model->CopyEntry(Id(name), entry), 1);
        const std::string path = CachedPath("SCAN01", name);
        std::filesystem::copy_file(m_printerRoot.Path() + "/SCAN01/" + name, path);
        // The listing's time on the copy is what lets the job treat it as current and use it
        // without asking the printer.
        ASSERT_TRUE(SetCreationTime(path, entry.time));
    }
    // Hands the notifications to the session (and so to the model) until the
    // job's end; its result code, or -1 past the limit.
    int RunJob(int limitSeconds = 20) {
        // A steady clock keeps the limit right even if the system time is changed during the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        // A negative value means that the job has not finished, so finish codes are expected to be
        // 0 or more.
        int result = -1;
        while (result < 0 && std::chrono::steady_clock::now() < deadline) {
            m_pump.Drain(
                [&](int kind, int id) {
                    m_kinds.push_back(kind);
                    NotifyRecord record;
                    // The record is read before HandleNotify below, because the model takes it out
                    // of the queue when it handles the news.
                    if (m_session->GetRecord(kind, id, record, 0) == 1) {
                        if (kind == kNotifyDownloadFile)
                            m_done.emplace_back(record.firstName);
                        // Downloaded and skipped files both name their item. A record without
                        // those numbers is noted as -1, so that a lost id shows up in a
                        // comparison.
                        if (kind == kNotifyDownloadFile || kind == kNotifyDownloadSkip)
                            m_itemIds[record.firstName] = (record.present & kHasNumbersA) != 0
                                                              ? record.numbersA[kItemIdNumber]
                                                              : -1;
                        if (kind == kNotifyFinished)
                            result = record.code;
                    }
                    // Passed on even if no record was found, so the session gets the same
                    // notifications as it would outside the test.
                    m_session->HandleNotify(kind, id);
                },
                50);
        }
        // The worker is waited for, so that a second job in the same test does not meet the first
        // one still ending. After a time-out there is no wait, since a stuck job would then hang
        // the test.
        if (result >= 0)
            m_session->Worker().Wait(-1);
        return result;
    }
    // The files the printer was asked for, in order and with repeats. A cached file does not
    // appear, which is how the tests tell cache from printer.
    std::vector<std::string> Retrieved() const {
        std::vector<std::string> names;
        for (const std::string& line : m_server.Transcript()) {
            if (line.rfind("RETR ", 0) == 0)
                names.push_back(line.substr(5));
        }
        return names;
    }
    // Waits (without handling notifications) until the printer was asked
    // for the file.
    bool WaitForRetr(const std::string& name) {
        // Looks at the transcript every few milliseconds for up to ten seconds. Because
        // notifications stay unhandled, the model's items keep their old state when this returns.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& got : Retrieved()) {
                if (got == name)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    int Count(int kind) const {
        return static_cast<int>(std::count(m_kinds.begin(), m_kinds.end(), kind));
    }
    // The files of the cache's box folder, hidden ones included.
    std::vector<std::string> CacheFiles() const {
        std::vector<std::string> names;
        // The file name serves only to find the folder and need not exist there, but the folder
        // itself must.
        const std::string folder =
            std::filesystem::path(CachedPath("SCAN01", "a.jpg")).parent_path().string();
        for (const auto& file : std::filesystem::directory_iterator(folder))
            names.push_back(file.path().filename().string());
        // Directory order is not fixed, so the names are sorted before anyone compares them.
        std::sort(names.begin(), names.end());
        return names;
    }

    CFakePdfPages m_pdf;
    CRecordingPresenter m_presenter;
    // Names of the files reported as downloaded, in the order of the news. A file served twice
    // appears twice.
    std::vector<std::string> m_done;
    // The item id the news of each file carried.
    std::map<std::string, int> m_itemIds;
    // Numbers for records that a test pushes itself; the first one used is 1001.
    int m_lastId = 1000;
};

TEST_F(ThumbnailJobTest, CachedFilesComeFirstThenTheRestFromTheStartWrappingRound) {
    const std::string jpeg = JpegBytes();
    Open({{"a.jpg", jpeg}, {"b.jpg", jpeg}, {"c.jpg", jpeg}, {"d.jpg", jpeg}, {"e.pdf", "%PDF"}});
    Cache("a.jpg");
    // PDF is not available: the PDF is not asked for.
    ASSERT_EQ(m_model->Thumbnails().StartJob(Id("c.jpg")), 1);
    EXPECT_EQ(RunJob(), 0);
    // a is in the cache and is not fetched. The rest begins at the requested c, goes on to d and
    // wraps round to b.
    EXPECT_EQ(Retrieved(), (std::vector<std::string>{"c.jpg", "d.jpg", "b.jpg"}));
    // The cached a is reported like the others and comes first, although the job was started at c.
    EXPECT_EQ(m_done, (std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg", "b.jpg"}));
    EXPECT_EQ(Count(kNotifyError), 0);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        const FileItem& item = Item(name);
        EXPECT_EQ(item.jobState, kJobStateDone) << name;
        ASSERT_EQ(item.hasThumbnail, 1) << name;
        // 640 x 480 is read at half size.
        EXPECT_EQ(item.width, 640);
        EXPECT_EQ(item.height, 480);
        EXPECT_EQ(item.pageCount, 1);
        ASSERT_TRUE(item.thumbnail);
        EXPECT_EQ(CDib::Adopt(*item.thumbnail).Width(), 320);
        EXPECT_NE(std::find(m_host->events.begin(), m_host->events.end(),
                            std::make_tuple(kEventItemChanged, item.id, 0)),
                  m_host->events.end());
    }
    // Left out rather than failed, so it can still be drawn later. It does not keep the list from
    // counting as all done.
    EXPECT_EQ(Item("e.pdf").jobState, kJobStateNew);
    EXPECT_EQ(m_model->Thumbnails().IsAllDone(), 1);
    // The copies are whole and carry the listing's time: a second look
    // finds them current.
    EXPECT_EQ(CacheFiles().size(), 4u) << "no temporary file is left";
}

TEST_F(ThumbnailJobTest, ListReplacedMidFileIsServedFromItsStartByTheSameJob) {
    const std::string jpeg = JpegBytes();
    Open({{"a.jpg", jpeg}, {"b.jpg", jpeg}, {"c.jpg", jpeg}, {"d.jpg", jpeg}},
         "when RETR arg b.jpg do datastall 1\n");
    // Taken before the first start, so that a rise of exactly one proves that the second call did
    // not launch another job.
    const uint32_t serial = m_session->Worker().JobSerial();
    ASSERT_EQ(m_model->Thumbnails().StartJob(-1), 1);
    // Makes sure the job is in the middle of b, held up by the scenario, when the list is
    // replaced.
    ASSERT_TRUE(WaitForRetr("b.jpg"));
    // a's 1211 is not handled yet, so a is asked for again.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_model->Thumbnails().StartJob(Id("d.jpg")), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
        << "the list is handed over without waiting for the job";
    EXPECT_EQ(RunJob(), 0);
    EXPECT_EQ(m_session->Worker().JobSerial(), serial + 1) << "one job";
    // b finishes first without a picture; the new list starts with what is
    // cached by then (a, b), then d and c from the printer.
    EXPECT_EQ(Retrieved(), (std::vector<std::string>{"a.jpg", "b.jpg", "d.jpg", "c.jpg"}));
    // a appears twice: once from the first list, then from the cache for the new one. b is
    // reported just once, by the new list, although its download began under the old one.
    EXPECT_EQ(m_done, (std::vector<std::string>{"a.jpg", "a.jpg", "b.jpg", "d.jpg", "c.jpg"}));
    EXPECT_EQ(Item("b.jpg").hasThumbnail, 1);
}

TEST_F(ThumbnailJobTest, FileThatFailsAloneIsMarkedAndTheJobGoesOn) {
    const std::string jpeg = JpegBytes();
    Open({{"a.jpg", jpeg}, {"b.jpg", jpeg}, {"c.jpg", jpeg}},
         "when RETR arg b.jpg do reply 550 2||File not found.\n");
    ASSERT_EQ(m_model->Thumbnails().StartJob(-1), 1);
    EXPECT_EQ(RunJob(), 0);
    // The job passes over b and still serves c after it.
    EXPECT_EQ(m_done, (std::vector<std::string>{"a.jpg", "c.jpg"}));
    EXPECT_EQ(Count(kNotifyDownloadSkip), 1);
    EXPECT_EQ(Count(kNotifyError), 0);
    EXPECT_EQ(Item("b.jpg").jobState, kJobStateFailed);
    EXPECT_EQ(Item("c.jpg").jobState, kJobStateDone);
    // Recorded, not shown.
    EXPECT_TRUE(m_presenter.texts.empty());
    EXPECT_NE(PendingMessage().Code(), 0u);
    // The two good pictures; the failed file leaves nothing behind.
    EXPECT_EQ(CacheFiles().size(), 2u);
    // A refusal of one file must not be taken for a lost connection.
    EXPECT_TRUE(m_host->commands.empty());
}

TEST_F(ThumbnailJobTest, NewsOfAFileCarriesTheIdOfItsItem) {
    const std::string jpeg = JpegBytes();
    Open({{"a.jpg", jpeg}, {"b.jpg", jpeg}, {"c.jpg", jpeg}},
         "when RETR arg b.jpg do reply 550 2||File not found.\n");
    // The cached file moves to the front of the job's list.
    Cache("c.jpg");
    // The order becomes c from the cache, then b, then a after wrapping round. This differs from
    // the listing, so an id taken from the position in the job would be wrong.
    ASSERT_EQ(m_model->Thumbnails().StartJob(Id("b.jpg")), 1);
    EXPECT_EQ(RunJob(), 0);
    const std::map<std::string, int> expected = {
        {"a.jpg", Id("a.jpg")}, {"b.jpg", Id("b.jpg")}, {"c.jpg", Id("c.jpg")}};
    // Covers both kinds of news: b is skipped, the other two are downloaded.
    EXPECT_EQ(m_itemIds, expected);
    EXPECT_EQ(Item("b.jpg").jobState, kJobStateFailed);
}

TEST_F(ThumbnailJobTest, NewsGoesToTheItemOfItsNameWhateverIdItCarries) {
    Open({{"a.jpg", "x"}, {"b.jpg", "x"}});
    // No job runs here. The records are made by hand, so that id and name can disagree in ways a
    // normal run would rarely show.
    const struct {
        int itemId;
        const char* name;
        const char* marked; // nullptr: no item
    } cases[] = {
        {Id("a.jpg"), "a.jpg", "a.jpg"},    // id and name agree
        {Id("a.jpg"), "b.jpg", "b.jpg"},    // the list was loaded anew since the request
        {99, "b.jpg", "b.jpg"},             // an id the table does not have
        {Id("b.jpg"), "gone.jpg", nullptr}, // the file left the list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_host->events.clear();
        NotifyRecord record;
        record.kind = kNotifyDownloadSkip;
        record.jobKind = kJobDownload;
        record.id = ++m_lastId;
        std::strncpy(record.firstName, c.name, sizeof record.firstName - 1);
        record.present = kHasFirstName | kHasNumbersA;
        record.numbersA[kItemIdNumber] = c.itemId;
        ASSERT_GE(m_session->Queue().Push(record), 0);
        // Answers 1 even when no item has the name, because the record was still found and taken.
        EXPECT_EQ(m_model->OnJobNotification(kNotifyDownloadSkip, record.id), 1);
        std::vector<std::tuple<int, int, int>> changed;
        if (c.marked != nullptr)
            changed.emplace_back(kEventItemChanged, Id(c.marked), 0);
        // The whole event list is compared. In the second row this proves that a, whose id the
        // record carries, is not reported as changed.
        EXPECT_EQ(m_host->events, changed);
        if (c.marked != nullptr) {
            EXPECT_EQ(Item(c.marked).jobState, kJobStateFailed);
        }
    }
    EXPECT_EQ(Item("a.jpg").jobState, kJobStateFailed);
}

TEST_F(ThumbnailJobTest, LostConnectionEndsTheJobAndDisconnects) {
    const std::string jpeg = JpegBytes();
    // The printer's own word that the session is gone.
    Open({{"a.jpg", jpeg}, {"b.jpg", jpeg}, {"c.jpg", jpeg}},
         "when RETR arg b.jpg do reply 852 Session closed.\n");
    ASSERT_EQ(m_model->Thumbnails().StartJob(-1), 1);
    const int code = RunJob();
    // The finish code must lie from 750 to 760; the printer's own 852 is not passed through.
    EXPECT_GE(code, 750);
    EXPECT_LE(code, 760);
    EXPECT_EQ(Count(kNotifyError), 1);
    EXPECT_EQ(m_presenter.texts.size(), 1u) << "the job error is shown";
    EXPECT_EQ(m_host->commands, (std::vector<unsigned>{kCmdDisconnect}));
    EXPECT_EQ(m_done, (std::vector<std::string>{"a.jpg"}));
    // The job ends at b, so c was not tried and stays new for a later job. That is also why the
    // list is not all done.
    EXPECT_EQ(Item("c.jpg").jobState, kJobStateNew);
    EXPECT_EQ(m_model->Thumbnails().IsAllDone(), 0);
}

TEST_F(ThumbnailJobTest, ConnectionDroppedForGoodEndsTheJobWithTheGeneralText) {
    const std::string jpeg = JpegBytes();
    // The client's new login is dropped too.
    Open({{"a.jpg", jpeg}, {"b.jpg", jpeg}},
         "when RETR arg b.jpg do drop\nwhen USER at 2 times always do drop\n");
    // The login made by Open used up the first USER. The second one is the client's attempt to
    // connect again after the drop at b.
    ASSERT_EQ(m_model->Thumbnails().StartJob(-1), 1);
    EXPECT_GT(RunJob(), 0);
    EXPECT_EQ(Count(kNotifyError), 1);
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    // Only the start is compared, so further details may follow the general text.
    EXPECT_EQ(m_presenter.texts[0].rfind(LoadText(2160), 0), 0u) << m_presenter.texts[0];
    EXPECT_EQ(m_done, (std::vector<std::string>{"a.jpg"}));
}

TEST_F(ThumbnailJobTest, StopMidDownloadIsQuietAndLeavesNoPartialFile) {
    Open({{"a.jpg", JpegBytes(1600, 1200)}}, "when RETR arg a.jpg do datastall 5\n");
    ASSERT_EQ(m_model->Thumbnails().StartJob(-1), 1);
    ASSERT_TRUE(WaitForRetr("a.jpg"));
    // Gives the transfer time to get under way, so that the stop meets a running download and not
    // just a sent command.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_model->Thumbnails().StopJob(), 1);
    // The stop has to break into the stalled transfer instead of waiting until the data goes on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The end of the stopped job is still waiting as a notification; it is handled here and brings
    // the code for a cancelled job.
    EXPECT_EQ(RunJob(), kJobCancelledCode);
    EXPECT_EQ(Count(kNotifyError), 0);
    EXPECT_TRUE(m_presenter.texts.empty());
    EXPECT_TRUE(CacheFiles().empty());
    // A stopped file is neither done nor failed, so a later job can ask for it again.
    EXPECT_EQ(Item("a.jpg").jobState, kJobStateNew);
}

TEST_F(ThumbnailJobTest, FileMustTakeLessThanFourFifthsOfTheCacheSpace) {
    const std::string jpeg = JpegBytes();
    const uint64_t size = jpeg.size();
    // With a file of 20000 bytes, 25000 free bytes put the limit at exactly 20000, which is
    // refused because the file must be smaller. With 25008 free the limit is a little over 20006
    // and the file is fetched.
    const struct {
        uint64_t freeBytes;
        bool fetched;
    } cases[] = {
        {size * 5 / 4, false},    // exactly 80 %: refused
        {size * 5 / 4 + 8, true}, // a little more room
    };
    Open({{"a.jpg", jpeg}});
    CFixedSpace space;
    SetFreeSpaceSource(&space);
    // The refused row must come first: once the file is fetched, it is in the cache and its item
    // is done.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freeBytes);
        space.freeBytes = c.freeBytes;
        // RunJob appends to these lists, so they are emptied before each row is counted.
        m_kinds.clear();
        m_done.clear();
        ASSERT_EQ(m_model->Thumbnails().StartJob(-1), 1);
        const int code = RunJob();
        EXPECT_EQ(code, c.fetched ? 0 : 1013);
        EXPECT_EQ(Count(kNotifyError), c.fetched ? 0 : 1);
        EXPECT_EQ(m_done.size(), c.fetched ? 1u : 0u);
        if (!c.fetched) {
            EXPECT_EQ(m_presenter.texts.size(), 1u);
            EXPECT_EQ(PendingMessage().Code(), 1013u);
            // The space is checked before the printer is asked, so no transfer was begun.
            EXPECT_TRUE(Retrieved().empty());
        }
    }
}

TEST_F(ThumbnailJobTest, NewsOfUnknownOrBrokenPicturesIsHandledSafely) {
    Open({{"a.jpg", "x"}});
    // Queues a hand-made download record with the given picture bytes and returns its id, which
    // the test then hands to the model itself.
    const auto push = [&](const char* name, std::vector<uint8_t> bytes) {
        NotifyRecord record;
        record.kind = kNotifyDownloadFile;
        record.jobKind = kJobDownload;
        record.id = ++m_lastId;
        std::strncpy(record.firstName, name, sizeof record.firstName - 1);
        record.present = kHasFirstName | kHasNumbersB;
        record.numbersB[0] = 1;
        record.numbersB[1] = 100;
        record.numbersB[2] = 100;
        record.payload = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
        EXPECT_GE(m_session->Queue().Push(record), 0);
        return record.id;
    };
    // A valid bitmap, so that the unknown name is the only reason to drop this record.
    CDib dib = AllocateDib(10, 10, 24);
    // A file gone from the list: dropped, the record taken.
    const int gone = push("gone.jpg", dib.Release());
    EXPECT_EQ(m_model->OnJobNotification(kNotifyDownloadFile, gone), 1);
    NotifyRecord left;
    // The record is gone from the queue although no item wanted it; otherwise such news would pile
    // up.
    EXPECT_EQ(m_session->GetRecord(kNotifyDownloadFile, gone, left, 0), 0);
    EXPECT_TRUE(m_host->events.empty());
    // Bytes that do not make a bitmap count as no picture.
    const int broken = push("a.jpg", {1, 2, 3});
    EXPECT_EQ(m_model->OnJobNotification(kNotifyDownloadFile, broken), 1);
    EXPECT_EQ(Item("a.jpg").hasThumbnail, 0);
    // The file counts as done even without a picture, so it is not marked as failed.
    EXPECT_EQ(Item("a.jpg").jobState, kJobStateDone);
    // A record that is not there fails.
    EXPECT_EQ(m_model->OnJobNotification(kNotifyDownloadFile, 9999), 0);
}

TEST_F(ThumbnailJobTest, PdfSizeLimitCountsBytesPerPage) {
    // The same size for both files makes the page count the only difference: three pages give
    // 133333 bytes per page when rounded down, five give 80000.
    const std::string bytes(400000, 'x');
    Open({{"three.pdf", bytes}, {"five.pdf", bytes}});
    // The fake finds its page counts by local path, so the list must be loaded before this line.
    m_pdf.pages = {{Item("three.pdf").localPath, 3}, {Item("five.pdf").localPath, 5}};
    m_model->SetPdfAvailable(1);
    // A limit of 100000 lets the five pages through and refuses the three. The limit itself is
    // still allowed: 133333 draws the three-page file and 133332 does not. 0 refuses the file and
    // -1 sets no limit.
    const struct {
        int limit;
        const char* name;
        bool drawn;
    } cases[] = {
        {0, "five.pdf", false},      {100000, "three.pdf", false}, {100000, "five.pdf", true},
        {133333, "three.pdf", true}, {133332, "three.pdf", false}, {-1, "three.pdf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + c.name);
        m_model->SetPdfSizeLimit(c.limit);
        EXPECT_EQ(m_model->Thumbnails().OpenPdfForDisplay(Id(c.name)), c.drawn ? 1 : 0);
        const FileItem& item = Item(c.name);
        // three.pdf is drawn in one row and refused in the next, so a refusal must also take away
        // the picture of an earlier drawing.
        EXPECT_EQ(item.hasThumbnail, c.drawn ? 1 : 0);
        // A drawn file keeps its document open, while a refused one must not hold a handle.
        EXPECT_EQ(item.pdfDocument != 0, c.drawn);
        if (c.drawn) {
            EXPECT_EQ(item.pageCount, c.name[0] == 't' ? 3 : 5);
            EXPECT_EQ(item.width, 595);
        }
    }
    // A refused file is closed again, and stays new when the job is done
    // with it, so a raised limit draws it later.
    m_model->SetPdfSizeLimit(0);
    ASSERT_EQ(m_model->Thumbnails().StartJob(-1), 1);
    EXPECT_EQ(RunJob(), 0);
    EXPECT_EQ(Item("three.pdf").jobState, kJobStateNew);
    // Includes the documents that were opened for display in the loop above, not just those the
    // job looked at.
    EXPECT_EQ(m_pdf.OpenCount(), 0u);
    m_model->SetPdfSizeLimit(-1);
    m_model->Resume(); // the ended job left the all-done flag
    ASSERT_EQ(m_model->Thumbnails().StartJob(-1), 1);
    EXPECT_EQ(RunJob(), 0);
    EXPECT_EQ(Item("three.pdf").jobState, kJobStateDone);
    EXPECT_EQ(Item("three.pdf").hasThumbnail, 1);
    // The library is going: every document is closed.
    bool toViews = false;
    // After this event no item may keep a handle into the library, and PDF counts as unavailable
    // again.
    EXPECT_EQ(m_model->OnEvent(kEventPdfGoing, 0, 0, toViews), 1);
    EXPECT_EQ(m_pdf.OpenCount(), 0u);
    EXPECT_EQ(Item("three.pdf").pdfDocument, 0);
    EXPECT_EQ(m_model->PdfAvailable(), 0);
}

} // namespace
