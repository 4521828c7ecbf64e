// A backup against the printer simulator, seen through the program's
// windows: the worker's notifications cross into the user-interface thread,
// open the progress window over the disabled main window, move it, and the
// job's end closes it; the Cancel button stops the job without the
// user-interface thread waiting for the worker.
#include <QLabel>
#include <QTest>

#include <cstring>
#include <filesystem>

#include "GuiFixture.h"
#include "MfpServer.h"
#include "app/gui/ArkletoApp.h"
#include "backup/BackupSet.h"
#include "backup/JobLaunch.h"
#include "session/FtpWorker.h"
#include "ui/JobProgressDlg.h"
#include "ui/MainFrame.h"
#include "ui/ProgressDlg.h"

namespace {

class GuiJobTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        m_printerRoot.MakeBox("SCAN01");
        for (const char* name : {"a.pdf", "b.jpg", "c.tif"})
            m_printerRoot.WriteFile(std::string("SCAN01/") + name, std::string(300000, 'x'));
    }
    void TearDown() override {
        if (m_app != nullptr)
            m_app->Core().Session().StopJob();
        m_app.reset();
        m_server.Stop();
        GuiFixture::TearDown();
    }

    bool StartServer(const std::string& scenario) {
        MfpServerOptions options;
        options.root = m_printerRoot.Path();
        options.scenario = scenario;
        return m_server.Start(options);
    }

    // Starts the backup the way the backup command does after its dialog.
    bool LaunchBackupJob() {
        m_app = StartApp({});
        if (m_app->Frame() == nullptr)
            return false;
        PrinterEntry printer{};
        std::strcpy(printer.name, "MFP1");
        const std::string address = m_server.Address();
        std::strncpy(printer.address, address.c_str(), sizeof printer.address - 1);
        auto set = std::make_unique<CBackupSet>();
        std::filesystem::create_directories(m_root / "sets");
        if (set->Create(m_root / "sets", &printer) != 1)
            return false;
        set->GetSetFolder(m_setFolder);
        std::unique_ptr<CBackupSet>& owned = m_app->Core().BackupSet();
        owned = std::move(set);
        return LaunchBackup(m_app->Core().Session(), m_app->Core().Settings(), *owned, printer,
                            "admin") == 1;
    }

    bool JobEnded() {
        return m_app->Core().Session().IsJobRunning() == 0 &&
               m_app->JobWindows().JobProgress() == nullptr;
    }

    CTempDir m_printerRoot;
    CMfpServer m_server;
    std::unique_ptr<CArkletoApp> m_app;
    std::string m_setFolder;
};

int DataFiles(const std::string& folder) {
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
        count += entry.path().extension() == ".dat" ? 1 : 0;
    return count;
}

} // namespace

TEST_F(GuiJobTest, BackupProgressWindowFollowsTheJobAndGoesAtItsEnd) {
    ASSERT_TRUE(StartServer("when RETR always do datastall 0.3\n")) << m_server.Error();
    ASSERT_TRUE(LaunchBackupJob()) << (m_presenter.texts.empty() ? "" : m_presenter.texts[0]);

    ASSERT_TRUE(WaitFor([&] { return m_app->JobWindows().JobProgress() != nullptr; }, 10000));
    CJobProgressDlg* progress = m_app->JobWindows().JobProgress();
    EXPECT_EQ(progress->windowTitle().toStdString(), LoadText(5170));
    EXPECT_FALSE(m_app->Frame()->isEnabled()) << "the program waits for the job";
    ASSERT_TRUE(WaitFor(
        [&] {
            CJobProgressDlg* open = m_app->JobWindows().JobProgress();
            return open == nullptr || open->CountText() == QStringLiteral("1/3");
        },
        10000));

    ASSERT_TRUE(WaitFor([&] { return JobEnded(); }, 20000));
    EXPECT_TRUE(m_app->Frame()->isEnabled());
    EXPECT_EQ(DataFiles(m_setFolder), 3);
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
}

TEST_F(GuiJobTest, CancelHandsTheFlagToTheJobAndTheEndClosesTheWindow) {
    ASSERT_TRUE(StartServer("when RETR always do datastall 0.5\n")) << m_server.Error();
    ASSERT_TRUE(LaunchBackupJob());
    ASSERT_TRUE(WaitFor([&] { return m_app->JobWindows().JobProgress() != nullptr; }, 10000));

    m_presenter.answer = kButtonYes;
    m_app->JobWindows().JobProgress()->AskCancel();
    // The question was asked, the flag is the job's now, and the window stays
    // until the job says it has ended.
    EXPECT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_EQ(JobCancelFlag().load(), 1);
    EXPECT_FALSE(m_app->JobWindows().IsCancelled()) << "nothing left for the session to stop";

    ASSERT_TRUE(WaitFor([&] { return JobEnded(); }, 20000));
    EXPECT_TRUE(m_app->Frame()->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(m_setFolder)) << "a cancelled backup leaves no set";
}

TEST_F(GuiJobTest, FetchProgressAppearsOnlyWhenShownAndCancelsOnce) {
    m_app = StartApp({});
    CGuiJobView& view = m_app->JobWindows();
    view.OpenFetchProgress("Receiving a.pdf");
    ASSERT_NE(view.FetchProgress(), nullptr);
    EXPECT_FALSE(view.FetchProgress()->isVisible());
    EXPECT_FALSE(m_app->Frame()->isEnabled());
    view.ShowFetchProgress();
    EXPECT_TRUE(view.FetchProgress()->isVisible());
    view.SetFetchPercent(75);
    EXPECT_EQ(view.FetchProgress()->PercentText(), QStringLiteral("75%"));
    QTest::keyClick(view.FetchProgress(), Qt::Key_Escape);
    EXPECT_TRUE(view.FetchCancelled());
    EXPECT_FALSE(view.FetchCancelled());
    view.CloseFetchProgress();
    EXPECT_TRUE(m_app->Frame()->isEnabled());

    view.ShowWaitMessage("Preparing the backup. Please wait...");
    EXPECT_FALSE(m_app->Frame()->isEnabled());
    view.CloseWaitMessage();
    EXPECT_TRUE(m_app->Frame()->isEnabled());
}
