// A backup against the printer simulator, seen through the program's
// windows: the worker's notifications cross into the user-interface thread,
// open the progress window over the disabled main window, move it, and the
// job's end closes it; the Cancel button stops the job without the
// user-interface thread waiting for the worker.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "GuiFixture.h"
#include "MfpServer.h"
#include "WhenShown.h"
#include "app/CommandIds.h"
#include "app/gui/ArkletoApp.h"
#include "backup/BackupSet.h"
#include "backup/JobLaunch.h"
#include "backup/RestoreSet.h"
#include "backup/gui/BackupDialog.h"
#include "backup/gui/LogViewer.h"
#include "backup/gui/RestoreDialog.h"
#include "filelist/gui/ArkletoDoc.h"
#include "filelist/gui/FileItemModel.h"
#include "filelist/gui/FileListView.h"
#include "session/FtpWorker.h"
#include "ui/dialogs/JobProgressDlg.h"
#include "ui/dialogs/ProgressDlg.h"
#include "ui/frame/MainFrame.h"
#include "ui/printer/ConnectDlg.h"

namespace {

class GuiJobTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        m_printerRoot.MakeBox("SCAN01");
        // The "1/3" count, the three .dat files and the list order a, b, c expected below all rest
        // on these three files.
        for (const char* name : {"a.pdf", "b.jpg", "c.tif"})
            m_printerRoot.WriteFile(std::string("SCAN01/") + name, std::string(300000, 'x'));
    }
    // The order matters: the job is stopped while its application still exists, and the
    // application goes before the server it talks to. m_app is still null when a test fails before
    // starting the program.
    void TearDown() override {
        if (m_app != nullptr)
            m_app->Core().Session().StopJob();
        m_app.reset();
        m_server.Stop();
        GuiFixture::TearDown();
    }

    // Serves the temporary printer folder itself, so a test can check or remove the printer's
    // files directly on disk.
    bool StartServer(const std::string& scenario) {
        MfpServerOptions options;
        options.root = m_printerRoot.Path();
        options.scenario = scenario;
        return m_server.Start(options);
    }

    // Takes the address from the server, so the tests call it only after StartServer. Each call
    // builds a fresh entry that a test may rename.
    PrinterEntry Printer() const {
        PrinterEntry printer{};
        std::strcpy(printer.name, "MFP1");
        const std::string address = m_server.Address();
        std::strncpy(printer.address, address.c_str(), sizeof printer.address - 1);
        return printer;
    }

    // Starts the backup the way the backup command does after its dialog.
    bool LaunchBackupJob() {
        m_app = StartApp({});
        if (m_app->Frame() == nullptr)
            return false;
        const PrinterEntry printer = Printer();
        auto set = std::make_unique<CBackupSet>();
        std::filesystem::create_directories(m_root / "sets");
        if (set->Create(m_root / "sets", &printer) != 1)
            return false;
        // The folder is noted now because the core gives up the set when the job ends, while the
        // tests still look at the folder afterwards.
        set->GetSetFolder(m_setFolder);
        std::unique_ptr<CBackupSet>& owned = m_app->Core().BackupSet();
        // The core has to own the set before the launch: the launch gets a reference, and the job
        // goes on after this function has returned.
        owned = std::move(set);
        return LaunchBackup(m_app->Core().Session(), m_app->Core().Settings(), *owned, printer,
                            "admin") == 1;
    }

    // Both halves are needed: the session may have no running job while the user-interface thread
    // has yet to close the window. It is also true before a job has begun, so call it only after a
    // launch.
    bool JobEnded() {
        return m_app->Core().Session().IsJobRunning() == 0 &&
               m_app->JobWindows().JobProgress() == nullptr;
    }

    // Members are destroyed in reverse order, so the application would go before the server and
    // the printer folder even without TearDown.
    CTempDir m_printerRoot;
    CMfpServer m_server;
    std::unique_ptr<CArkletoApp> m_app;
    // Set only by LaunchBackupJob; it stays empty in tests that start the backup from the menu.
    std::string m_setFolder;
};

