// The application's start-up and shutdown order without windows: a shell
// that records what the core asked of it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "app/AppCore.h"
#include "app/AppShell.h"
#include "config/AutostartEntry.h"
#include "session/NotifyPump.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"

namespace {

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
        steps.push_back("event " + std::to_string(code));
        return 1;
    }
    void SetBusy(bool) override {}

    bool windowOk = true;
    CNotifyPump pump;
    std::vector<std::string> steps;
};

// Takes every message the core shows instead of a person.
class CRecordingPresenter : public IMessagePresenter {
public:
    int Present(const std::string&, const std::string& text, uint32_t style) override {
        texts.push_back(text);
        styles.push_back(style);
        return kButtonOk;
    }
    std::vector<std::string> texts;
    std::vector<uint32_t> styles;
};

class AppCoreTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* value = std::getenv(name);
            m_env.emplace_back(name, value ? value : "");
            m_envSet.push_back(value != nullptr);
        }
        ::mkdir((m_root / "run").c_str(), 0700);
        ::mkdir((m_root / "tmp").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (m_root / "run").c_str(), 1);
        setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
        InstallResourceLibrary();
        WriteProgramSettings("[Application]\nResource.Lib.Arkleto=libarkres.so\n"
                             "Startup.AutoDelete=1\n[MFP]\nMFP.Device.Type=ARKMFP-C1000\n");
        SetMessagePresenter(&m_presenter);
    }
    void TearDown() override {
        SetMessagePresenter(nullptr);
        for (std::size_t i = 0; i < m_env.size(); ++i) {
            if (m_envSet[i]) {
                setenv(m_env[i].first.c_str(), m_env[i].second.c_str(), 1);
            } else {
                unsetenv(m_env[i].first.c_str());
            }
        }
        SettingsFixture::TearDown();
    }
    void InstallViewer() {
        WriteTextFile(ProgramFolder() + "viewlet", "#!/bin/sh\n");
        ::chmod((ProgramFolder() + "viewlet").c_str(), 0755);
    }

    CRecordingPresenter m_presenter;
    std::vector<std::pair<std::string, std::string>> m_env;
    std::vector<bool> m_envSet;
};

} // namespace

TEST(AppCore, CleanRunNeedsExactlyOneArgumentInAnyCase) {
    EXPECT_TRUE(CAppCore::IsCleanRun({"/clean"}));
    EXPECT_TRUE(CAppCore::IsCleanRun({"/CLEAN"}));
    EXPECT_FALSE(CAppCore::IsCleanRun({"/clean", "x"}));
    EXPECT_FALSE(CAppCore::IsCleanRun({}));
    EXPECT_FALSE(CAppCore::IsCleanRun({"clean"}));
}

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
    EXPECT_EQ(shell.steps, (std::vector<std::string>{"window", "pdf", "event 1004"}));
    EXPECT_EQ(core.Settings().GetPdfLibraryStarted(), 1);
    EXPECT_TRUE(core.Instance().IsClaimed());
    EXPECT_TRUE(CAutostartEntry::Exists()) << "Startup.AutoDelete=1 writes the logon entry";
    EXPECT_EQ(core.Session().Client().GetCtrlTimeout(1), 10) << "the settings' default";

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
    cleaner.Cache().SetClock([] { return static_cast<int64_t>(std::time(nullptr)) + 3 * 86400; });
    EXPECT_EQ(cleaner.Start({"/Clean"}, cleanShell), StartOutcome::kDone);
    EXPECT_TRUE(cleanShell.steps.empty());
    struct stat st {};
    EXPECT_NE(::stat(old.c_str(), &st), 0) << "two-day-old temporary file removed";
    first.Shutdown(firstShell);
}

TEST_F(AppCoreTest, MissingViewerIsReportedWith126BeforeAnyWindow) {
    CRecordingShell shell;
    CAppCore core;
    EXPECT_EQ(core.Start({}, shell), StartOutcome::kFailed);
    EXPECT_TRUE(shell.steps.empty());
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_NE(m_presenter.texts[0].find("(126)"), std::string::npos) << m_presenter.texts[0];
    EXPECT_EQ(m_presenter.styles[0], 0x10u);
}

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
    ASSERT_TRUE(CAutostartEntry::Write("/opt/arkleto/arkleto"));
    WriteProgramSettings("[Application]\nResource.Lib.Arkleto=libarkres.so\n"
                         "Startup.AutoDelete=0\n");
    CRecordingShell shell;
    CAppCore core;
    ASSERT_EQ(core.Start({}, shell), StartOutcome::kRun);
    EXPECT_FALSE(CAutostartEntry::Exists());
    core.Shutdown(shell);
}
