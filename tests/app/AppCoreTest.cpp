// The application's start-up and shutdown order without windows: a shell
// that records what the core asked of it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/AppCore.h"
#include "app/AppShell.h"
#include "config/AutostartEntry.h"
#include "session/NotifyPump.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"

namespace {

// Adds an entry to steps for each recorded call, so a test compares the whole sequence at once and
// an extra or swapped call fails like a missing one. NotifyTarget, JobView and SetBusy leave no
// entry.
class CRecordingShell : public IAppShell {
public:
    bool CreateMainWindow() override {
        steps.push_back("window");
        return windowOk;
    }
    bool StartPdfLibrary() override {
        steps.push_back("pdf");
        return true;
    }
    void StopPdfLibrary() override { steps.push_back("pdf down"); }
    INotifyTarget* NotifyTarget() override { return &pump; }
    IJobView* JobView() override { return nullptr; }
    int SendEvent(int code, int, int) override {
        // The code is part of the entry, so 1004 is recorded as "event 1004".
        steps.push_back("event " + std::to_string(code));
        return 1;
    }
    void SetBusy(bool) override {}

    bool windowOk = true;
    CNotifyPump pump;
    std::vector<std::string> steps;
};

using AppCoreTest = AppFixture;

} // namespace

TEST(AppCore, CleanRunNeedsExactlyOneArgumentInAnyCase) {
    EXPECT_TRUE(CAppCore::IsCleanRun({"/clean"}));
    EXPECT_TRUE(CAppCore::IsCleanRun({"/CLEAN"}));
    EXPECT_FALSE(CAppCore::IsCleanRun({"/clean", "x"}));
    EXPECT_FALSE(CAppCore::IsCleanRun({}));
    EXPECT_FALSE(CAppCore::IsCleanRun({"clean"}));
}

// 259 is 0x103 and 263 is 0x107, while 1, 2 and 5 lack the bit. In -1 every bit is set, so a bare
// mask test would accept it; negative values must be refused separately.
TEST(AppCore, OnlyVersionsWithBit0x100AreSupported) {
    EXPECT_FALSE(CAppCore::IsSupportedSystem(1));
    EXPECT_FALSE(CAppCore::IsSupportedSystem(2));
    EXPECT_FALSE(CAppCore::IsSupportedSystem(5));
    EXPECT_TRUE(CAppCore::IsSupportedSystem(259));
    EXPECT_TRUE(CAppCore::IsSupportedSystem(263));
    EXPECT_FALSE(CAppCore::IsSupportedSystem(-1));
}

TEST_F(AppCoreTest, StartRunsTheWindowStepsInOrderAndShutdownUndoesThem) {
    InstallViewer();
    CRecordingShell shell;
    CAppCore core;
    ASSERT_EQ(core.Start({}, shell), StartOutcome::kRun);
    // The window has to come first and the event last, after the PDF library is up.
    EXPECT_EQ(shell.steps, (std::vector<std::string>{"window", "pdf", "event 1004"}));
    EXPECT_EQ(core.Settings().GetPdfLibraryStarted(), 1);
    EXPECT_TRUE(core.Instance().IsClaimed());
    EXPECT_TRUE(CAutostartEntry::Exists()) << "Startup.AutoDelete=1 writes the logon entry";
    EXPECT_EQ(core.Session().Client().GetCtrlTimeout(1), 10) << "the settings' default";

    // Cleared so that the next comparison sees only what Shutdown does.
    shell.steps.clear();
    core.Shutdown(shell);
    EXPECT_EQ(shell.steps, (std::vector<std::string>{"pdf down"})) << "nothing was connected";
    EXPECT_FALSE(core.Instance().IsClaimed());
    EXPECT_TRUE(m_presenter.texts.empty());
}

TEST_F(AppCoreTest, SecondStartEndsWithoutAWindowButACleanRunStillCleans) {
    InstallViewer();
    CRecordingShell firstShell;
    CAppCore first;
    ASSERT_EQ(first.Start({}, firstShell), StartOutcome::kRun);

    CRecordingShell secondShell;
    CAppCore second;
    // The first core is still running and holds the single-instance claim, so this start ends as
    // done, not as failed, and never reaches the shell.
    EXPECT_EQ(second.Start({}, secondShell), StartOutcome::kDone);
    EXPECT_TRUE(secondShell.steps.empty());

    // A cleaning run ends before the single-instance check and still
    // cleans: an old temporary file goes, also while the first instance runs.
    std::string tempBox;
    first.Cache().SetCurrent("MFP1", "SCAN01");
    ASSERT_EQ(first.Cache().GetTempBoxFolder(tempBox, 1), 1);
    const std::string old = tempBox + "/old.jpg";
    WriteTextFile(old, "x");
    CAppCore cleaner;
    CRecordingShell cleanShell;
    // Moves the cleaner's clock 259200 seconds ahead, so the file written a moment ago looks three
    // days old without its time stamp being changed.
    cleaner.Cache().SetClock([] { return static_cast<int64_t>(std::time(nullptr)) + 3 * 86400; });
    EXPECT_EQ(cleaner.Start({"/Clean"}, cleanShell), StartOutcome::kDone);
    EXPECT_TRUE(cleanShell.steps.empty());
    struct stat st {};
    EXPECT_NE(::stat(old.c_str(), &st), 0) << "two-day-old temporary file removed";
    // The first instance is shut down only now, so the cleaning above ran while it still held its
    // claim.
    first.Shutdown(firstShell);
}

// InstallViewer is left out on purpose. The empty step list shows that the viewer is checked
// before the shell is asked for anything, and the user gets exactly one message.
TEST_F(AppCoreTest, MissingViewerIsReportedWith126BeforeAnyWindow) {
    CRecordingShell shell;
    CAppCore core;
    EXPECT_EQ(core.Start({}, shell), StartOutcome::kFailed);
    EXPECT_TRUE(shell.steps.empty());
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_NE(m_presenter.texts[0].find("(126)"), std::string::npos) << m_presenter.texts[0];
    EXPECT_EQ(m_presenter.styles[0], 0x10u);
}

// The viewer is not installed here either, yet the one message carries 118 and not 126: the
// resource library is checked before the viewer.
TEST_F(AppCoreTest, MissingResourceLibraryEndsTheStartWith118) {
    ::unlink((ProgramFolder() + "libarkres.so").c_str());
    CRecordingShell shell;
    CAppCore core;
    EXPECT_EQ(core.Start({}, shell), StartOutcome::kFailed);
    EXPECT_TRUE(shell.steps.empty());
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_NE(m_presenter.texts[0].find("(118)"), std::string::npos) << m_presenter.texts[0];
}

TEST_F(AppCoreTest, AutoDeleteOffRemovesTheLogonEntryAtTheNextStart) {
    InstallViewer();
    // The entry is put in place first, so its absence after the start shows that Start removed it
    // and did not merely skip writing it.
    ASSERT_TRUE(CAutostartEntry::Write("/opt/arkleto/arkleto"));
    WriteProgramSettings("[Application]\nResource.Lib.Arkleto=libarkres.so\n"
                         "Startup.AutoDelete=0\n");
    CRecordingShell shell;
    CAppCore core;
    ASSERT_EQ(core.Start({}, shell), StartOutcome::kRun);
    EXPECT_FALSE(CAutostartEntry::Exists());
    core.Shutdown(shell);
}