// What the log viewer showed before it was closed.
struct ShownLog {
    // Tells a wait that the viewer came up and was handled, which an empty heading or message list
    // could not.
    bool seen = false;
    std::string heading;
    std::vector<std::string> messages;
    // Compares whole cell texts, so a message that merely contains the wanted words does not
    // count.
    bool Has(const char* message) const {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
};

// Returns at once and the handler fills shown later, through a reference; the caller's ShownLog
// must therefore live until the viewer has been handled.
void CloseLogViewerWhenShown(ShownLog& shown) {
    WhenShown<CLogViewer>(
        [&shown](CLogViewer* viewer) {
            // Everything is copied out as standard strings before accept, so the test needs
            // nothing from the viewer once it has closed.
            shown.seen = true;
            shown.heading = viewer->HeadingText().toStdString();
            for (int row = 0; row < viewer->RowCount(); ++row)
                shown.messages.push_back(viewer->CellText(row, 3).toStdString());
            viewer->accept();
        },
        30000);
}

// Works for any dialog with PasswordEdit and FolderEdit. The folder is captured by value because
// this function returns before the dialog shows. An empty folder leaves the dialog's own proposal
// in place, which is how the restore below finds the set just made.
template <typename TDialog> void AnswerWhenShown(const std::string& folder) {
    WhenShown<TDialog>([folder](TDialog* dialog) {
        dialog->PasswordEdit()->setText(QStringLiteral("admin"));
        if (!folder.empty())
            dialog->FolderEdit()->setText(QString::fromStdString(folder));
        dialog->accept();
    });
}

// The names the file list shows, in its order.
QStringList FileNames(const CArkletoDoc& document) {
    QStringList names;
    const CFileItemModel* items = document.View()->ItemModel();
    for (int row = 0; row < items->rowCount(); ++row)
        names.append(items->index(row, 0).data().toString());
    return names;
}

// Counts in subfolders too. With the error code a folder that cannot be opened gives 0 instead of
// an exception, so a missing set shows up as a wrong count.
int DataFiles(const std::string& folder) {
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
        count += entry.path().extension() == ".dat" ? 1 : 0;
    return count;
}

} // namespace

// Launches the job directly, without the dialog, and checks the three stages in turn: window open,
// count moving, everything released at the end.
TEST_F(GuiJobTest, BackupProgressWindowFollowsTheJobAndGoesAtItsEnd) {
    // The stall on every RETR stretches the three transfers, so that polling can catch the window
    // and its count between files.
    ASSERT_TRUE(StartServer("when RETR always do datastall 0.3\n")) << m_server.Error();
    ASSERT_TRUE(LaunchBackupJob()) << (m_presenter.texts.empty() ? "" : m_presenter.texts[0]);

    // The launch returns before the window exists; it opens only once the event loop handles the
    // worker's notification.
    ASSERT_TRUE(WaitFor([&] { return m_app->JobWindows().JobProgress() != nullptr; }, 10000));
    CJobProgressDlg* progress = m_app->JobWindows().JobProgress();
    EXPECT_EQ(progress->windowTitle().toStdString(), LoadText(5170));
    EXPECT_FALSE(m_app->Frame()->isEnabled()) << "the program waits for the job";
    ASSERT_TRUE(WaitFor(
        [&] {
            // The window is looked up again on each poll, since it may have been closed since the
            // last one and the earlier pointer would dangle. A window already gone also ends the
            // wait.
            CJobProgressDlg* open = m_app->JobWindows().JobProgress();
            return open == nullptr || open->CountText() == QStringLiteral("1/3");
        },
        10000));

    // Without a log the end says the backup completed, and the program
    // logs out.
    ASSERT_TRUE(WaitFor([&] { return JobEnded() && !m_presenter.texts.empty(); }, 20000));
    EXPECT_EQ(m_presenter.texts, std::vector<std::string>{LoadText(2362)});
    EXPECT_EQ(m_presenter.styles[0], 0x40u);
    EXPECT_TRUE(m_app->Frame()->isEnabled());
    EXPECT_EQ(m_app->Core().Session().IsLoggedIn(), 0);
    EXPECT_EQ(m_app->Core().BackupSet(), nullptr);
    // The core has dropped the set object, but its folder stays on disk with one .dat file for
    // each of the three printer files.
    EXPECT_EQ(DataFiles(m_setFolder), 3);
}

