/*
 * Runs the backup, restore, last-log and printer-setup commands through their real dialogs, with
 * the jobs working against a printer simulator. A command opens its dialog in a nested event loop,
 * so the code that answers it is registered before the command is called. Backup and Restore
 * return 1 once the job has started, and the test then runs events until the job has ended. The
 * end of a job travels from the session to the file list model, on to the shell as an event, and
 * from there back to the job commands, which show the log viewer or a message box. The tests then
 * compare the viewer, the recorded boxes, the files on disk and the session.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "DialogFixture.h"
#include "app/AppEvents.h"
#include "backup/gui/BackupDialog.h"
#include "backup/gui/JobCommands.h"
#include "backup/gui/LogViewer.h"
#include "backup/gui/RestoreDialog.h"
#include "config/SettingsPaths.h"
#include "filelist/FileListHost.h"
#include "filelist/FileListModel.h"
#include "ui/printer/PrinterCommands.h"
#include "ui/printer/PrinterSetupDlg.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"
#include "util/WipedLogin.h"

namespace {

// The file list model's view of the application: the core and the shell
// that records the events.
class CCoreFileListHost : public IFileListHost {
public:
    // Keeps references only, so the core and the shell must outlive the host.
    CCoreFileListHost(CAppCore& core, IAppShell& shell) : m_core(core), m_shell(shell) {}
    CFtpSession& Session() override { return m_core.Session(); }
    CAppSettings& Settings() override { return m_core.Settings(); }
    CLocalCache& Cache() override { return m_core.Cache(); }
    // Goes to the recording shell, which passes the event on to onEvent; this is how the model's
    // end-of-job event reaches the job commands.
    int SendEvent(int code, int a, int b) override { return m_shell.SendEvent(code, a, b); }
    bool PostCommand(unsigned) override { return false; }
    int BuildViewerEnvironment(std::vector<char>& block) override {
        // No viewer is started in these tests, so the environment block stays empty.
        block.clear();
        return 0;
    }

private:
    CAppCore& m_core;
    IAppShell& m_shell;
};

// What the log viewer showed before the test closed it.
struct ShownLog {
    // Stays false when no viewer came up, which tells a missing viewer apart from an empty log.
    bool seen = false;
    QString heading;
    // Filled in step with messages: the same index is the same row of the viewer.
    std::vector<QString> codes;
    std::vector<QString> messages;
};

// Joins the core, the file list model and the job commands, so that a job runs from its dialog to
// its closing message as one chain.
class JobCommandsTest : public CoreTest {
protected:
    void SetUp() override {
        // The base comes first, because the core, the shell and the printer folder used below
        // belong to it.
        CoreTest::SetUp();
        m_printerRoot.MakeBox("SCAN01");
        m_printerRoot.MakeBox("EMPTY");
        // Two files of different size and content, so that a restored file can be compared byte
        // for byte. The second box stays empty on purpose, as its name says.
        m_printerRoot.WriteFile("SCAN01/a.jpg", std::string(3000, 'j'));
        m_printerRoot.WriteFile("SCAN01/b.tif", std::string(700, 't'));
        m_base = Home() + "sets";
        ASSERT_TRUE(CreateFolderPath(m_base));
        // The last argument supplies the parent window for the dialogs; there is no main window
        // here, so it gives null.
        m_jobs = std::make_unique<CJobCommands>(*m_core, m_shell, [] { return nullptr; });
        // The file list model turns a job's end into event 1030 or 1031,
        // as in the program.
        m_host = std::make_unique<CCoreFileListHost>(*m_core, m_shell);
        m_files = std::make_unique<CFileListModel>(*m_host);
        // From here on the model follows the core's session. It has to be attached before a job
        // starts, or the end of the job would not become an event.
        m_files->Attach(&m_core->Session());
        // Closes the circle: an event sent to the shell comes back to the job commands. The lambda
        // uses m_jobs, so that must exist before the first event.
        m_shell.onEvent = [this](int code, int a, int b) { return m_jobs->OnEvent(code, a, b); };
    }
    void TearDown() override {
        // TearDown also runs when the ASSERT in SetUp has failed, and then the model was never
        // made. Otherwise it lets go of the session before the base takes its part down.
        if (m_files != nullptr)
            m_files->Detach();
        m_files.reset();
        CoreTest::TearDown();
    }

    // Fills the job dialog when it shows and presses OK.
    template <typename TDialog>
    void AnswerDialog(const std::string& password, const std::string& folder = std::string()) {
        // Call this before the command, which does not return while its dialog is open. Password
        // and folder are captured by value, because the callback runs after this helper has
        // returned.
        WhenShown<TDialog>([password, folder](TDialog* dialog) {
            dialog->PasswordEdit()->setText(QString::fromStdString(password));
            // Without a folder the one the dialog offers is kept, which lets a test check the
            // stored setting.
            if (!folder.empty())
                dialog->FolderEdit()->setText(QString::fromStdString(folder));
            dialog->accept();
        });
    }
    void WatchLogViewer(ShownLog& shown) {
        // The record is captured by reference and filled later, so it must stay alive until the
        // viewer has been shown.
        WhenShown<CLogViewer>(
            [&shown](CLogViewer* viewer) {
                shown.seen = true;
                shown.heading = viewer->HeadingText();
                for (int row = 0; row < viewer->RowCount(); ++row) {
                    // Column 2 holds the code without its brackets and column 3 the message, so a
                    // line with "[001]  Starting backup process." gives "001" and the bare text.
                    shown.codes.push_back(viewer->CellText(row, 2));
                    shown.messages.push_back(viewer->CellText(row, 3));
                }
                // The viewer holds up its caller until it is closed, so the callback has to close
                // it after reading.
                viewer->accept();
            },
            60000);
    }
    bool WaitForBackupEnd() {
        // Both conditions are needed. The shell keeps its recorded events, so an earlier 1030
        // would still count, while the set shows whether the core has let go of the job.
        return WaitFor([this] { return m_shell.Sent(1030) && m_core->BackupSet() == nullptr; },
                       60000);
    }
    bool WaitForRestoreEnd() {
        // As for the backup, with event 1031 and the restore set.
        return WaitFor([this] { return m_shell.Sent(1031) && m_core->RestoreSet() == nullptr; },
                       60000);
    }
    static bool HasMessage(const ShownLog& log, const char* code, const char* message) {
        // Code and message must match in the same row and in full; a code in one row and the
        // message in another do not count.
        for (std::size_t i = 0; i < log.codes.size(); ++i) {
            if (log.codes[i] == QLatin1String(code) && log.messages[i] == QLatin1String(message))
                return true;
        }
        return false;
    }

    // The folder that receives the backup sets, one subfolder for each backup.
    std::string m_base;
    std::unique_ptr<CJobCommands> m_jobs;
    // Declared before the model, which refers to it; members are destroyed in reverse order, so
    // the host goes last.
    std::unique_ptr<CCoreFileListHost> m_host;
    std::unique_ptr<CFileListModel> m_files;
};

// The full round: back up, lose a file on the printer, restore it. Each half has to end with the
// viewer, a logged-out session and no message box.
TEST_F(JobCommandsTest, BackupAndRestoreFromTheCommandsEndWithTheLogViewer) {
    ASSERT_TRUE(StartPrinter());
    AddPrinter("MFP1");
    // AnswerDialog gets no folder below, so the backup goes where this setting points.
    m_core->Settings().SetBackupDir(m_base.c_str());

    AnswerDialog<CBackupDialog>("admin");
    ASSERT_EQ(m_jobs->Backup(), 1) << m_presenter.Last();
    // The job has only been started here: the set exists while it runs and is gone once
    // WaitForBackupEnd succeeds.
    EXPECT_NE(m_core->BackupSet(), nullptr);
    ShownLog backupLog;
    // Registering after Backup is early enough, since the end of the job is only handled when
    // WaitFor runs the events.
    WatchLogViewer(backupLog);
    ASSERT_TRUE(WaitForBackupEnd());
    ASSERT_TRUE(backupLog.seen);
    EXPECT_EQ(backupLog.heading.toStdString(), LoadText(2362));
    ASSERT_FALSE(backupLog.codes.empty());
    EXPECT_EQ(backupLog.codes.front(), QStringLiteral("001"));
    EXPECT_EQ(backupLog.messages.front(), QStringLiteral("Starting backup process."));
    EXPECT_TRUE(HasMessage(backupLog, "002", "Backup processing completed successfully."));
    EXPECT_TRUE(m_presenter.shown.empty()) << m_presenter.Last();
    EXPECT_EQ(m_core->Session().IsLoggedIn(), 0);
    const std::vector<std::string> sets = FolderNames(m_base);
    ASSERT_EQ(sets.size(), 1u);
    const std::string setFolder = m_base + "/" + sets.front();
    EXPECT_TRUE(IsFile(setFolder + "/Backup.inf"));
    // The finished backup stores its set as the restore folder; the restore dialog offers it
    // further down.
    EXPECT_EQ(m_core->Settings().GetStoredRestoreDir(), setFolder);
    EXPECT_TRUE(IsFile(GetJobLogFolder() + "Backup.log"));

    // The printer loses a file; the restore brings it back. The dialog
    // offers the newest set.
    ASSERT_EQ(::unlink((m_printerRoot.Path() + "/SCAN01/a.jpg").c_str()), 0);
    std::string offered;
    WhenShown<CRestoreDialog>([&offered](CRestoreDialog* dialog) {
        offered = dialog->FolderEdit()->text().toStdString();
        dialog->PasswordEdit()->setText(QStringLiteral("admin"));
        dialog->accept();
    });
    ASSERT_EQ(m_jobs->Restore(), 1) << m_presenter.Last();
    ShownLog restoreLog;
    WatchLogViewer(restoreLog);
    ASSERT_TRUE(WaitForRestoreEnd());
    EXPECT_EQ(offered, setFolder);
    ASSERT_TRUE(restoreLog.seen);
    EXPECT_EQ(restoreLog.heading.toStdString(), LoadText(2412));
    ASSERT_FALSE(restoreLog.codes.empty());
    EXPECT_EQ(restoreLog.messages.front(), QStringLiteral("Starting restore process."));
    // The same 3000 bytes that SetUp wrote, which shows that the content came back and not just
    // the name.
    EXPECT_EQ(m_printerRoot.ReadFile("SCAN01/a.jpg"), std::string(3000, 'j'));
    EXPECT_EQ(m_core->Session().IsLoggedIn(), 0);
    EXPECT_TRUE(m_presenter.shown.empty()) << m_presenter.Last();
}

// A cancelled backup ends without a box or a stored restore folder, and its set is removed. What
// remains is the log, which lies outside the set folder.
TEST_F(JobCommandsTest, ACancelMidBackupDeletesTheSet) {
    // 4 << 20 is 4,194,304 bytes, next to 3000 and 700 for the other files, so most of the data
    // lies beyond the first progress report.
    m_printerRoot.WriteFile("SCAN01/big.pdf", std::string(4 << 20, 'p'));
    ASSERT_TRUE(StartPrinter());
    AddPrinter("MFP1");
    m_core->Settings().SetBackupDir(m_base.c_str());
    // Must be set before the command, since the view raises the cancel flag during the first
    // transfer it hears of.
    m_shell.view.cancelAtFirstChunk = true;
    AnswerDialog<CBackupDialog>("admin");
    ASSERT_EQ(m_jobs->Backup(), 1) << m_presenter.Last();
    ASSERT_TRUE(WaitForBackupEnd());
    EXPECT_TRUE(FolderNames(m_base).empty());
    // A cancelled job sends 1030 as well, with both values 0, which is why WaitForBackupEnd also
    // works here.
    EXPECT_EQ(m_shell.events.back(), (std::vector<int>{1030, 0, 0}));
    EXPECT_TRUE(m_presenter.shown.empty()) << m_presenter.Last();
    EXPECT_TRUE(m_core->Settings().GetStoredRestoreDir().empty());
    const std::string log = ReadTextFile(GetJobLogFolder() + "Backup.log");
    EXPECT_NE(log.find("[006]  Backup terminated by the user."), std::string::npos);
    EXPECT_NE(log.find("[301]  All backup files will be deleted."), std::string::npos);
    EXPECT_EQ(m_core->Session().IsLoggedIn(), 0);
}

// Without a log there is nothing for the viewer to show, so the same text 2362 that heads the
// viewer comes as a message box.
TEST_F(JobCommandsTest, WithLoggingOffTheEndIsAnInformationBox) {
    ASSERT_TRUE(StartPrinter());
    AddPrinter("MFP1");
    m_core->Settings().SetBackupLog(0);
    AnswerDialog<CBackupDialog>("admin", m_base);
    ASSERT_EQ(m_jobs->Backup(), 1) << m_presenter.Last();
    ASSERT_TRUE(WaitForBackupEnd());
    ASSERT_EQ(m_presenter.shown.size(), 1u);
    EXPECT_EQ(m_presenter.Last(), LoadText(2362));
    EXPECT_EQ(m_presenter.shown.back().style, 0x40u);
    EXPECT_FALSE(IsFile(GetJobLogFolder() + "Backup.log"));
}

// Makes a complete set, cuts off its completion mark and restores from it twice, once answering No
// and once Yes.
TEST_F(JobCommandsTest, ARestoreFromAnIncompleteSetAsksFirst) {
    ASSERT_TRUE(StartPrinter());
    AddPrinter("MFP1");
    // With both logs off the jobs end with message boxes, so no viewer has to be closed.
    m_core->Settings().SetBackupLog(0);
    m_core->Settings().SetRestoreLog(0);
    AnswerDialog<CBackupDialog>("admin", m_base);
    ASSERT_EQ(m_jobs->Backup(), 1) << m_presenter.Last();
    ASSERT_TRUE(WaitForBackupEnd());
    const std::vector<std::string> sets = FolderNames(m_base);
    ASSERT_EQ(sets.size(), 1u);
    const std::string setFolder = m_base + "/" + sets.front();
    // The set as a backup leaves it when it is stopped before its end.
    const std::string descriptor = ReadTextFile(setFolder + "/Backup.inf");
    const std::size_t completion = descriptor.find("Backup.Complete.");
    ASSERT_NE(completion, std::string::npos) << descriptor;
    // Keeps what stands before the first completion entry and drops the rest, so the list of the
    // set's content written before it stays usable.
    WriteTextFile(setFolder + "/Backup.inf", descriptor.substr(0, completion));
    ASSERT_EQ(::unlink((m_printerRoot.Path() + "/SCAN01/a.jpg").c_str()), 0);

    // No: nothing is restored and the printer is not touched.
    m_presenter.shown.clear();
    m_presenter.answers = {kButtonNo};
    AnswerDialog<CRestoreDialog>("admin", setFolder);
    EXPECT_EQ(m_jobs->Restore(), 0);
    ASSERT_EQ(m_presenter.shown.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks how the text begins and
    // leaves its ending open.
    EXPECT_EQ(m_presenter.Last().rfind("This backup set may not be complete: the backup that "
                                       "wrote this set did not finish",
                                       0),
              0u)
        << m_presenter.Last();
    EXPECT_EQ(m_presenter.shown.back().style, 0x24u);
    EXPECT_EQ(m_core->RestoreSet(), nullptr);
    // The file deleted above is still missing, so answering No has put nothing back.
    EXPECT_FALSE(m_printerRoot.Exists("SCAN01/a.jpg"));

    // Yes: what the set holds goes back.
    m_presenter.answers = {kButtonYes};
    AnswerDialog<CRestoreDialog>("admin", setFolder);
    ASSERT_EQ(m_jobs->Restore(), 1) << m_presenter.Last();
    ASSERT_TRUE(WaitForRestoreEnd());
    EXPECT_EQ(m_printerRoot.ReadFile("SCAN01/a.jpg"), std::string(3000, 'j'));
    // The question is recorded first and the closing message after it, so the last entry is the
    // one that reports the end.
    EXPECT_EQ(m_presenter.Last(), LoadText(2412));
}

// Holds a lock on the usual log file while a backup runs. The job has to name both files in a
// message, write to the second one and leave the first alone.
TEST_F(JobCommandsTest, ALogAnotherJobWritesSendsThisJobsLogBesideIt) {
    ASSERT_TRUE(StartPrinter());
    AddPrinter("MFP1");
    ASSERT_TRUE(CreateFolderPath(GetJobLogFolder()));
    const std::string busyLog = GetJobLogFolder() + "Backup.log";
    WriteTextFile(busyLog, "another job's log\r\n");
    const int held = ::open(busyLog.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, so the job's own open of the same file
    // meets it even within one process. LOCK_NB makes a lock that cannot be had fail the test
    // instead of blocking it.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    AnswerDialog<CBackupDialog>("admin", m_base);
    ShownLog log;
    WatchLogViewer(log);
    const int started = m_jobs->Backup();
    ASSERT_EQ(started, 1) << m_presenter.Last();
    // The message is there when Backup returns, so the user hears of the other file before the job
    // has ended.
    ASSERT_EQ(m_presenter.shown.size(), 1u);
    const std::string told = m_presenter.Last();
    EXPECT_EQ(told.rfind("The log file " + busyLog + " is being written by another", 0), 0u)
        << told;
    EXPECT_NE(told.find(GetJobLogFolder() + "Backup_2.log"), std::string::npos) << told;
    ASSERT_TRUE(WaitForBackupEnd());
    ::close(held);
    ASSERT_TRUE(log.seen);
    EXPECT_TRUE(HasMessage(log, "002", "Backup processing completed successfully."));
    // Unchanged to the byte: nothing was appended and the file was not emptied.
    EXPECT_EQ(ReadTextFile(busyLog), "another job's log\r\n");
}

// A wrong password keeps the dialog open with the password selected and
// nothing made; the right one then starts the job.
TEST_F(JobCommandsTest, AWrongPasswordKeepsTheDialogOpenWithThePasswordSelected) {
    ASSERT_TRUE(StartPrinter());
    AddPrinter("MFP1");
    m_core->Settings().SetBackupDir(m_base.c_str());
    bool keptOpen = false;
    QString selected;
    std::size_t shownAtWrong = 0;
    bool madeNothing = false;
    // Capturing by reference works because the callback runs inside the Backup call below, while
    // these locals are alive.
    WhenShown<CBackupDialog>([&](CBackupDialog* dialog) {
        dialog->PasswordEdit()->setText(QStringLiteral("not the password"));
        dialog->FolderEdit()->setText(QString::fromStdString(m_base));
        dialog->accept();
        // These values are taken between the two accept calls, as the second one closes the dialog
        // and starts the job. They are checked after the command has returned.
        keptOpen = dialog->isVisible() && dialog->result() != QDialog::Accepted;
        selected = dialog->PasswordEdit()->selectedText();
        shownAtWrong = m_presenter.shown.size();
        madeNothing = FolderNames(m_base).empty() && m_core->Session().IsLoggedIn() == 0;
        dialog->PasswordEdit()->setText(QStringLiteral("admin"));
        dialog->accept();
    });
    ShownLog log;
    WatchLogViewer(log);
    ASSERT_EQ(m_jobs->Backup(), 1) << m_presenter.Last();
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(selected, QStringLiteral("not the password"));
    // The wrong password led to one box and no more.
    ASSERT_EQ(shownAtWrong, 1u);
    EXPECT_TRUE(m_presenter.SawCode(PendingMessage().Code())) << m_presenter.Last();
    EXPECT_TRUE(madeNothing) << "no set folder and no session before the right password";
    ASSERT_TRUE(WaitForBackupEnd());
    EXPECT_TRUE(log.seen);
    EXPECT_EQ(FolderNames(m_base).size(), 1u);

    // Cancel after a wrong password: nothing made, nobody logged in.
    WhenShown<CRestoreDialog>([&](CRestoreDialog* dialog) {
        dialog->PasswordEdit()->setText(QStringLiteral("wrong"));
        dialog->accept();
        keptOpen = dialog->isVisible();
        dialog->reject();
    });
    // The dialog was dismissed, so the command returns 0 although OK had been pressed once.
    EXPECT_EQ(m_jobs->Restore(), 0);
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(m_core->RestoreSet(), nullptr);
    EXPECT_EQ(m_core->Session().IsLoggedIn(), 0);
}

// Opening a job dialog and cancelling it keeps the last job's log and the
// open box; only a job that starts empties its log and leaves the box.
TEST_F(JobCommandsTest, ACancelledJobDialogKeepsTheLastLogAndTheOpenBox) {
    ASSERT_TRUE(StartPrinter());
    const PrinterEntry printer = AddPrinter("MFP1");
    ASSERT_TRUE(CreateFolderPath(GetJobLogFolder()));
    const std::string backupLog = m_core->Settings().GetBackupLogFileName();
    const std::string restoreLog = m_core->Settings().GetRestoreLogFileName();
    // The fixed time in this line sets it apart from whatever a new job writes, so finding it
    // later means that the old log was kept.
    const std::string lastBackup =
        "000001, 2024/01/05, 10:30:01, [001]  Starting backup process.\r\n";
    WriteTextFile(backupLog, lastBackup);
    WriteTextFile(restoreLog, "the last restore\r\n");
    CWipedLogin box;
    ASSERT_TRUE(MakeBoxLogin(box.Get(), "SCAN01", "box"));
    // Opens a box directly on the session, giving the cancelled dialogs something they could
    // wrongly close.
    ASSERT_EQ(m_core->Session().Login(printer, box.Get()), 1) << PendingMessage().Text();

    WhenShown<CBackupDialog>([](CBackupDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(m_jobs->Backup(), 0);
    WhenShown<CRestoreDialog>([](CRestoreDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(m_jobs->Restore(), 0);
    EXPECT_EQ(ReadTextFile(backupLog), lastBackup);
    EXPECT_EQ(ReadTextFile(restoreLog), "the last restore\r\n");
    EXPECT_EQ(m_core->Session().IsLoggedIn(), 1) << "the box stays open";
    // The disconnect event must be absent here, because the shell keeps its events and the same
    // check is reversed after the real start.
    EXPECT_FALSE(m_shell.Sent(kEventDisconnected));
    EXPECT_TRUE(m_presenter.shown.empty()) << m_presenter.Last();

    // OK starts the job: now the box goes and the log begins anew.
    AnswerDialog<CBackupDialog>("admin", m_base);
    ShownLog log;
    WatchLogViewer(log);
    ASSERT_EQ(m_jobs->Backup(), 1) << m_presenter.Last();
    // The event is already recorded when Backup returns, so the box is closed as the job starts
    // and not at its end.
    EXPECT_TRUE(m_shell.Sent(kEventDisconnected));
    ASSERT_TRUE(WaitForBackupEnd());
    const std::string written = ReadTextFile(backupLog);
    // The old line is gone and the new ending is there, so the log was begun afresh and not
    // appended to.
    EXPECT_EQ(written.find(lastBackup), std::string::npos);
    EXPECT_NE(written.find("Backup processing completed successfully."), std::string::npos);
}

// Tools > Show Last Log: the newer of the two job logs, or a message.
TEST_F(JobCommandsTest, ShowLastLogOpensTheNewerJobLog) {
    // Neither log exists yet, so the command returns 0 and says so. This box is the one still
    // counted at the end of the test.
    EXPECT_EQ(m_jobs->ShowLastLog(), 0);
    EXPECT_EQ(m_presenter.Last(), LoadText(CJobCommands::kNoLastLog));

    ASSERT_TRUE(CreateFolderPath(GetJobLogFolder()));
    const std::string backupLog = m_core->Settings().GetBackupLogFileName();
    const std::string restoreLog = m_core->Settings().GetRestoreLogFileName();
    WriteTextFile(backupLog, "000001, 2024/01/05, 10:30:01, [001]  Starting backup process.\r\n");
    WriteTextFile(restoreLog, "000001, 2024/01/06, 11:00:00, [003]  Starting restore process.\r\n");
    // Sets access and modification time to fixed seconds. Two files written one right after the
    // other could otherwise have times too close to tell apart.
    const auto age = [](const std::string& path, time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    };
    // The same two files with their ages swapped: at 2000 against 1000 the backup log is newer and
    // shows code 001, and the other way round the restore log shows 003.
    const struct {
        time_t backupTime;
        time_t restoreTime;
        uint32_t heading;
        const char* code;
    } cases[] = {{2000, 1000, CJobCommands::kLastBackupLog, "001"},
                 {1000, 2000, CJobCommands::kLastRestoreLog, "003"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(age(backupLog, c.backupTime));
        ASSERT_TRUE(age(restoreLog, c.restoreTime));
        ShownLog log;
        WatchLogViewer(log);
        EXPECT_EQ(m_jobs->ShowLastLog(), 1);
        // ShowLastLog returns only after the viewer has been closed, so the record is complete
        // without waiting for events.
        ASSERT_TRUE(log.seen);
        EXPECT_EQ(log.heading.toStdString(), LoadText(c.heading));
        ASSERT_EQ(log.codes.size(), 1u);
        EXPECT_EQ(log.codes[0], QLatin1String(c.code));
    }
    EXPECT_EQ(m_presenter.shown.size(), 1u) << m_presenter.Last();
}

// A job that ended with warnings says so in the viewer's heading.
TEST_F(JobCommandsTest, TheHeadingSaysCompletedWithWarningsWhenTheEndLineDoes) {
    const std::string log = Home() + "warned.log";
    // The end line has code 002, as after a clean run; only its wording speaks of warnings.
    WriteTextFile(log, "000001, 2024/01/05, 10:30:01, [001]  Starting backup process.\r\n"
                       "000002, 2024/01/05, 10:30:09, [002]  Backup processing completed with "
                       "warnings: 1 files differ.\r\n");
    ShownLog shown;
    WatchLogViewer(shown);
    // Called directly and without a job. The plain heading is passed in, and the one with warnings
    // has to come out.
    m_jobs->ShowJobLog(CJobCommands::kBackupDone, log);
    ASSERT_TRUE(shown.seen);
    EXPECT_EQ(shown.heading.toStdString(), LoadText(CJobCommands::kBackupDoneWarnings));
}

// No printer is added, so both commands stop before a dialog opens, show the same message and post
// command 32840 once each.
TEST_F(JobCommandsTest, AnEmptyBookOpensThePrinterSetupInstead) {
    EXPECT_EQ(m_jobs->Backup(), 0);
    EXPECT_EQ(m_jobs->Restore(), 0);
    EXPECT_EQ(m_presenter.shown.size(), 2u);
    EXPECT_EQ(m_presenter.Last(), CRecordingPresenter::WithCode(2150, 250));
    EXPECT_EQ(m_commands.posted, (std::vector<unsigned>{32840, 32840}));
}

TEST_F(JobCommandsTest, ALogThatCannotBeReadStillReportsTheSuccess) {
    // The folder "gone" is never created, so the log cannot be opened.
    const std::string missing = Home() + "gone/Backup.log";
    m_jobs->ShowJobLog(2362, missing);
    ASSERT_EQ(m_presenter.shown.size(), 1u);
    const std::string text = m_presenter.Last();
    // The box begins with the success text and then names the log, so the reader still learns that
    // the job itself went well.
    EXPECT_EQ(text.rfind(LoadText(2362), 0), 0u) << text;
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    EXPECT_EQ(m_presenter.shown.back().style, 0x40u);
}

TEST_F(JobCommandsTest, PrinterSetupSavesTheBookAfterOk) {
    CPrinterCommands commands(*m_core, m_shell, [] { return nullptr; });
    // The cancelled round has to come first: the shell keeps its events, and after a successful OK
    // event 1001 would be found here too.
    WhenShown<CPrinterSetupDlg>([](CPrinterSetupDlg* dialog) { dialog->reject(); });
    EXPECT_EQ(commands.PrinterSetup(), 0);
    EXPECT_FALSE(m_shell.Sent(1001));

    // Only the address is typed. The name stays as the dialog suggested it, which is where MFP01
    // in the saved file comes from.
    WhenShown<CPrinterSetupDlg>([](CPrinterSetupDlg* dialog) {
        dialog->Button(CPrinterSetupDlg::kNewButton)->click();
        dialog->AddressEdit()->setText(QStringLiteral("10.1.2.3"));
        dialog->accept();
    });
    EXPECT_EQ(commands.PrinterSetup(), 1);
    EXPECT_TRUE(m_shell.Sent(1001));
    ASSERT_EQ(m_core->Settings().AddressBook().GetCount(), 1);
    std::string path;
    ASSERT_TRUE(GetUserSettingsPath(path));
    // Read back from the disk, as the book in memory would look right even if it had not been
    // saved. The 0 in "MFP0." is the entry's index, while MFP01 is its name.
    const std::string saved = ReadTextFile(path);
    EXPECT_NE(saved.find("MFP0.Name=MFP01"), std::string::npos) << saved;
    EXPECT_NE(saved.find("MFP0.IP=10.1.2.3"), std::string::npos) << saved;
}

} // namespace
