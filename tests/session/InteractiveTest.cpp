// The session's interactive operations against the printer simulator.
#include <sys/stat.h>

#include <chrono>

#include "SessionFixture.h"
#include "backup/JobLaunch.h"
#include "session/InteractiveWait.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"

// Runs the session's log-in, listing, download, rename and delete operations against a printer
// simulator. A test fills the printer's folder, starts the simulator, in some cases with a
// scenario that makes a command misbehave, logs in and calls the session. Results are judged by
// the return value, the output arguments and the code of the pending message. The two stall suites
// replace the job view with one that presses cancel as soon as its window is shown, then check
// that the session still works afterwards.
TEST_F(SessionTest, BoxListOmitsNamesLongerThanEight) {
    m_printerRoot.MakeBox("SCAN01");
    m_printerRoot.MakeBox("LONGNAME9");
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    ASSERT_EQ(LoginBox(m_server, "BOXLIST", "boxlist"), 1);
    int count = -1;
    std::vector<std::string> names;
    ASSERT_EQ(m_session->GetBoxList(count, names), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(names, std::vector<std::string>{"SCAN01"});
}

TEST_F(SessionTest, FileListKeepsSupportedTypesOnly) {
    m_printerRoot.WriteFile("SCAN01/abc.jpg", "1");
    m_printerRoot.WriteFile("SCAN01/def.TIF", "22");
    m_printerRoot.WriteFile("SCAN01/ghi.txt", "333");
    // 27 letters and the extension make a name of 31 characters. It is missing from the result, as
    // the .txt file is.
    m_printerRoot.WriteFile("SCAN01/" + std::string(27, 'n') + ".pdf", "4");
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    ASSERT_EQ(LoginBox(m_server, "SCAN01", "box"), 1);
    int count = -1;
    std::vector<BoxFileEntry> entries;
    ASSERT_EQ(m_session->GetFileList(count, entries), 1);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(entries[0].name, "abc.jpg");
    EXPECT_EQ(entries[0].type, 0);
    // The extension keeps the case the printer sent, while the type is found without regard to
    // case: TIF gives type 1.
    EXPECT_STREQ(entries[1].extension, "TIF");
    EXPECT_EQ(entries[1].type, 1);
    EXPECT_EQ(entries[1].size, 2);
    // Leaving files out does not fail the listing. It returns 1 with the shorter list, and message
    // 503 is pending beside it.
    EXPECT_EQ(PendingMessage().Code(), 503u);
}

TEST_F(SessionTest, DeviceNameIsComparedWithoutCase) {
    ASSERT_TRUE(StartPrinter(m_printerRoot, "sysname arkmfp-c1000\n"));
    EXPECT_EQ(LoginAdmin(m_server), 1);
    // Logs out so that the next log-in compares the device name again, this time with a type that
    // does not match.
    m_session->Logout();
    m_session->SetDeviceType("OTHER-DEVICE");
    EXPECT_EQ(LoginAdmin(m_server), 0);
    EXPECT_EQ(PendingMessage().Code(), 502u);
}

TEST_F(SessionTest, ZeroByteDownloadCreatesAnEmptyStampedFile) {
    m_printerRoot.WriteFile("SCAN01/empty.jpg", "");
    m_printerRoot.SetTime("SCAN01/empty.jpg", 1100000000);
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    ASSERT_EQ(LoginBox(m_server, "SCAN01", "box"), 1);
    int count = -1;
    std::vector<BoxFileEntry> entries;
    ASSERT_EQ(m_session->GetFileList(count, entries), 1);
    ASSERT_EQ(count, 1);
    const std::string path = m_work.Path() + "/empty.jpg";
    int cancelled = -1;
    ASSERT_EQ(m_session->DownloadToFile(entries[0], path, cancelled), 1);
    EXPECT_EQ(cancelled, 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // Compared with the time in the listing, not with the constant set above, since the listed
    // entry is all the download is given.
    EXPECT_EQ(static_cast<int64_t>(st.st_mtime), entries[0].time);
}

TEST_F(SessionTest, CancelledDownloadDeletesThePartialFile) {
    m_printerRoot.WriteFile("SCAN01/big.jpg", std::string(200000, 'q'));
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    ASSERT_EQ(LoginBox(m_server, "SCAN01", "box"), 1);
    int count = -1;
    std::vector<BoxFileEntry> entries;
    ASSERT_EQ(m_session->GetFileList(count, entries), 1);
    // Set only after the listing, so that the download is the operation that meets the cancel.
    m_view.cancel = true;
    const std::string path = m_work.Path() + "/big.jpg";
    int cancelled = 0;
    // A cancelled download also returns 1. The caller has to look at cancelled to tell it from a
    // complete one.
    EXPECT_EQ(m_session->DownloadToFile(entries[0], path, cancelled), 1);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(IsFile(path));
    m_view.cancel = false;
    // The final reply was read: the connection still works.
    EXPECT_EQ(m_session->CheckConnection(), 1);
}

TEST_F(SessionTest, InteractiveWorkIsRefusedWhileAJobRuns) {
    m_printerRoot.WriteFile("BOX/big.jpg", std::string(64 << 10, 'r'));
    // The stall on RETR keeps the backup running while the calls below are made.
    ASSERT_TRUE(StartPrinter(m_printerRoot, "when RETR do stall 2\n"));
    CBackupSet set;
    const PrinterEntry printer = Printer(m_server);
    ASSERT_EQ(set.Create(m_work.Path(), &printer), 1);
    ASSERT_EQ(LaunchBackupForTest(set, printer), 1);
    int count = -1;
    std::vector<std::string> names;
    EXPECT_EQ(m_session->GetBoxList(count, names), 0);
    EXPECT_EQ(PendingMessage().Code(), 502u);
    // A second job is refused as well, not only interactive work.
    EXPECT_EQ(StartBackupJob(*m_session, set), 0);
    // The job is run to its end before the test's local set and printer entry go out of scope.
    EXPECT_EQ(RunToEnd(), 0);
}

TEST_F(SessionTest, FetchOfEndlessDataIsCutAndLeavesNothing) {
    m_printerRoot.WriteFile("BOX/a.jpg", std::string(3000, 'a'));
    // The listing gives 3000 bytes for the file, but the data connection goes on sending. The
    // fetch has to stop by itself, with a failure and not a cancel.
    ASSERT_TRUE(StartPrinter(m_printerRoot, "when RETR do endless\n"));
    ASSERT_EQ(LoginBox(m_server, "BOX", "box"), 1);
    int count = 0;
    std::vector<BoxFileEntry> entries;
    ASSERT_EQ(m_session->GetFileList(count, entries), 1);
    ASSERT_EQ(count, 1);
    const std::string path = m_work.Path() + "/a.jpg";
    int cancelled = 0;
    EXPECT_EQ(m_session->DownloadToFile(entries[0], path, cancelled), 0);
    EXPECT_EQ(PendingMessage().Code(), 509u);
    // The partial file is gone too; the work folder is empty again.
    EXPECT_EQ(FolderNames(m_work.Path()), std::vector<std::string>{});
    EXPECT_EQ(m_session->CheckConnection(), 1) << "the control connection survived";
}

namespace {

// A fetch window that is pressed once it is on screen and, like the
// program's, forgets the press once it has reported it.
class CPressedFetchView : public CRecordingView {
public:
    void OpenFetchProgress(const std::string&) override { ++opened; }
    void ShowFetchProgress() override { shown = true; }
    // Counts only the calls made after the window was shown, which proves that the session keeps
    // updating the view while it waits.
    void SetFetchPercent(int) override {
        if (shown) {
            ++pumped;
        }
    }
    // Answers true exactly once, and only after the window was shown. The session has to remember
    // that answer, because asking again gives false.
    bool FetchCancelled() const override {
        if (!shown || reported) {
            return false;
        }
        reported = true;
        return true;
    }
    int opened = 0;
    bool shown = false;
    int pumped = 0;
    // Mutable because FetchCancelled is const yet has to record that the press was reported.
    mutable bool reported = false;
};

struct StallCase {
    const char* name;
    const char* scenario;
};
// A case prints as its name in test listings, not as its bytes.
void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionStallTest : public SessionTest, public ::testing::WithParamInterface<StallCase> {
protected:
    // Outlives the session, which still reports to it as it closes.
    CPressedFetchView m_pressedView;
};

} // namespace

// The printer goes quiet in the middle of a fetch: the window still appears
// and its cancel ends the fetch well before any time-out, keeps nothing,
// and the next command works.
TEST_P(SessionStallTest, CancelOfAStalledFetchEndsItAtOnce) {
    m_printerRoot.WriteFile("SCAN01/big.jpg", std::string(200000, 'q'));
    ASSERT_TRUE(StartPrinter(m_printerRoot, GetParam().scenario));
    ASSERT_EQ(LoginBox(m_server, "SCAN01", "box"), 1);
    // With all five time-outs at 30, an end within three seconds can come only from the cancel,
    // not from a time-out.
    for (int which = 0; which < 5; ++which) {
        m_session->SetTimeout(which, 30);
    }
    int count = -1;
    std::vector<BoxFileEntry> entries;
    ASSERT_EQ(m_session->GetFileList(count, entries), 1);
    ASSERT_EQ(count, 1);
    CPressedFetchView& view = m_pressedView;
    m_session->SetJobView(&view);
    const std::string path = m_work.Path() + "/big.jpg";
    int cancelled = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_session->DownloadToFile(entries[0], path, cancelled), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(view.opened, 1);
    EXPECT_TRUE(view.shown);
    EXPECT_GT(view.pumped, 0);
    EXPECT_TRUE(view.reported);
    // Neither the target file nor a temporary one may remain after the cancel.
    EXPECT_EQ(FolderNames(m_work.Path()), std::vector<std::string>{});
    ASSERT_EQ(m_session->GetFileList(count, entries), 1) << PendingMessage().Text();
    EXPECT_EQ(count, 1);
}

// One case stops in the middle of the data, the other before any reply to RETR. The last argument
// builds the test names, so each case name must be unique and made of characters gtest accepts in
// a test name.
INSTANTIATE_TEST_SUITE_P(Stalls, SessionStallTest,
                         ::testing::Values(StallCase{"DataStopsFlowing",
                                                     "when RETR do datastall 60\n"},
                                           StallCase{"NoAnswerToRetr", "when RETR do stall 60\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// An interactive operation of the session, run against a logged-in box
// (the log-in itself logs out first).
enum class Op { kLogin, kBoxList, kFileList, kRename, kDelete };

// The scenario has to stall a command that op sends; otherwise the operation ends normally and the
// test fails.
struct InteractiveStallCase {
    const char* name;
    const char* scenario;
    Op op;
};
// gtest finds this function by argument-dependent lookup, so it has to stay in the namespace of
// the case type.
void PrintTo(const InteractiveStallCase& c, std::ostream* os) {
    *os << c.name;
}

class InteractiveStallTest : public SessionTest,
                             public ::testing::WithParamInterface<InteractiveStallCase> {
protected:
    // Runs one operation and hands back the session's own result; the lists are thrown away. The
    // final -1 matches neither success nor failure, so an operation without a case here fails the
    // test.
    int Run(Op op) {
        int count = 0;
        std::vector<std::string> boxes;
        std::vector<BoxFileEntry> files;
        switch (op) {
        case Op::kLogin:
            // The test body has already logged in, so this is the second log-in on the simulator.
            // That is why the log-in scenarios stall PASS and SITE "at 2".
            m_session->Logout();
            return LoginBox(m_server, "SCAN01", "box");
        case Op::kBoxList:
            return m_session->GetBoxList(count, boxes);
        case Op::kFileList:
            return m_session->GetFileList(count, files);
        case Op::kRename:
            // The new name comes first: a.jpg is the file that exists and b.jpg is what it
            // becomes.
            return m_session->RenameFile("b.jpg", "a.jpg");
        case Op::kDelete:
            return m_session->DeleteFile("a.jpg");
        }
        return -1;
    }
    // Outlives the session, which still reports to it as it closes.
    CPressedFetchView m_pressedView;
};

} // namespace

// The printer goes quiet during an interactive operation: the wait window
// appears after about a second, its Cancel ends the operation at once as a
// cancel (nothing to show the person), and the next command works on a new
// connection.
TEST_P(InteractiveStallTest, CancelEndsTheWaitAtOnceAndTheNextCommandWorks) {
    m_printerRoot.WriteFile("SCAN01/a.jpg", "abc");
    ASSERT_TRUE(StartPrinter(m_printerRoot, GetParam().scenario));
    ASSERT_EQ(LoginBox(m_server, "SCAN01", "box"), 1);
    for (int which = 0; which < 5; ++which) {
        m_session->SetTimeout(which, 30);
    }
    // Installed after the first log-in, so that opened counts the tested operation alone.
    m_session->SetJobView(&m_pressedView);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(GetParam().op), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(3)) << "a second before the window, then the cancel";
    // The lower limit shows that the window, and with it the cancel, did not come before the
    // session's delay had passed.
    EXPECT_GE(took, std::chrono::milliseconds(CInteractiveWait::kShowAfterMs));
    // These operations return 0 when cancelled, unlike DownloadToFile, which returns 1 and sets
    // its argument. LastCancelled tells a cancel from a failure.
    EXPECT_TRUE(m_session->LastCancelled());
    EXPECT_EQ(PendingMessage().Code(), 510u);
    EXPECT_EQ(m_pressedView.opened, 1);
    EXPECT_TRUE(m_pressedView.shown);
    EXPECT_TRUE(m_pressedView.reported);
    // A cancelled log-in leaves the session logged out. After the other operations it still counts
    // as logged in, and the listing below works without a new log-in.
    EXPECT_EQ(m_session->IsLoggedIn(), GetParam().op == Op::kLogin ? 0 : 1);

    m_session->SetJobView(&m_view);
    if (GetParam().op == Op::kLogin) {
        ASSERT_EQ(LoginBox(m_server, "SCAN01", "box"), 1) << PendingMessage().Text();
    }
    int count = -1;
    std::vector<BoxFileEntry> entries;
    ASSERT_EQ(m_session->GetFileList(count, entries), 1) << PendingMessage().Text();
    // The mark belongs to the last operation only, so the successful listing has cleared it.
    EXPECT_FALSE(m_session->LastCancelled());
    // One file is left in every case. For the stalled DELE this also shows that the file was not
    // deleted.
    EXPECT_EQ(count, 1);
}

// A printer that answers at once never shows the window.
TEST_F(SessionTest, AQuickOperationNeverShowsTheWaitWindow) {
    m_printerRoot.WriteFile("SCAN01/a.jpg", "abc");
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    CPressedFetchView view;
    m_session->SetJobView(&view);
    ASSERT_EQ(LoginBox(m_server, "SCAN01", "box"), 1);
    int count = -1;
    std::vector<BoxFileEntry> entries;
    ASSERT_EQ(m_session->GetFileList(count, entries), 1);
    ASSERT_EQ(m_session->RenameFile("b.jpg", "a.jpg"), 1);
    ASSERT_EQ(m_session->DeleteFile("b.jpg"), 1);
    // Log-in, listing, rename and delete each open the progress once, four in all. Opening alone
    // puts nothing on screen; that takes ShowFetchProgress.
    EXPECT_EQ(view.opened, 4);
    EXPECT_FALSE(view.shown);
    // The view is a local of this test while the session belongs to the fixture, so the session
    // must let go of it before it is destroyed.
    m_session->SetJobView(&m_view);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, InteractiveStallTest,
    ::testing::Values(
        InteractiveStallCase{"LoginNoAnswerToPass", "when PASS at 2 do stall 60\n", Op::kLogin},
        InteractiveStallCase{"LoginNoAnswerToSysname", "when SITE at 2 do stall 60\n", Op::kLogin},
        InteractiveStallCase{"BoxListStalls", "when LIST do stall 60\n", Op::kBoxList},
        InteractiveStallCase{"FileListNoAnswer", "when LIST do stall 60\n", Op::kFileList},
        InteractiveStallCase{"FileListDataStops", "when LIST do datastall 60\n", Op::kFileList},
        InteractiveStallCase{"RenameNoAnswer", "when RNFR do stall 60\n", Op::kRename},
        InteractiveStallCase{"RenameToNoAnswer", "when RNTO do stall 60\n", Op::kRename},
        InteractiveStallCase{"DeleteNoAnswer", "when DELE do stall 60\n", Op::kDelete}),
    [](const auto& info) { return std::string(info.param.name); });