// What a person does from the menus: connect to a box and see its files,
// back the printer up, lose a file on the printer, restore it.
TEST_F(GuiJobTest, ConnectBackUpAndRestoreFromTheMenus) {
    ASSERT_TRUE(StartServer("")) << m_server.Error();
    m_app = StartApp({});
    ASSERT_NE(m_app->Frame(), nullptr);
    ASSERT_TRUE(m_app->Core().Settings().AddressBook().Add(Printer()));

    // The handler is registered before the command, because the login is checked as soon as
    // OnCommand returns, with no wait in between.
    WhenShown<CConnectDlg>([](CConnectDlg* dialog) {
        const auto box = dialog->BoxList()->findItems(QStringLiteral("SCAN01"), Qt::MatchExactly);
        if (!box.isEmpty())
            dialog->BoxList()->setCurrentItem(box.front());
        dialog->PasswordEdit()->setText(QStringLiteral("box"));
        dialog->accept();
    });
    m_app->OnCommand(kCmdConnect);
    ASSERT_EQ(m_app->Core().Session().IsLoggedIn(), 1)
        << (m_presenter.texts.empty() ? "" : m_presenter.texts[0]);
    auto* document = dynamic_cast<CArkletoDoc*>(m_app->Document());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(FileNames(*document), (QStringList{"a.pdf", "b.jpg", "c.tif"}));
    EXPECT_NE(m_app->Frame()->windowTitle().indexOf(QStringLiteral("MFP1")), -1);

    const std::string base = m_root / "sets";
    std::filesystem::create_directories(base);
    ShownLog backupLog;
    // Both handlers are set up ahead of the command: the first answers the dialog that the command
    // opens, the second the log viewer that comes up when the job is over.
    AnswerWhenShown<CBackupDialog>(base);
    CloseLogViewerWhenShown(backupLog);
    m_app->OnCommand(kCmdBackup);
    // Checked without waiting: the list must already be empty when the command returns, though the
    // job has only begun.
    EXPECT_TRUE(FileNames(*document).isEmpty()) << "the backup disconnects first";
    // The viewer must have been handled as well, since its handler writes to backupLog and the
    // checks below read it.
    ASSERT_TRUE(WaitFor([&] { return JobEnded() && backupLog.seen; }, 30000))
        << (m_presenter.texts.empty() ? "" : m_presenter.texts[0]);
    EXPECT_EQ(backupLog.heading, LoadText(2362));
    EXPECT_TRUE(backupLog.Has("Backup processing completed successfully."));
    // A successful backup stores its folder as the one to restore from. The restore dialog below
    // is given no folder and relies on this.
    const std::string setFolder = m_app->Core().Settings().GetStoredRestoreDir();
    ASSERT_FALSE(setFolder.empty());
    EXPECT_EQ(DataFiles(setFolder), 3);

    // Only b.jpg is lost, so its return with the full 300000 bytes must come from the set.
    std::filesystem::remove(m_printerRoot.Path() + "/SCAN01/b.jpg");
    ShownLog restoreLog;
    AnswerWhenShown<CRestoreDialog>(std::string());
    CloseLogViewerWhenShown(restoreLog);
    m_app->OnCommand(kCmdRestore);
    ASSERT_TRUE(WaitFor([&] { return JobEnded() && restoreLog.seen; }, 30000))
        << (m_presenter.texts.empty() ? "" : m_presenter.texts[0]);
    EXPECT_EQ(restoreLog.heading, LoadText(2412));
    EXPECT_EQ(m_printerRoot.ReadFile("SCAN01/b.jpg"), std::string(300000, 'x'));
    EXPECT_EQ(m_app->Core().Session().IsLoggedIn(), 0);
    // Both results were reported through the log viewer, so the presenter must have recorded no
    // message at all.
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
}

