/*
 * Runs PDF conversion and its neighbours, copying, renaming and deleting, with fake dialogs, a
 * recording presenter and a progress view that can cancel. Some tests build a CPdfConverter
 * directly around a function that answers a chosen result; others start a printer simulator,
 * select a listed file and go through the model's events or its Operations(). The fakes are shared
 * through the fixture, so a test sets the save path and the cancel text before it acts and reads
 * the recorded requests, texts and printer transcript afterwards. SelectIn has to come before
 * Convert(), since it starts the printer, logs in and makes the selection.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Corpus.h"
#include "FakeFetchView.h"
#include "FakeFileOpsUi.h"
#include "FileListFixture.h"
#include "RecordingPresenter.h"
#include "app/AppEvents.h"
#include "app/CommandIds.h"
#include "filelist/FileListModel.h"
#include "filelist/PdfConverter.h"
#include "util/MessageReport.h"
#include "util/Paths.h"
#include "util/ResourceLibrary.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so that the bytes compare unchanged. A file that cannot be opened reads as an
// empty string, so a comparison with "old bytes" also proves that the file still exists.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The directory iterator promises no order and the names are not sorted. That is enough for
// comparisons with a one-name list; a test expecting several names would have to sort them.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Takes the first PDF of the corpus that can be built and passes over those that fail. The result
// is empty when none can be built. The string is made from the byte range, so zero bytes inside
// the PDF are kept.
std::string CorpusPdf() {
    for (const CorpusFile& file : StandardCorpusFiles()) {
        if (file.kind != CorpusKind::Pdf)
            continue;
        std::vector<uint8_t> bytes;
        std::string error;
        if (MakeCorpusFile(file, bytes, error) == 1)
            return std::string(bytes.begin(), bytes.end());
    }
    return {};
}

// A model over a box of the simulator with the fake dialogs, a recording
// presenter and a progress view that can cancel.
class FileOpsPdfTest : public FileListModelTest {
protected:
    void SetUp() override {
        // The base goes first because the model, session and host it provides are used right after
        // it.
        FileListModelTest::SetUp();
        m_model->Operations().SetOpsUi(&m_ui);
        m_session->SetCacheSettings(&m_host->cache);
        m_session->SetJobView(&m_fetchView);
        SetMessagePresenter(&m_presenter);
        m_out = m_work.Path() + "/out";
        fs::create_directories(m_out);
    }
    void TearDown() override {
        // The presenter is a member of this fixture but is registered globally, so it is taken out
        // before the base tears down and the member is destroyed.
        SetMessagePresenter(nullptr);
        FileListModelTest::TearDown();
    }
    // The box holds these files (name, bytes); name is selected.
    void SelectIn(const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& name, const std::string& scenario = "") {
        m_printerRoot.MakeBox("SCAN01");
        // The files are in place before the printer starts and the login lists the box, so the
        // listing can be compared with them by count.
        for (const auto& [file, bytes] : files)
            m_printerRoot.WriteFile("SCAN01/" + file, bytes);
        ASSERT_TRUE(StartPrinter(m_printerRoot, scenario));
        ASSERT_EQ(LoginBox(m_server, "SCAN01", "box"), 1);
        ASSERT_EQ(Names().size(), files.size());
        ASSERT_EQ(m_model->Select(m_model->IdByName(name.c_str())), 1);
        // Forgets the login and listing commands, so that Sent() answers for what the test itself
        // causes.
        m_server.ClearTranscript();
    }
    int Convert() {
        // Starts as true so that the check below proves the handler cleared it. The returned 1
        // means that the event was handled: a cancelled dialog and a failed conversion give 1 as
        // well.
        bool toViews = true;
        const int result = m_model->OnEvent(kEventConvert, 0, 0, toViews);
        EXPECT_FALSE(toViews);
        return result;
    }

    CFakeFileOpsUi m_ui;
    CFakeFetchView m_fetchView;
    CRecordingPresenter m_presenter;
    std::string m_out;
};

// A converter call that reports half way once, then answers result.
CPdfConverter::ConvertFunction Answering(int result, std::vector<std::string>* seen = nullptr) {
    // The result and the pointer are captured by value, so the function may outlive this call, but
    // the vector behind seen must live as long as the function is used.
    return [result, seen](const char* source, const char* destination, const char* temp,
                          SlimdocProgress progress, void* user) {
        // Recorded before progress is reported, so the paths are known even if the call is then
        // cancelled.
        if (seen != nullptr)
            *seen = {source, destination, temp};
        // A non-zero answer from the progress callback is the request to stop; the chosen result
        // is then not returned.
        if (progress(50, 100, user) != 0)
            return SLIMDOC_STOPPED;
        return result;
    };
}

TEST_F(FileOpsPdfTest, ConverterResultDecidesSuccessAndMessage) {
    // Results 0 and 19 both count as success. A cancel fails without a message, while result 1
    // without a cancel is an error with its own code. The other failures add the result to 25000:
    // 7 gives 25007 and -1 gives 24999.
    const struct {
        int result;
        bool cancel; // the person cancels in the progress window
        int ok;
        uint32_t code; // 0: no message
        uint32_t text;
    } cases[] = {
        {0, false, 1, 0, 0},        {19, false, 1, 0, 0},       {1, true, 0, 0, 0},
        {1, false, 0, 10303, 2004}, {7, false, 0, 25007, 2600}, {-1, false, 0, 24999, 2600},
    };
    const std::string source = m_work.WriteFile("in.pdf", "%PDF");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        m_fetchView.cancelIn = c.cancel ? "Converting" : "";
        CPdfConverter converter(source, m_out + "/x.pdf", "in.pdf", &m_fetchView,
                                Answering(c.result));
        EXPECT_EQ(converter.Convert(), c.ok);
        EXPECT_EQ(converter.Cancelled(), c.cancel);
        EXPECT_EQ(converter.Error().Code(), c.code);
        if (c.code != 0) {
            EXPECT_EQ(converter.Error().Text(), LoadText(c.text));
            EXPECT_EQ(converter.Error().Style(), kStyleStop);
        }
    }
}

TEST_F(FileOpsPdfTest, ConverterChecksItsPathsFirst) {
    const std::string source = m_work.WriteFile("in.pdf", "%PDF");
    const char* savedTemp = std::getenv("TMPDIR");
    // Copied at once, because setenv may invalidate the pointer that getenv returned. Afterwards
    // savedTemp serves just to tell whether the variable was set.
    const std::string oldTemp = savedTemp != nullptr ? savedTemp : "";
    // Each row spoils one input: 1301 stands for an empty path, 1302 for a source that is not a
    // file and 1303 for a temporary folder that does not exist.
    const struct {
        std::string source;
        std::string destination;
        std::string temp; // TMPDIR
        uint32_t code;
        uint32_t text;
    } cases[] = {
        {source, "", m_work.Path(), 1301, 2006},
        {"", m_out + "/x.pdf", m_work.Path(), 1301, 2006},
        {m_work.Path() + "/missing.pdf", m_out + "/x.pdf", m_work.Path(), 1302, 2600},
        {m_out, m_out + "/x.pdf", m_work.Path(), 1302, 2600}, // a folder is no file
        {source, m_out + "/x.pdf", m_work.Path() + "/no-temp", 1303, 2600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ::setenv("TMPDIR", c.temp.c_str(), 1);
        // Shows that the checks end the conversion before the converter function is reached.
        bool called = false;
        CPdfConverter converter(
            c.source, c.destination, "", &m_fetchView,
            [&called](const char*, const char*, const char*, SlimdocProgress, void*) {
                called = true;
                return 0;
            });
        EXPECT_EQ(converter.Convert(), 0);
        EXPECT_FALSE(called);
        EXPECT_EQ(converter.Error().Code(), c.code);
        EXPECT_EQ(converter.Error().Text(), LoadText(c.text));
    }
    // An unset variable differs from an empty one, so it is removed again if it was not there
    // before.
    if (savedTemp != nullptr)
        ::setenv("TMPDIR", oldTemp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST_F(FileOpsPdfTest, ConverterGivesAbsolutePathsAndShowsTheTitle) {
    m_work.WriteFile("in.pdf", "%PDF");
    // The working folder belongs to the whole process. It is put back before the first ASSERT,
    // which could leave the test early.
    const fs::path before = fs::current_path();
    fs::current_path(m_work.Path());
    // The working folder as the system reports it.
    const std::string cwd = fs::current_path().string();
    std::vector<std::string> seen;
    // The name holds "%s", which must not be taken as a format.
    CPdfConverter converter("in.pdf", "out/../out/x.pdf", "100%s scan of today.pdf", &m_fetchView,
                            Answering(0, &seen));
    EXPECT_EQ(converter.Convert(), 1);
    fs::current_path(before);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], cwd + "/in.pdf");
    // The "out/../out" part is resolved as well, not just prefixed with the working folder.
    EXPECT_EQ(seen[1], cwd + "/out/x.pdf");
    EXPECT_EQ(seen[2], SetTrailingSlash(GetSystemTempFolder(), false));
    EXPECT_TRUE(m_fetchView.shown);
    ASSERT_FALSE(m_fetchView.texts.empty());
    // A long title is cut to its first 13 characters, here "100%s scan of", and three dots follow.
    EXPECT_EQ(m_fetchView.texts.back(), "Converting 100%s scan of...");

    // Without a title the file name of the path is shown. The next title has exactly 13 characters
    // and stays whole, which fixes the limit.
    EXPECT_EQ(CPdfConverter::DisplayTitle("", "/t/short.pdf"), "short.pdf");
    EXPECT_EQ(CPdfConverter::DisplayTitle("13 characters", ""), "13 characters");
    // A total of zero or less gives 0 instead of a division. Otherwise the value is rounded down:
    // 2 of 3 is 66.67 and becomes 66.
    EXPECT_EQ(CPdfConverter::Percent(5, 0), 0);
    EXPECT_EQ(CPdfConverter::Percent(5, -3), 0);
    EXPECT_EQ(CPdfConverter::Percent(2, 3), 66);
}

TEST_F(FileOpsPdfTest, ConvertWritesTheChosenFileAndRemembersItsFolder) {
    const std::string pdf = CorpusPdf();
    ASSERT_FALSE(pdf.empty());
    SelectIn({{"scan 1.pdf", pdf}, {"b.jpg", "x"}}, "scan 1.pdf");
    m_ui.savePath = m_out + "/scan 1.pdf";
    m_host->settings.SetLastSaveDir("");
    EXPECT_EQ(Convert(), 1);
    ASSERT_EQ(m_ui.saveRequests.size(), 1u);
    EXPECT_EQ(m_ui.saveRequests[0].folder, GetHomeFolder());
    EXPECT_EQ(m_ui.saveRequests[0].proposedName, "scan 1.pdf");
    EXPECT_EQ(m_ui.saveRequests[0].filter, "PDF Files (*.pdf);;All Files (*.*)");
    EXPECT_TRUE(Sent("RETR scan 1.pdf"));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(ReadAll(m_out + "/scan 1.pdf").rfind("%PDF", 0), 0u);
    // The folder is remembered with a trailing slash, which m_out does not have.
    EXPECT_EQ(m_host->settings.GetLastSaveDir(), m_out + "/");
    EXPECT_TRUE(m_presenter.texts.empty());

    // The next dialog starts where the last file went; cancelling it fetches
    // nothing and keeps the folder.
    m_server.ClearTranscript();
    m_ui.acceptSave = false;
    EXPECT_EQ(Convert(), 1);
    ASSERT_EQ(m_ui.saveRequests.size(), 2u);
    EXPECT_EQ(m_ui.saveRequests[1].folder, m_out + "/");
    EXPECT_FALSE(Sent("RETR"));
    EXPECT_EQ(m_host->settings.GetLastSaveDir(), m_out + "/");
}

TEST_F(FileOpsPdfTest, FailedOrCancelledConversionKeepsTheTarget) {
    const struct {
        std::string bytes; // on the printer
        bool cancel;
        std::string shown; // the code in the message, "" for none
    } cases[] = {
        {"no pdf at all", false, "25004"}, // the converter's "damaged" result
        {CorpusPdf(), true, ""},
    };
    // Both files go into one box because SelectIn starts the printer; the loop then just changes
    // the selection.
    SelectIn({{"a.pdf", cases[0].bytes}, {"b.pdf", cases[1].bytes}}, "a.pdf");
    const std::string target = m_out + "/kept.pdf";
    m_ui.savePath = target;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const char* name = c.cancel ? "b.pdf" : "a.pdf";
        ASSERT_EQ(m_model->Select(m_model->IdByName(name)), 1);
        // Written anew in each round, so that one round cannot hide damage done by the other.
        std::ofstream(target, std::ios::binary) << "old bytes";
        m_presenter.Clear();
        m_fetchView.cancelIn = c.cancel ? "Converting" : "";
        EXPECT_EQ(Convert(), 1);
        EXPECT_EQ(ReadAll(target), "old bytes");
        // A single name in the folder proves that no half-written output stays beside the target.
        EXPECT_EQ(FolderNames(m_out), std::vector<std::string>{"kept.pdf"});
        if (c.shown.empty()) {
            EXPECT_TRUE(m_presenter.texts.empty());
        } else {
            ASSERT_EQ(m_presenter.texts.size(), 1u);
            EXPECT_TRUE(m_presenter.Saw(c.shown));
        }
    }
}

TEST_F(FileOpsPdfTest, ConvertReportsMissingSelectionAndFailedFetch) {
    SelectIn({{"a.pdf", "x"}}, "a.pdf");
    m_ui.savePath = m_out + "/a.pdf";
    // Gone from the printer since it was listed.
    fs::remove(m_printerRoot.Path() + "/SCAN01/a.pdf");
    std::string folder;
    // Called directly because the event would answer 1 here too. The model still lists the file,
    // so the printer is asked for it and the failure comes from the fetch.
    EXPECT_EQ(m_model->Operations().ConvertPdf(folder), 0);
    EXPECT_TRUE(Sent("RETR a.pdf"));
    EXPECT_EQ(PendingMessage().Code(), 1403u);
    EXPECT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_FALSE(fs::exists(m_out + "/a.pdf"));

    m_presenter.Clear();
    m_ui.saveRequests.clear();
    // Clears the selection. The operation then fails before a save dialog is opened.
    m_model->Select(-1);
    EXPECT_EQ(m_model->Operations().ConvertPdf(folder), 0);
    EXPECT_EQ(PendingMessage().Code(), 1401u);
    EXPECT_TRUE(m_presenter.texts.empty()); // set, not shown
    EXPECT_TRUE(m_ui.saveRequests.empty());
}

TEST_F(FileOpsPdfTest, CancelledCopyLeavesTheTargetAsItWas) {
    SelectIn({{"a.jpg", "x"}}, "a.jpg");
    const int id = m_model->Selected();
    int aborted = 0;
    // Brings the file into the cache first, so that the cached copy can be swapped for a large one
    // below.
    ASSERT_EQ(m_model->Operations().Fetch(id, aborted), 1);
    // A copy of several chunks, cancelled after some of them were written.
    std::ofstream(CachedPath("SCAN01", "a.jpg"), std::ios::binary) << std::string(3 << 20, 'n');
    const std::string target = m_out + "/a.jpg";
    std::ofstream(target, std::ios::binary) << "old bytes";
    m_fetchView.cancelIn = "Copying a.jpg";
    // The first two checks let the copy go on and the third cancels it, which is why two
    // percentages are recorded below.
    m_fetchView.cancelAtCheck = 3;
    EXPECT_EQ(m_model->Operations().CopyTo(id, target, aborted), 0);
    EXPECT_EQ(aborted, 1);
    EXPECT_EQ(m_fetchView.percents.size(), 2u);
    EXPECT_EQ(ReadAll(target), "old bytes");
    EXPECT_EQ(FolderNames(m_out), std::vector<std::string>{"a.jpg"});
    // The busy state must be balanced on the cancelled path too.
    EXPECT_EQ(m_fetchView.busyLevel, 0);

    // Without a cancel the same copy completes.
    m_fetchView.cancelIn.clear();
    EXPECT_EQ(m_model->Operations().CopyTo(id, target, aborted), 1);
    // Still 1 from the cancelled copy, so CopyTo has to reset it itself.
    EXPECT_EQ(aborted, 0);
    EXPECT_EQ(fs::file_size(target), 3u << 20);
    EXPECT_EQ(FolderNames(m_out), std::vector<std::string>{"a.jpg"});
}

TEST_F(FileOpsPdfTest, LostConnectionInAnyOperationPostsDisconnect) {
    // The printer's own word that the session is gone, for every transfer
    // and file command.
    const std::string scenario = "when RETR always do reply 852 Session closed.\n"
                                 "when RNFR always do reply 852 Session closed.\n"
                                 "when DELE always do reply 852 Session closed.\n";
    // Viewing, opening and converting all begin with a fetch, so they meet the reply at RETR;
    // renaming meets it at its first command, RNFR.
    const struct {
        int event;
        const char* verb;
    } cases[] = {
        {kEventView, "RETR"},   {kEventOpen, "RETR"},   {kEventConvert, "RETR"},
        {kEventRename, "RNFR"}, {kEventDelete, "DELE"},
    };
    SelectIn({{"a.pdf", "x"}}, "a.pdf", scenario);
    m_ui.savePath = m_out + "/a.pdf";
    m_ui.nextName = "b.pdf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // The round before ended with a disconnect, so each round logs in, lists and selects
        // again.
        ASSERT_EQ(LoginBox(m_server, "SCAN01", "box"), 1);
        ASSERT_EQ(Names(0, 0, 1).size(), 1u);
        ASSERT_EQ(m_model->Select(m_model->IdByName("a.pdf")), 1);
        m_server.ClearTranscript();
        m_host->commands.clear();
        bool toViews = true;
        m_model->OnEvent(c.event, 0, 0, toViews);
        EXPECT_TRUE(Sent(c.verb));
        // Comparing the whole list also rules out a second disconnect for the same failure.
        EXPECT_EQ(m_host->commands, std::vector<unsigned>{kCmdDisconnect});
    }
}

} // namespace
