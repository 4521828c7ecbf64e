// The file operations' Qt side: the rename dialog's name check, the save
// dialog's forced extension and read-only refusal, and the programs the
// operations start.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "filelist/FileOpsRules.h"
#include "filelist/gui/FileDialogEx.h"
#include "filelist/gui/FileOpsUiQt.h"
#include "filelist/gui/RenameDlg.h"
#include "ui/dialogs/NotifyGate.h"
#include "util/ErrorInfo.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"
#include "util/Paths.h"
#include "util/ResourceLibrary.h"
#include "util/ViewerCommand.h"

namespace {

// Drives the real dialogs with synthetic mouse and key events. The base fixture's m_presenter
// keeps each message the code under test shows, so a test can check text and style through
// m_presenter.shown.
class FileOpsDialogsTest : public DialogTest {
protected:
    // The ASSERT macros need a function that returns nothing, and a failure leaves only this
    // helper: the calling test goes on and fails at its own next check.
    static void Click(QPushButton* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Looks the field up by the object name Qt gives it inside its own widget dialog. A native
    // platform dialog has no such child, so the result would be null there.
    static QLineEdit* NameField(QFileDialog& dialog) {
        return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }
    // The Save button belongs to the button box and exists only while the dialog is in save mode;
    // either lookup can give null, which Click reports.
    static QPushButton* SaveButton(QFileDialog& dialog) {
        auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        return box != nullptr ? box->button(QDialogButtonBox::Save) : nullptr;
    }
    // Types name into the save dialog and presses its Save button.
    static void SaveAs(CFileDialogEx& dialog, const QString& name) {
        QLineEdit* field = NameField(dialog);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // The field already holds the proposed name, so it is selected first and the typed
        // characters replace it instead of being added to it.
        field->selectAll();
        QTest::keyClicks(field, name);
        Click(SaveButton(dialog));
    }
    // A file that cannot be opened gives an empty string, not an error, so callers that need the
    // file must wait for it or check the content.
    std::string ReadAll(const std::string& path) const {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The first line makes the kernel run the file with /bin/sh, and mode 0700 lets it be started
    // directly as a program.
    std::string WriteScript(const std::string& name, const std::string& body) const {
        const std::string path = m_dir.WriteFile(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0700);
        return path;
    }

    // Holds the scripts, targets and output files of one test. Googletest builds a new fixture
    // object for each test, so this member is new each time too.
    CTempDir m_dir;
};

// The dialog splits "scan 0001.pdf" into an editable stem and a fixed extension, and NewName joins
// them again: typing "x" later gives "x.pdf".
TEST_F(FileOpsDialogsTest, RenameShowsTheStemSelectedAndEnablesOkOnlyWithText) {
    CRenameDlg dialog("scan 0001.pdf");
    dialog.show();
    // The focus check below needs an active window, because hasFocus is false for a widget in a
    // window that is merely visible.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rename"));
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("scan 0001"));
    EXPECT_EQ(dialog.NameEdit()->selectedText(), QStringLiteral("scan 0001"));
    EXPECT_TRUE(dialog.NameEdit()->hasFocus());
    EXPECT_EQ(dialog.ExtensionText()->text(), QStringLiteral(".pdf"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // The whole stem is selected, so a single Delete empties the field, which must switch OK off.
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Delete);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // Enter with an empty name does nothing.
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClicks(dialog.NameEdit(), "x");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // Every control can be told apart by a screen reader.
    for (QWidget* control :
         {static_cast<QWidget*>(dialog.NameEdit()), static_cast<QWidget*>(dialog.ExtensionText())})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    // The object names are pinned, so renaming either control fails here.
    EXPECT_EQ(dialog.NameEdit()->objectName(), QStringLiteral("ctl1110"));
    EXPECT_EQ(dialog.ExtensionText()->objectName(), QStringLiteral("ctl1111"));

    Click(dialog.OkButton());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.NewName(), "x.pdf");
    EXPECT_TRUE(m_presenter.shown.empty());
}

// Each stem breaks a different rule and must give its own error code. The last two share text
// 2300, so only the code tells them apart.
TEST_F(FileOpsDialogsTest, ARefusedNameIsExplainedReselectedAndKeepsTheDialogOpen) {
    struct Case {
        const char* stem;
        uint32_t code;
        std::string text;
    };
    // The first stem has 27 characters, a to z and a 0, one more than the 26 put into its message.
    // The third is "café" written as UTF-8 bytes, so it holds a character outside ASCII. CON is a
    // device name that Windows reserves.
    const std::vector<Case> cases = {
        {"abcdefghijklmnopqrstuvwxyz0", 112, FormatText(2304, 26)},
        {"a*b", 113, LoadText(2303)},
        {"caf\xC3\xA9", 127, LoadText(2300)},
        {"CON", 128, LoadText(2300)},
    };
    for (const Case& c : cases) {
        // The fixture lives through all the cases, so the messages of the previous one are
        // dropped; otherwise the count of one below would fail from the second case on.
        m_presenter.shown.clear();
        CRenameDlg dialog("old.jpg");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.NameEdit()->setText(QString::fromUtf8(c.stem));
        // Nothing is selected when OK is pressed, so the selection checked further down can only
        // come from the refusal.
        dialog.NameEdit()->deselect();
        Click(dialog.OkButton());
        CErrorInfo expected;
        // The expected text goes through FormatMessageText, so the test does not depend on how
        // code and text are laid out in a message.
        expected.Set(c.code, c.text.c_str(), 0);
        ASSERT_EQ(m_presenter.shown.size(), 1u) << c.stem;
        EXPECT_EQ(m_presenter.shown[0].text, FormatMessageText(expected)) << c.stem;
        EXPECT_EQ(m_presenter.shown[0].style, kStyleInformation) << c.stem;
        EXPECT_TRUE(dialog.isVisible()) << c.stem;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.stem;
        EXPECT_EQ(dialog.NameEdit()->selectedText(), QString::fromUtf8(c.stem)) << c.stem;
        // The new name is set only by an accepted dialog, so a refused one must not leak the bad
        // stem to its caller.
        EXPECT_TRUE(dialog.NewName().empty()) << c.stem;
    }
}

TEST_F(FileOpsDialogsTest, TheSaveDialogForcesThePdfExtensionAndRefusesReadOnlyFiles) {
    const std::string filter = FilterForQt(LoadText(2309));
    const std::string folder = m_dir.Path();
    {
        CFileDialogEx dialog(folder, "scan.pdf", filter);
        // With this option off, Qt still asks before an existing file is overwritten; the third
        // block below relies on that question.
        EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // A foreign extension is replaced and not kept in front of the new one: "report.txt"
        // becomes "report.pdf", not "report.txt.pdf".
        SaveAs(dialog, QStringLiteral("report.txt"));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.ChosenPath(), JoinPath(folder, "report.pdf"));
    }
    {
        CFileDialogEx dialog(folder, "scan.pdf", filter);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The extension is compared without regard to case, so ".PDF" counts as right and stays as
        // typed.
        SaveAs(dialog, QStringLiteral("report.PDF"));
        EXPECT_EQ(dialog.ChosenPath(), JoinPath(folder, "report.PDF"));
    }
    // Qt's own overwrite question names the file that will be written.
    m_dir.WriteFile("taken.pdf", "old");
    {
        CFileDialogEx dialog(folder, "scan.pdf", filter);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QString question;
        // The question is modal and opens inside the click on Save, so the handler that answers it
        // has to be in place before SaveAs is called.
        WhenShown<QMessageBox>([&question](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        SaveAs(dialog, QStringLiteral("taken.txt"));
        EXPECT_TRUE(question.contains(QStringLiteral("taken.pdf"))) << question.toStdString();
        EXPECT_EQ(dialog.ChosenPath(), JoinPath(folder, "taken.pdf"));
    }
    // A read-only target, also when reached through the forced extension.
    const std::string locked = m_dir.WriteFile("locked.pdf", "old");
    // Both cases below depend on the file being read-only, so the test stops if the mode could not
    // be set.
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    // The second name points at the locked file only after its extension has been forced to
    // ".pdf", so the check must look at the final path and not at the typed one.
    for (const char* typed : {"locked.pdf", "locked.txt"}) {
        m_presenter.shown.clear();
        CFileDialogEx dialog(folder, "scan.pdf", filter);
        dialog.SetReadOnlyCheck(true, LoadText(2602));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        SaveAs(dialog, QString::fromUtf8(typed));
        ASSERT_EQ(m_presenter.shown.size(), 1u) << typed;
        EXPECT_EQ(m_presenter.shown[0].text, LoadText(2602)) << typed;
        EXPECT_TRUE(dialog.isVisible()) << typed;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << typed;
        // A refusal must leave the target as it was, not truncated.
        EXPECT_EQ(ReadAll(locked), "old");
    }
    ::chmod(locked.c_str(), 0600);
}

TEST_F(FileOpsDialogsTest, TheSaveDialogStartsInTheLastFolderOrAtHome) {
    const std::string filter = FilterForQt(LoadText(2309));
    CFileDialogEx inFolder(m_dir.Path(), "a.pdf", filter);
    EXPECT_EQ(inFolder.directory().absolutePath().toStdString(), m_dir.Path());
    // The helpers find the name field and the Save button as child widgets, which exist only in
    // Qt's own dialog.
    EXPECT_TRUE(inFolder.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(inFolder.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(inFolder.nameFilters().size(), 2);
    // An empty folder and one that does not exist both fall back to the home folder.
    for (const std::string& folder : {std::string(), m_dir.Path() + "/gone"}) {
        CFileDialogEx dialog(folder, "a.pdf", filter);
        // Both sides are compared as absolutePath gives them, so a trailing slash in the home
        // folder makes no difference.
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(),
                  QDir(QString::fromStdString(GetHomeFolder())).absolutePath().toStdString())
            << folder;
    }
}

TEST_F(FileOpsDialogsTest, TheDialogsRunWithTheNotificationsHeldBack) {
    CFileOpsUiQt ui;
    bool heldDuringRename = false;
    // AskNewName returns only when the dialog has closed, so the handler is armed first and looks
    // at the gate while the dialog is up.
    WhenShown<CRenameDlg>([&](CRenameDlg* dialog) {
        heldDuringRename = !CNotifyGate::IsOpen();
        dialog->NameEdit()->setText(QStringLiteral("new name"));
        dialog->OkButton()->click();
    });
    std::string newName;
    EXPECT_EQ(ui.AskNewName("old.tif", newName), 1);
    EXPECT_EQ(newName, "new name.tif");
    EXPECT_TRUE(heldDuringRename);
    EXPECT_TRUE(CNotifyGate::IsOpen());

    // Cancelling answers 0 and leaves the caller's string empty, and the gate must not stay shut
    // afterwards.
    WhenShown<CRenameDlg>([](CRenameDlg* dialog) { dialog->reject(); });
    newName.clear();
    EXPECT_EQ(ui.AskNewName("old.tif", newName), 0);
    EXPECT_TRUE(newName.empty());

    bool heldDuringSave = false;
    WhenShown<CFileDialogEx>([&](CFileDialogEx* dialog) {
        heldDuringSave = !CNotifyGate::IsOpen();
        // A name without an extension gets one too: "out" comes back as "out.pdf".
        SaveAs(*dialog, QStringLiteral("out"));
    });
    SaveDialogRequest request;
    request.folder = m_dir.Path();
    request.proposedName = "scan.pdf";
    request.filter = FilterForQt(LoadText(2309));
    std::string path;
    EXPECT_EQ(ui.AskSavePath(request, path), 1);
    EXPECT_EQ(path, JoinPath(m_dir.Path(), "out.pdf"));
    EXPECT_TRUE(heldDuringSave);
    EXPECT_TRUE(CNotifyGate::IsOpen());
}

TEST_F(FileOpsDialogsTest, TheViewerGetsItsArgumentsAsGivenAndTheEnvironmentOnTop) {
    CFileOpsUiQt ui;
    const std::string out = JoinPath(m_dir.Path(), "seen.txt");
    // The script prints what it received, one value per line. It writes to a temporary name and
    // then renames it, so the waiting test cannot read a half-written file. "${PATH:+path}" prints
    // "path" only if PATH is set, which shows that the inherited environment is still there under
    // the added entries.
    const std::string script = WriteScript(
        "viewer", "printf '%s\\n' \"$1\" \"$2\" \"$3\" \"$" + std::string(kViewerGeometryVariable) +
                      "\" \"$EXTRA_ENTRY\" \"${PATH:+path}\" > \"$3.tmp\" && mv \"$3.tmp\" \"$3\"");
    // A shell in between would split or expand "a b; $(x).jpg", so its unchanged arrival shows
    // that the arguments go straight to the program. The value "one=two" shows that an entry is
    // divided at its first equals sign only.
    ASSERT_EQ(ui.StartDetached(
                  {script, kViewerToolkitLiteral, "a b; $(x).jpg", out},
                  {"EXTRA_ENTRY=one=two", std::string(kViewerGeometryVariable) + "=10,20,300,400"}),
              1);
    // The viewer is started and not waited for, so its output has to be polled.
    ASSERT_TRUE(WaitFor([&] { return IsFile(out); }, 10000));
    EXPECT_EQ(ReadAll(out), std::string(kViewerToolkitLiteral) + "\na b; $(x).jpg\n" + out +
                                "\n10,20,300,400\none=two\npath\n");
    EXPECT_EQ(ui.StartDetached({JoinPath(m_dir.Path(), "no-such-viewer")}, {}), 0);
}

TEST_F(FileOpsDialogsTest, TheOpenerAnswersWithItsExitCodeOrThatItStillRuns) {
    CFileOpsUiQt ui;
    struct Case {
        const char* body;
        int expected;
    };
    // Ordinary exit codes come back unchanged, while an opener ended by a signal has no exit code
    // and is answered with 1.
    const Case cases[] = {
        {"exit 0", 0}, {"exit 3", 3}, {"exit 4", 4}, {"exit 1", 1}, {"kill -9 $$", 1},
    };
    for (const Case& c : cases) {
        ui.SetOpenerProgram(WriteScript("opener", c.body));
        EXPECT_EQ(ui.RunOpener("/tmp/x.pdf"), c.expected) << c.body;
    }
    // A program that cannot be started has an answer of its own, so it is not mistaken for an
    // opener that ran and failed.
    ui.SetOpenerProgram(JoinPath(m_dir.Path(), "no-such-opener"));
    EXPECT_EQ(ui.RunOpener("/tmp/x.pdf"), IFileOpsUi::kOpenerMissing);

    // One that keeps running is left running, and the wait ends in time.
    const std::string pidFile = JoinPath(m_dir.Path(), "opener.pid");
    // The shell writes its process id and then exec turns that same process into sleep, so the id
    // in the file is that of the program still running.
    ui.SetOpenerProgram(WriteScript("slow", "echo $$ > '" + pidFile + "'; exec sleep 30"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ui.RunOpener("/tmp/x.pdf"), IFileOpsUi::kOpenerRunning);
    // Sleep would take 30 seconds, so an answer within 5 shows that RunOpener gave up waiting by
    // itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The leading zero turns an empty file into "0", so stol does not throw and the next check
    // reports the failure; "0" before "1234" still reads as 1234.
    const pid_t pid = static_cast<pid_t>(std::stol("0" + ReadAll(pidFile)));
    // A process id of 0 would make the SIGKILL below hit the whole process group, this test
    // included.
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only asks whether the process still exists.
    EXPECT_EQ(::kill(pid, 0), 0) << "the opener was ended";
    ::kill(pid, SIGKILL);
}

TEST_F(FileOpsDialogsTest, TheScreenAndCaptionComeFromTheMainWindow) {
    CFileOpsUiQt ui;
    QWidget window;
    window.show();
    ui.SetMainWindow(&window);
    const ScreenArea area = ui.Screen();
    EXPECT_GT(area.width, 0);
    EXPECT_GT(area.height, 0);
    // The available geometry leaves out space the desktop keeps for panels, so the area is the one
    // a window may really use.
    EXPECT_EQ(area.width, window.screen()->availableGeometry().width());
    EXPECT_GT(ui.CaptionHeight(), 0);
}

} // namespace