// The title names the printer the session is logged in to, and the title
// and the commands change the moment the session logs out, not when the
// dialog or window that follows closes.
TEST_F(GuiJobTest, TheTitleAndCommandsFollowTheSessionsPrinter) {
    ASSERT_TRUE(StartServer("when RETR always do datastall 0.3\n")) << m_server.Error();
    m_app = StartApp({});
    ASSERT_NE(m_app->Frame(), nullptr);
    CMainFrame& frame = *m_app->Frame();
    // Both lambdas read the frame when called, so the handlers below can use them to sample its
    // state while a dialog is open.
    const auto title = [&frame] { return frame.windowTitle().toStdString(); };
    // True if either command is enabled, so expecting false demands that both are disabled.
    const auto connected = [&frame] {
        return frame.Action(kCmdDisconnect)->isEnabled() || frame.Action(kCmdRefresh)->isEnabled();
    };
    // Taken before connecting: each title expected below is this text alone or this text after a
    // printer part.
    const std::string plain = frame.FrameTitle();
    const std::string address = m_server.Address();
    ASSERT_TRUE(m_app->Core().Settings().AddressBook().Add(Printer()));
    WhenShown<CConnectDlg>([](CConnectDlg* dialog) {
        dialog->PasswordEdit()->setText(QStringLiteral("box"));
        dialog->accept();
    });
    m_app->OnCommand(kCmdConnect);
    ASSERT_EQ(m_app->Core().Session().IsLoggedIn(), 1);
    // With a box login the title has three parts: box, then printer name and address, then the
    // plain title.
    EXPECT_EQ(title(), "SCAN01 \u2013 MFP1 [" + address + "] \u2013 " + plain);

    // Connect logs out before its dialog shows.
    std::string duringConnect;
    // Starts as true, the opposite of what is expected, so a handler that never runs fails the
    // check. The other two flags below do the same.
    bool connectedDuringConnect = true;
    WhenShown<CConnectDlg>([&](CConnectDlg* dialog) {
        duringConnect = title();
        connectedDuringConnect = connected();
        dialog->reject();
    });
    m_app->OnCommand(kCmdConnect);
    EXPECT_EQ(duringConnect, plain);
    EXPECT_FALSE(connectedDuringConnect);

    // A backup of another printer: logged out under its dialog, that
    // printer's name while it runs, logged out again under the log viewer.
    PrinterEntry second = Printer();
    // The second entry has the same address as the first, so only the name in the title can tell
    // which entry the job uses.
    std::strcpy(second.name, "Second");
    ASSERT_TRUE(m_app->Core().Settings().AddressBook().Add(second));
    const std::string base = m_root / "sets";
    std::filesystem::create_directories(base);
    std::string duringDialog;
    bool connectedDuringDialog = true;
    WhenShown<CBackupDialog>([&](CBackupDialog* dialog) {
        duringDialog = title();
        connectedDuringDialog = connected();
        // Index 1 is the entry added second; index 0 is MFP1, which the session was connected to
        // before.
        dialog->PrinterList()->setCurrentIndex(1);
        dialog->PasswordEdit()->setText(QStringLiteral("admin"));
        dialog->FolderEdit()->setText(QString::fromStdString(base));
        dialog->accept();
    });
    std::string duringViewer;
    bool connectedDuringViewer = true;
    WhenShown<CLogViewer>(
        [&](CLogViewer* viewer) {
            duringViewer = title();
            connectedDuringViewer = connected();
            viewer->accept();
        },
        30000);
    m_app->OnCommand(kCmdBackup);
    EXPECT_EQ(duringDialog, plain);
    EXPECT_FALSE(connectedDuringDialog);
    ASSERT_EQ(m_app->Core().Session().IsJobRunning(), 1) << m_presenter.texts.size();
    // The administrator login of a backup has no box, so the title begins with the printer's name.
    EXPECT_EQ(title(), "Second [" + address + "] \u2013 " + plain);
    // duringViewer is filled only by the viewer's handler, so it also shows that the viewer has
    // been dealt with.
    ASSERT_TRUE(WaitFor([&] { return JobEnded() && !duringViewer.empty(); }, 30000));
    EXPECT_EQ(duringViewer, plain);
    EXPECT_FALSE(connectedDuringViewer);
    EXPECT_EQ(title(), plain);
}

