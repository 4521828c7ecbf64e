/*
 * Exercises delete, rename, view, open, copy and drag export on a box of the simulated printer. A
 * test normally selects a file with SelectIn, triggers the operation through SendEvent or
 * Operations(), and compares the commands the server received, the files on disk, the selection
 * and the host's events. Dialogs and started programs are replaced by a recording fake. A second
 * recorder receives messages that are really shown, which keeps them apart from a message that is
 * merely left pending for the caller. The last tests cover two text helpers for the save dialog.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FakeFileOpsUi.h"
#include "FileListFixture.h"
#include "RecordingPresenter.h"
#include "app/AppEvents.h"
#include "app/CommandIds.h"
#include "filelist/FileListModel.h"
#include "filelist/FileOpsRules.h"
#include "util/MessageReport.h"
#include "util/ResourceLibrary.h"
#include "util/ViewerCommand.h"

namespace fs = std::filesystem;

namespace {

// A model over a box of the simulator, with the fake dialogs and a
// recording presenter installed.
class FileOpsTest : public FileListModelTest {
protected:
    // The base set-up has to come first, since the model, session and host used below belong to
    // it.
    void SetUp() override {
        FileListModelTest::SetUp();
        m_model->Operations().SetOpsUi(&m_ui);
        m_session->SetCacheSettings(&m_host->cache);
        SetMessagePresenter(&m_presenter);
    }
    void TearDown() override {
        // Withdrawn before the base tears down, so that no message raised meanwhile reaches this
        // presenter and the pointer does not outlive it.
        SetMessagePresenter(nullptr);
        FileListModelTest::TearDown();
    }
    // Opens the box, lists it and selects name.
    void SelectIn(const std::vector<std::string>& files, const std::string& name,
                  const std::string& scenario = "") {
        OpenBox(files, scenario);
        // Holds only if the list can show all the given names. A failed assertion here leaves this
        // helper but not the calling test, which goes on to its own checks.
        ASSERT_EQ(Names().size(), files.size());
        ASSERT_EQ(m_model->Select(m_model->IdByName(name.c_str())), 1);
        // Drops the commands of opening and listing, so that later checks see those of the
        // operation alone.
        m_server.ClearTranscript();
    }
    int SendEvent(int code) {
        // Starts as true so that the check below proves OnEvent cleared it: the events sent here
        // are handled by the model and not passed on to the views.
        bool toViews = true;
        const int result = m_model->OnEvent(code, 0, 0, toViews);
        EXPECT_FALSE(toViews);
        return result;
    }

    CFakeFileOpsUi m_ui;
    CRecordingPresenter m_presenter;
};

// The file after the deleted one takes over the selection, or the one before it if the last was
// deleted. Traced: e leaves d; b leaves c; a leaves c; of c and d, deleting d leaves c; deleting c
// leaves nothing.
TEST_F(FileOpsTest, DeleteMovesTheSelectionToANeighbour) {
    // One box emptied step by step; each step lists it again.
    const struct {
        std::string deleted;
        std::string next; // "" for none
    } steps[] = {
        {"e.jpg", "d.jpg"}, // the last of five selects the fourth
        {"b.jpg", "c.jpg"}, {"a.jpg", "c.jpg"},
        {"d.jpg", "c.jpg"}, {"c.jpg", ""}, // the only one selects none
    };
    OpenBox({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    for (const auto& step : steps) {
        SCOPED_TRACE(step.deleted);
        // The previous delete left the table marked for reload, so it is listed again before a
        // name is looked up.
        Names();
        ASSERT_EQ(m_model->Select(m_model->IdByName(step.deleted.c_str())), 1);
        m_server.ClearTranscript();
        m_host->events.clear();
        m_presenter.Clear();
        EXPECT_EQ(SendEvent(kEventDelete), 1);
        EXPECT_EQ(m_server.Transcript(), std::vector<std::string>{"DELE " + step.deleted});
        EXPECT_EQ(m_presenter.styles, std::vector<uint32_t>{kStyleOkCancel});
        EXPECT_TRUE(m_presenter.Saw(step.deleted));
        // Checked before the next listing: the new selection is in place right after the delete,
        // while the table still waits for its reload.
        EXPECT_EQ(SelectedName(), step.next);
        EXPECT_EQ(m_model->NeedsReload(), 1);
        EXPECT_EQ(m_host->events, (std::vector<std::tuple<int, int, int>>{{kEventDeleted, 0, 0}}));
        EXPECT_FALSE(m_printerRoot.Exists("SCAN01/" + step.deleted));
    }
}

TEST_F(FileOpsTest, DeleteAnsweredWithCancelSendsNothing) {
    SelectIn({"a.jpg", "b.jpg"}, "a.jpg");
    m_presenter.answer = kButtonCancel;
    // Declining the question is not a failure: the event returns 1, and the missing command and
    // event show that nothing happened.
    EXPECT_EQ(SendEvent(kEventDelete), 1);
    EXPECT_FALSE(Sent("DELE"));
    EXPECT_EQ(SelectedName(), "a.jpg");
    EXPECT_TRUE(m_host->events.empty());
}

TEST_F(FileOpsTest, DeleteWithoutSelectionFailsQuietly) {
    OpenBox({"a.jpg"});
    Names();
    m_model->Select(-1);
    // Starts at -1 to show that the failing call writes 0. The empty presenter shows that the
    // selection is checked before the user is asked to confirm.
    int changed = -1;
    EXPECT_EQ(m_model->Operations().Delete(changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(m_presenter.texts.empty());
}

TEST_F(FileOpsTest, RenameSendsRnfrRntoAndRenamesTheCachedCopy) {
    SelectIn({"a.jpg", "b.jpg"}, "a.jpg");
    const std::string oldCopy = CachedPath("SCAN01", "a.jpg");
    // The cached copy is written by hand, without a fetch, so the transcript below holds the two
    // rename commands and nothing else.
    std::ofstream(oldCopy) << "x";
    m_ui.nextName = "renamed.jpg";
    EXPECT_EQ(SendEvent(kEventRename), 1);
    EXPECT_EQ(m_ui.askedNames, std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(m_server.Transcript(), (std::vector<std::string>{"RNFR a.jpg", "RNTO renamed.jpg"}));
    EXPECT_EQ(SelectedName(), "renamed.jpg");
    EXPECT_EQ(m_model->NeedsReload(), 1);
    EXPECT_EQ(m_host->events, (std::vector<std::tuple<int, int, int>>{{kEventRenamed, 0, 0}}));
    EXPECT_FALSE(fs::exists(oldCopy));
    EXPECT_TRUE(fs::exists(CachedPath("SCAN01", "renamed.jpg")));
}

TEST_F(FileOpsTest, RenameOfAPdfLeavesItsCachedCopy) {
    SelectIn({"a.pdf"}, "a.pdf");
    const std::string oldCopy = CachedPath("SCAN01", "a.pdf");
    std::ofstream(oldCopy) << "x";
    m_ui.nextName = "b.pdf";
    EXPECT_EQ(SendEvent(kEventRename), 1);
    EXPECT_EQ(SelectedName(), "b.pdf");
    // Unlike a JPEG's, the cached copy of a PDF keeps its old name when the file is renamed, so it
    // is not found under the new one.
    EXPECT_TRUE(fs::exists(oldCopy));
}

TEST_F(FileOpsTest, RenameToTheSameNameOrCancelledSendsNothing) {
    SelectIn({"a.jpg", "b.jpg"}, "a.jpg");
    m_ui.nextName = "a.jpg";
    // Accepting the unchanged name and cancelling the dialog end alike: the event returns 1 and
    // the printer hears nothing. The checks at the end cover both.
    EXPECT_EQ(SendEvent(kEventRename), 1);
    m_ui.acceptName = false;
    m_ui.nextName = "c.jpg";
    EXPECT_EQ(SendEvent(kEventRename), 1);
    EXPECT_FALSE(Sent("RNFR"));
    EXPECT_TRUE(m_host->events.empty());
    EXPECT_EQ(SelectedName(), "a.jpg");
}

TEST_F(FileOpsTest, RenameRefusedByThePrinterShowsItsCode) {
    SelectIn({"a.jpg", "b.jpg"}, "a.jpg");
    // b.jpg already exists in the box. The model does not look for that itself: RNTO goes out, the
    // printer refuses it, and the message with its code is shown at once while the event still
    // returns 1.
    m_ui.nextName = "b.jpg";
    EXPECT_EQ(SendEvent(kEventRename), 1);
    EXPECT_TRUE(Sent("RNTO b.jpg"));
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_NE(PendingMessage().Code(), 0u);
    EXPECT_NE(m_presenter.texts[0].find(std::to_string(PendingMessage().Code())),
              std::string::npos);
    EXPECT_EQ(SelectedName(), "a.jpg");
    EXPECT_TRUE(m_host->events.empty());
    EXPECT_TRUE(m_printerRoot.Exists("SCAN01/a.jpg"));
}

TEST_F(FileOpsTest, NewNameCheckShowsTheReason) {
    const struct {
        std::string stem;
        uint32_t code;
        std::string text; // "" when it passes
    } cases[] = {
        {std::string(27, 'n'), 112, FormatText(2304, 26)},
        {"a:b", 113, LoadText(2303)},
        {"a\x82\xa0", 127, LoadText(2300)},
        {"CON", 128, LoadText(2300)},
        {std::string(26, 'n'), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        m_presenter.Clear();
        EXPECT_EQ(CheckNewName(c.stem), c.text.empty() ? 1 : 0);
        if (c.text.empty()) {
            EXPECT_TRUE(m_presenter.texts.empty());
            continue;
        }
        ASSERT_EQ(m_presenter.texts.size(), 1u);
        EXPECT_EQ(PendingMessage().Code(), c.code);
        EXPECT_EQ(PendingMessage().Text(), c.text);
        EXPECT_EQ(m_presenter.styles[0], kStyleInformation);
    }
}

TEST_F(FileOpsTest, ViewStartsTheViewerWithFourArgumentsAndItsPlace) {
    // The blank in the name shows that it travels as one argument and is not split, both in RETR
    // and in the viewer's argument list.
    SelectIn({"a scan.jpg", "b.jpg"}, "a scan.jpg");
    EXPECT_EQ(SendEvent(kEventView), 1);
    EXPECT_TRUE(Sent("RETR a scan.jpg"));
    EXPECT_TRUE(m_ui.opened.empty());
    ASSERT_EQ(m_ui.started.size(), 1u);
    const std::vector<std::string>& argv = m_ui.started[0];
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(fs::path(argv[0]).filename(), "viewlet");
    EXPECT_EQ(argv[1], "TESKARI-ARK-TOOLKIT");
    EXPECT_EQ(argv[2], "a scan.jpg");
    std::ifstream copy(argv[3]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "x");
    // The stored block first, then the window's place.
    const std::vector<std::string>& environment = m_ui.environments[0];
    ASSERT_EQ(environment.size(), 2u);
    EXPECT_EQ(environment[0], "V=1");
    const std::string prefix = std::string(kViewerGeometryVariable) + "=";
    // Ends the test if the prefix is missing, because the parsing below starts right behind it.
    ASSERT_EQ(environment[1].rfind(prefix, 0), 0u);
    int x = 0, y = 0, width = 0, height = 0;
    EXPECT_EQ(
        std::sscanf(environment[1].c_str() + prefix.size(), "%d,%d,%d,%d", &x, &y, &width, &height),
        4);
    EXPECT_GE(width, 48);
    EXPECT_GE(height, 48);
}

TEST_F(FileOpsTest, ViewOfAPdfGoesToTheOpener) {
    SelectIn({"a.pdf"}, "a.pdf");
    EXPECT_EQ(SendEvent(kEventView), 1);
    EXPECT_TRUE(m_ui.started.empty());
    // PDFs go to the opener instead of the viewer that pictures get, and the file must already be
    // fetched when its path is handed over.
    ASSERT_EQ(m_ui.opened.size(), 1u);
    EXPECT_EQ(fs::path(m_ui.opened[0]).extension(), ".pdf");
    EXPECT_TRUE(fs::exists(m_ui.opened[0]));
}

TEST_F(FileOpsTest, ViewOrOpenOfAnEmptyFileFetchesNothing) {
    SelectIn({"a.jpg"}, "a.jpg");
    // Written after the box was listed, so a forced listing has to pick it up before it can be
    // selected.
    m_printerRoot.WriteFile("SCAN01/zero.jpg", "");
    ASSERT_EQ(Names(0, 0, 1).size(), 2u);
    ASSERT_EQ(m_model->Select(m_model->IdByName("zero.jpg")), 1);
    m_server.ClearTranscript();
    for (const int event : {kEventView, kEventOpen}) {
        PendingMessage().Clear();
        EXPECT_EQ(SendEvent(event), 0);
        // The reason is left pending with result 0 and not shown here. The size in the list is
        // enough to decide, so no transfer is started.
        EXPECT_EQ(PendingMessage().Code(), 123u);
    }
    EXPECT_FALSE(Sent("RETR"));
    EXPECT_TRUE(m_ui.started.empty());
    EXPECT_TRUE(m_ui.opened.empty());
    EXPECT_TRUE(m_presenter.texts.empty());
}

TEST_F(FileOpsTest, OpenerExitCodeDecidesTheMessage) {
    // An opener that ended with 0 or is still running counts as success. Exit codes 3 and 4 have
    // messages of their own, while 1 and a missing opener share 122.
    const struct {
        int exitCode;
        int result;
        uint32_t code; // 0: none set
    } cases[] = {
        {0, 1, 0},   {IFileOpsUi::kOpenerRunning, 1, 0},   {3, 0, 120}, {4, 0, 121},
        {1, 0, 122}, {IFileOpsUi::kOpenerMissing, 0, 122},
    };
    SelectIn({"a.jpg"}, "a.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        PendingMessage().Clear();
        m_ui.openerResult = c.exitCode;
        // Emptied for each case, so that the single entry checked below comes from this round.
        m_ui.opened.clear();
        EXPECT_EQ(SendEvent(kEventOpen), c.result);
        ASSERT_EQ(m_ui.opened.size(), 1u);
        EXPECT_EQ(fs::path(m_ui.opened[0]).extension(), ".jpg");
        EXPECT_EQ(PendingMessage().Code(), c.code);
        // Set for the command to show, not shown here.
        EXPECT_TRUE(m_presenter.texts.empty());
    }
}

TEST_F(FileOpsTest, CopyToReplacesTheTargetOnlyWhenComplete) {
    SelectIn({"a.jpg"}, "a.jpg");
    const int id = m_model->Selected();
    int aborted = 0;
    // CopyTo takes the cached copy as its source and does not fetch by itself, so the file has to
    // be brought in first.
    ASSERT_EQ(m_model->Operations().Fetch(id, aborted), 1);
    const std::string target = m_work.Path() + "/out.jpg";
    std::ofstream(target) << "old";
    EXPECT_EQ(m_model->Operations().CopyTo(id, target, aborted), 1);
    std::ifstream copied(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "x");

    // A place where no file can be made.
    PendingMessage().Clear();
    EXPECT_EQ(m_model->Operations().CopyTo(id, m_work.Path() + "/no/such/folder/x.jpg", aborted),
              0);
    EXPECT_EQ(PendingMessage().Code(), 506u);

    // Without its cached copy nothing is written and the target stays.
    std::ofstream(target) << "old";
    fs::remove(CachedPath("SCAN01", "a.jpg"));
    // The missing source must be noticed before the target is touched; opening the target for
    // writing first would already have emptied it.
    EXPECT_EQ(m_model->Operations().CopyTo(id, target, aborted), 0);
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
}

TEST_F(FileOpsTest, ExportForDragCopiesUnderTheOwnNameAndFetchesOnce) {
    SelectIn({"a scan.jpg", "b.jpg"}, "a scan.jpg");
    const int id = m_model->Selected();
    std::string temp;
    ASSERT_EQ(m_model->TempPathFor(id, temp), 1);
    EXPECT_EQ(fs::path(temp).filename(), "a scan.jpg");
    // Removes what an earlier run may have left, so that the file found below must come from this
    // export.
    fs::remove(temp);
    int aborted = -1;
    EXPECT_EQ(m_model->Operations().ExportForDrag(id, aborted), 1);
    EXPECT_EQ(aborted, 0);
    std::ifstream copied(temp);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "x");
    // The current cached copy serves a second export.
    fs::remove(temp);
    EXPECT_EQ(m_model->Operations().ExportForDrag(id, aborted), 1);
    EXPECT_TRUE(fs::exists(temp));
    const std::vector<std::string> lines = m_server.Transcript();
    // Two exports but one transfer: the second is served from the cached copy, although the
    // temporary file had been deleted in between.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "RETR a scan.jpg"), 1);
}

TEST_F(FileOpsTest, ExportForDragWithoutCachingKeepsOnlyTheTemporaryCopy) {
    SelectIn({"a.jpg"}, "a.jpg");
    // With caching off the export still has to deliver its temporary file, but no copy may stay
    // behind in the box's cache folder.
    ASSERT_EQ(m_model->Cache().SetMode(CLocalCache::kModeNone), 1);
    std::string temp;
    ASSERT_EQ(m_model->TempPathFor(m_model->Selected(), temp), 1);
    fs::remove(temp);
    int aborted = -1;
    EXPECT_EQ(m_model->Operations().ExportForDrag(m_model->Selected(), aborted), 1);
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(CachedPath("SCAN01", "a.jpg")));
}

TEST_F(FileOpsTest, ExportForDragFailureLeavesTheReasonPending) {
    SelectIn({"a.jpg"}, "a.jpg", "when RETR always do reply 550 4||Refused");
    const int id = m_model->Selected();
    // The temporary root is the user's, shared with earlier drags.
    std::string temp;
    ASSERT_EQ(m_model->TempPathFor(id, temp), 1);
    fs::remove(temp);
    PendingMessage().Clear();
    int aborted = -1;
    EXPECT_EQ(m_model->Operations().ExportForDrag(id, aborted), 0);
    // A refusal by the printer is a failure and not a cancellation, so aborted stays 0 and the
    // reason is found in the pending message. No temporary file may remain that could pass for the
    // document.
    EXPECT_EQ(aborted, 0);
    EXPECT_TRUE(PendingMessage().IsSet());
    EXPECT_FALSE(fs::exists(temp));
    // Unknown items fail before anything is sent.
    m_server.ClearTranscript();
    // -1 and Count() lie just outside the two ends of the valid ids.
    EXPECT_EQ(m_model->Operations().ExportForDrag(-1, aborted), 0);
    EXPECT_EQ(m_model->Operations().ExportForDrag(m_model->Count(), aborted), 0);
    EXPECT_FALSE(Sent("RETR"));
    EXPECT_TRUE(m_presenter.texts.empty());
}

TEST(FileOpsRulesTest, FilterBecomesQtForm) {
    // The input holds pairs of description and pattern divided by bars. A description that already
    // carries its pattern in brackets is kept as it is, and the pairs are joined with ";;".
    EXPECT_EQ(FilterForQt("PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||"),
              "PDF Files (*.pdf);;All Files (*.*)");
    // Here the description has no pattern, so it is appended in brackets, with the semicolons
    // between patterns turned into blanks.
    EXPECT_EQ(FilterForQt("Pictures|*.jpg;*.tif||"), "Pictures (*.jpg *.tif)");
    EXPECT_EQ(FilterForQt(""), "");
}

TEST(FileOpsRulesTest, SavePathGetsThePdfExtension) {
    // Another extension is replaced, a missing one added, and .PDF kept as typed. A dot in a
    // folder name does not count as an extension, and a name that is nothing but ".pdf" has none,
    // so it becomes ".pdf.pdf".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/t/report.txt", "/t/report.pdf"}, {"/t/report", "/t/report.pdf"},
        {"/t/report.PDF", "/t/report.PDF"}, {"/t/report.pdf", "/t/report.pdf"},
        {"/t.x/report", "/t.x/report.pdf"}, {"/t/.pdf", "/t/.pdf.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForcePdfExtension(c.in), c.out) << c.in;
}

} // namespace