// Follows a confirmed cancel from the question to the job's own end, checking the state straight
// after the answer and again once the window has gone.
TEST_F(GuiJobTest, CancelHandsTheFlagToTheJobAndTheEndClosesTheWindow) {
    ASSERT_TRUE(StartServer("when RETR always do datastall 0.5\n")) << m_server.Error();
    ASSERT_TRUE(LaunchBackupJob());
    ASSERT_TRUE(WaitFor([&] { return m_app->JobWindows().JobProgress() != nullptr; }, 10000));

    // The answer is set beforehand because AskCancel puts the question and acts on the reply
    // before it returns.
    m_presenter.answer = kButtonYes;
    m_app->JobWindows().JobProgress()->AskCancel();
    // The question was asked, the flag is the job's now, and the window stays
    // until the job says it has ended.
    EXPECT_EQ(m_presenter.texts.size(), 1u);
    // Read right after AskCancel, before the event loop is run again, so the job's end cannot have
    // been handled yet.
    EXPECT_EQ(JobCancelFlag().load(), 1);
    EXPECT_FALSE(m_app->JobWindows().IsCancelled()) << "nothing left for the session to stop";

    ASSERT_TRUE(WaitFor([&] { return JobEnded(); }, 20000));
    EXPECT_TRUE(m_app->Frame()->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(m_setFolder)) << "a cancelled backup leaves no set";
    EXPECT_EQ(m_app->Frame()->statusBar()->currentMessage().toStdString(), LoadText(2370));
    EXPECT_EQ(m_presenter.texts.size(), 1u) << "only the question";
}

// A restore cancelled from its progress window says so as well; a backup
// that ends well leaves the status bar alone.
TEST_F(GuiJobTest, ACancelledRestoreSaysSoInTheStatusBar) {
    // Only STOR stalls: the backup, which uses RETR, runs at full speed, and the restore is slow
    // enough to be cancelled.
    ASSERT_TRUE(StartServer("when STOR always do datastall 0.5\n")) << m_server.Error();
    ASSERT_TRUE(LaunchBackupJob());
    // Waits for the set to be released too, so the backup's end has been handled completely before
    // the restore is launched.
    ASSERT_TRUE(WaitFor([&] { return JobEnded() && m_app->Core().BackupSet() == nullptr; }, 20000));
    EXPECT_TRUE(m_app->Frame()->statusBar()->currentMessage().isEmpty());

    const PrinterEntry printer = Printer();
    // A reference to the core's own pointer, so the assignment hands the new set to the core, and
    // a null pointer later shows that the end of the job released it.
    std::unique_ptr<CRestoreSet>& set = m_app->Core().RestoreSet();
    set = std::make_unique<CRestoreSet>();
    ASSERT_EQ(set->Open(m_setFolder, &printer), 1);
    ASSERT_EQ(
        LaunchRestore(m_app->Core().Session(), m_app->Core().Settings(), *set, printer, "admin"),
        1);
    ASSERT_TRUE(WaitFor([&] { return m_app->JobWindows().JobProgress() != nullptr; }, 10000));
    // The backup has left its completion message here; without clearing, the final count would be
    // 2 instead of 1.
    m_presenter.Clear();
    m_presenter.answer = kButtonYes;
    m_app->JobWindows().JobProgress()->AskCancel();
    ASSERT_TRUE(
        WaitFor([&] { return JobEnded() && m_app->Core().RestoreSet() == nullptr; }, 20000));
    EXPECT_EQ(m_app->Frame()->statusBar()->currentMessage().toStdString(), LoadText(2420));
    EXPECT_EQ(m_presenter.texts.size(), 1u) << "only the question";
}

// While "Do you want to cancel the restore?" is open nothing more is sent;
// Yes then deletes the upload that never took its name, as the printer's
// transcript shows, and a later restore finds no leftover.
TEST_F(GuiJobTest, ACancelledRestoreWaitsWhileAskedAndLeavesNoTemporaryFile) {
    // At 6000000 bytes, twenty times the size of the others, this upload lasts long enough for a
    // question to land in the middle of it.
    m_printerRoot.WriteFile("SCAN01/big.pdf", std::string(6000000, 'p'));
    ASSERT_TRUE(StartServer("")) << m_server.Error();
    ASSERT_TRUE(LaunchBackupJob());
    ASSERT_TRUE(WaitFor([&] { return JobEnded() && m_app->Core().BackupSet() == nullptr; }, 30000));

    const PrinterEntry printer = Printer();
    std::unique_ptr<CRestoreSet>& set = m_app->Core().RestoreSet();
    set = std::make_unique<CRestoreSet>();
    ASSERT_EQ(set->Open(m_setFolder, &printer), 1);
    // Drops the backup's commands, so the transcript searched below holds only what was sent from
    // here on.
    m_server.ClearTranscript();
    ASSERT_EQ(
        LaunchRestore(m_app->Core().Session(), m_app->Core().Settings(), *set, printer, "admin"),
        1);
    ASSERT_TRUE(WaitFor([&] { return m_app->JobWindows().JobProgress() != nullptr; }, 10000));
    const std::string temp = "SCAN01/99999999.tmp";
    // What the printer has received of the upload under way (it stores an
    // upload under a name of its own until the data ends).
    const auto receiving = [this] {
        // -1 means that no upload is under way, while 0 means one that has received nothing yet.
        // The first match lifts -1 to 0 before its size is added: a single file of 4096 bytes
        // gives max(-1, 0) + 4096 = 4096.
        long long bytes = -1;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(m_printerRoot.Path() + "/SCAN01", ignored)) {
            if (entry.path().filename().string().rfind(".arkmfp-upload-", 0) == 0)
                bytes = std::max<long long>(bytes, 0) + static_cast<long long>(entry.file_size());
        }
        return bytes;
    };
    // Asked until the question finds the job in the middle of an upload.
    bool midUpload = false;
    bool stayed = true;
    bool neverPaused = false;
    // Run by the presenter while the question is open. It first waits for the job to pause, then
    // looks at where the job stopped, and measures only if that was during an upload.
    m_presenter.whileAsked = [&] {
        if (!WaitFor([] { return JobPausedNow() == 1; }, 3000)) {
            neverPaused = true;
            return;
        }
        const std::vector<std::string> seen = m_server.Transcript();
        // A STOR as the last command means that nothing has followed it, neither a rename nor a
        // delete, so that upload is still open.
        midUpload = !seen.empty() && seen.back() == "STOR 99999999.tmp";
        if (!midUpload)
            return;
        // Bytes sent before the pause may still be arriving; they get 100 ms to land before the
        // first measurement.
        QTest::qWait(100);
        const long long sent = receiving();
        const std::size_t lines = m_server.Transcript().size();
        QTest::qWait(400);
        // Over 400 ms neither the stored size nor the number of commands may change. The check for
        // sent >= 0 rules out -1 == -1, which would pass with no upload file there at all.
        stayed = receiving() == sent && m_server.Transcript().size() == lines && sent >= 0;
    };
    // Answering No lets the job go on, so the question can be put again at another moment. The
    // loop gives up after 100 tries, when the job has ended, or when it did not pause.
    for (int tries = 0; tries < 100 && !midUpload && !neverPaused && !JobEnded(); ++tries) {
        m_presenter.answer = kButtonNo;
        m_app->JobWindows().JobProgress()->AskCancel();
        // Gives the job a little time to move on before the next try. After a hit there is no
        // delay, so that the Yes below reaches the same upload.
        if (!midUpload)
            QTest::qWait(20);
    }
    EXPECT_FALSE(neverPaused) << "the job did not wait while asked";
    ASSERT_TRUE(midUpload) << "the question never came during an upload";
    EXPECT_TRUE(stayed) << "the job went on sending while asked";
    // The last question needs no measuring, and the function refers to locals of this test.
    m_presenter.whileAsked = nullptr;
    m_presenter.answer = kButtonYes;
    m_app->JobWindows().JobProgress()->AskCancel();
    ASSERT_TRUE(
        WaitFor([&] { return JobEnded() && m_app->Core().RestoreSet() == nullptr; }, 20000));
    EXPECT_EQ(m_app->Frame()->statusBar()->currentMessage().toStdString(), LoadText(2420));

    const std::vector<std::string> transcript = m_server.Transcript();
    // Searching backwards finds the last STOR, and the range from rbegin to lastStor is then what
    // was sent after it. If the transcript ends in STOR, DELE, lastStor is rbegin + 1 and the
    // range holds just the DELE; a search that finds nothing returns lastStor. Renames of files
    // restored earlier lie outside the range.
    const auto lastStor = std::find(transcript.rbegin(), transcript.rend(), "STOR 99999999.tmp");
    ASSERT_NE(lastStor, transcript.rend());
    EXPECT_NE(std::find(transcript.rbegin(), lastStor, "DELE 99999999.tmp"), lastStor)
        << "the cancelled upload is deleted";
    EXPECT_EQ(std::find(transcript.rbegin(), lastStor, "RNFR 99999999.tmp"), lastStor)
        << "and never renamed";
    EXPECT_FALSE(m_printerRoot.Exists(temp));
    // The data went to the temporary name, so the file already on the printer must still be whole.
    EXPECT_EQ(m_printerRoot.ReadFile("SCAN01/big.pdf"), std::string(6000000, 'p'));
}

// The printer goes away in the middle of a backup started from the menu:
// the person is told the backup failed, and no half set is left behind.
TEST_F(GuiJobTest, APrinterLostMidBackupEndsWithTheErrorAndNoSet) {
    // The connection drops at the second RETR, so the set already holds something from the first
    // file when the backup fails.
    ASSERT_TRUE(StartServer("when RETR at 2 do drop\n")) << m_server.Error();
    m_app = StartApp({});
    ASSERT_NE(m_app->Frame(), nullptr);
    ASSERT_TRUE(m_app->Core().Settings().AddressBook().Add(Printer()));
    const std::string base = m_root / "sets";
    std::filesystem::create_directories(base);
    // No handler for a log viewer is set up here: this failure is reported through the presenter.
    AnswerWhenShown<CBackupDialog>(base);
    m_app->OnCommand(kCmdBackup);
    ASSERT_TRUE(WaitFor([&] { return JobEnded() && m_app->Core().BackupSet() == nullptr; }, 30000));
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    // rfind with position 0 tests for a prefix, so the message may go on with details after the
    // fixed text.
    EXPECT_EQ(m_presenter.texts[0].rfind(LoadText(2355), 0), 0u) << m_presenter.texts[0];
    // The folder was created empty by this test, so being empty again means that the set's own
    // folder has gone too.
    EXPECT_TRUE(std::filesystem::is_empty(base)) << "the failed set is deleted";
    EXPECT_TRUE(m_app->Frame()->isEnabled());
    EXPECT_EQ(m_app->Core().Session().IsLoggedIn(), 0);
    // A failed backup must not be offered as the next set to restore.
    EXPECT_TRUE(m_app->Core().Settings().GetStoredRestoreDir().empty());
}

// Drives the job windows directly from the test, with no server and no worker, to check their
// effect on the main window.
TEST_F(GuiJobTest, FetchProgressAppearsOnlyWhenShownAndCancelsOnce) {
    m_app = StartApp({});
    CGuiJobView& view = m_app->JobWindows();
    view.OpenFetchProgress("Receiving a.pdf");
    ASSERT_NE(view.FetchProgress(), nullptr);
    // Opening already blocks the main window, although the progress window stays hidden until it
    // is explicitly shown.
    EXPECT_FALSE(view.FetchProgress()->isVisible());
    EXPECT_FALSE(m_app->Frame()->isEnabled());
    view.ShowFetchProgress();
    EXPECT_TRUE(view.FetchProgress()->isVisible());
    view.SetFetchPercent(75);
    EXPECT_EQ(view.FetchProgress()->PercentText(), QStringLiteral("75%"));
    QTest::keyClick(view.FetchProgress(), Qt::Key_Escape);
    // Reading the cancel request also clears it: one Escape gives true on the first call and false
    // on the second.
    EXPECT_TRUE(view.FetchCancelled());
    EXPECT_FALSE(view.FetchCancelled());
    view.CloseFetchProgress();
    EXPECT_TRUE(m_app->Frame()->isEnabled());

    // The wait message blocks and frees the main window in the same way, independently of the
    // fetch window closed above.
    view.ShowWaitMessage("Preparing the backup. Please wait...");
    EXPECT_FALSE(m_app->Frame()->isEnabled());
    view.CloseWaitMessage();
    EXPECT_TRUE(m_app->Frame()->isEnabled());
}
