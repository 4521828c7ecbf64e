/*
 * Checks the backup and restore dialogs by themselves, without a printer or a running job: what
 * they show at the start, what they refuse and what they hand over. A test prepares a dialog,
 * fills its fields and calls accept directly. A refusal leaves the dialog open and a message in
 * m_presenter, while an accepted backup dialog has already created its set on disk, and TakeSet
 * passes that set to the caller.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "DialogFixture.h"
#include "backup/BackupSet.h"
#include "backup/RestoreSet.h"
#include "backup/gui/BackupDialog.h"
#include "backup/gui/RestoreDialog.h"
#include "ui/controls/FolderChooser.h"
#include "util/BoxLogin.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"

namespace {

class JobDialogsTest : public DialogTest {
protected:
    // The chooser is set for the whole program, and the one in the browse test refers to that
    // test's local variables, so it must not stay in place for the next test.
    void TearDown() override {
        SetFolderChooser(nullptr);
        DialogTest::TearDown();
    }
    // Printers and folder are set before InitDialog, which puts them into the controls; only then
    // is the dialog shown.
    template <typename TDialog>
    void Prepare(TDialog& dialog, const CPrinterAddressBook& book, const std::string& folder) {
        dialog.SetPrinters(book);
        dialog.SetInitialFolder(folder);
        dialog.InitDialog();
        dialog.show();
    }
    static CPrinterAddressBook ThreePrinters(int selected) {
        return MakeBook({{"MFP1", "10.0.0.1"}, {"MFP2", "10.0.0.2"}, {"MFP3", "10.0.0.3"}},
                        selected);
    }
};

TEST_F(JobDialogsTest, ThePrinterListFallsBackToTheFirstPrinter) {
    struct SelectionCase {
        int selected;
        int shown;
    };
    // Without a selection (-1) the first printer is shown; a valid index is kept.
    for (const SelectionCase& c : std::vector<SelectionCase>{{-1, 0}, {2, 2}, {1, 1}}) {
        CBackupDialog dialog;
        Prepare(dialog, ThreePrinters(c.selected), "");
        EXPECT_EQ(dialog.PrinterList()->currentIndex(), c.shown);
        // The addresses count from 1 and the list from 0, so index 2 must show 10.0.0.3.
        EXPECT_EQ(dialog.AddressText()->text().toStdString(),
                  "10.0.0." + std::to_string(c.shown + 1));
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
    }
    // With no printers nothing can be selected, so OK is off. The empty start folder becomes the
    // home folder.
    CBackupDialog empty;
    Prepare(empty, CPrinterAddressBook(), "");
    EXPECT_EQ(empty.PrinterList()->currentIndex(), -1);
    EXPECT_TRUE(empty.AddressText()->text().isEmpty());
    EXPECT_FALSE(empty.OkButton()->isEnabled());
    EXPECT_EQ(empty.FolderEdit()->text().toStdString(), Home());
}

TEST_F(JobDialogsTest, TitlesAndExplanationsComeFromTheTexts) {
    CBackupDialog backup;
    Prepare(backup, ThreePrinters(0), Home());
    EXPECT_EQ(backup.windowTitle().toStdString(), LoadText(2363));
    EXPECT_EQ(backup.Explanation()->text().toStdString(), LoadText(2365));
    // The text that explains the dialog also serves as the title of the folder chooser.
    EXPECT_EQ(backup.BrowseTitle(), LoadText(2365));
    EXPECT_EQ(backup.FolderEdit()->text().toStdString(), Home());
    CRestoreDialog restore;
    Prepare(restore, ThreePrinters(0), Home());
    EXPECT_EQ(restore.windowTitle().toStdString(), LoadText(2413));
    EXPECT_EQ(restore.Explanation()->text().toStdString(), LoadText(2414));
}

TEST_F(JobDialogsTest, AnEmptyPasswordIsRefusedWithTheDialogsCode) {
    CBackupDialog backup;
    Prepare(backup, ThreePrinters(0), Home());
    backup.accept();
    EXPECT_EQ(m_presenter.Last(), CRecordingPresenter::WithCode(2359, 1112));
    EXPECT_TRUE(backup.isVisible());
    // The password is checked before anything is created, so a refusal leaves no folder behind.
    EXPECT_TRUE(FolderNames(Home()).empty()) << "no set folder";
    CRestoreDialog restore;
    Prepare(restore, ThreePrinters(0), Home());
    restore.accept();
    EXPECT_EQ(m_presenter.Last(), CRecordingPresenter::WithCode(2409, 1215));
    EXPECT_TRUE(restore.isVisible());
}

TEST_F(JobDialogsTest, APasswordIsCutTo64CharactersForTheLogin) {
    const std::string base = Home() + "sets";
    ASSERT_TRUE(CreateFolderPath(base));
    CBackupDialog dialog;
    Prepare(dialog, ThreePrinters(1), base);
    // 70 characters are typed and the first 64 must reach the login record; the cut happens
    // without a refusal.
    const std::string typed(70, 'p');
    dialog.PasswordEdit()->setText(QString::fromStdString(typed));
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << m_presenter.Last();
    BoxLogin login;
    ASSERT_EQ(dialog.GetLoginRecord(&login), 1);
    // The person types only a password; the box to log in to is set by the dialog.
    EXPECT_STREQ(login.box, "ADMIN");
    EXPECT_EQ(std::string(login.password), typed.substr(0, 64));
    PrinterEntry printer;
    ASSERT_EQ(dialog.GetPrinterEntry(&printer), 1);
    EXPECT_STREQ(printer.name, "MFP2");
    // A null target is answered with 0 and not written to.
    EXPECT_EQ(dialog.GetPrinterEntry(nullptr), 0);
    EXPECT_EQ(dialog.GetLoginRecord(nullptr), 0);
    std::unique_ptr<CBackupSet> set;
    EXPECT_EQ(dialog.TakeSet(nullptr), 0);
    ASSERT_EQ(dialog.TakeSet(&set), 1);
    // The first call moved the set out to the caller, who now owns it, so there is nothing left to
    // take.
    EXPECT_EQ(dialog.TakeSet(&set), 0);
    std::string folder;
    ASSERT_EQ(set->GetSetFolder(folder), 1);
    EXPECT_TRUE(IsFile(folder + "/Backup.inf"));
}

TEST_F(JobDialogsTest, AMissingBaseFolderIsCreatedOnlyWhenThePersonAgrees) {
    // Two levels are missing, "new" and "sets", so agreeing must create the whole path.
    const std::string base = Home() + "new/sets";
    CBackupDialog dialog;
    Prepare(dialog, ThreePrinters(0), base);
    dialog.PasswordEdit()->setText(QStringLiteral("admin"));
    // One answer is queued, for the first question only. After Cancel the dialog stays open, and
    // the second accept asks again.
    m_presenter.answers = {kButtonCancel};
    dialog.accept();
    ASSERT_EQ(m_presenter.shown.size(), 1u);
    EXPECT_EQ(m_presenter.Last(), LoadText(2364));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(IsFolder(base));
    dialog.accept();
    EXPECT_EQ(m_presenter.shown.size(), 2u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Exactly one set: the cancelled attempt left nothing behind.
    EXPECT_EQ(FolderNames(base).size(), 1u);
}

TEST_F(JobDialogsTest, ASetThatCannotBeCreatedOrOpenedKeepsTheDialogOpen) {
    CBackupDialog backup;
    // A relative path is refused as a base folder, and the whole field is selected afterwards so
    // that it can be typed over.
    Prepare(backup, ThreePrinters(0), "relative/folder");
    backup.PasswordEdit()->setText(QStringLiteral("admin"));
    backup.accept();
    ASSERT_EQ(m_presenter.shown.size(), 1u);
    EXPECT_TRUE(m_presenter.SawCode(1115)) << m_presenter.Last();
    EXPECT_TRUE(backup.isVisible());
    // The focus can be checked only in an active window, and a test desktop may not activate it.
    EXPECT_TRUE(backup.FolderEdit()->hasFocus() || !backup.isActiveWindow());
    EXPECT_EQ(backup.FolderEdit()->selectedText(), QStringLiteral("relative/folder"));

    const std::string empty = Home() + "empty";
    ASSERT_TRUE(CreateFolderPath(empty));
    CRestoreDialog restore;
    Prepare(restore, ThreePrinters(0), empty);
    restore.PasswordEdit()->setText(QStringLiteral("admin"));
    restore.accept();
    // A folder that exists but holds no set gives code 1203, an empty field gives 1201; both use
    // text 2407.
    EXPECT_EQ(m_presenter.Last(), CRecordingPresenter::WithCode(2407, 1203));
    EXPECT_TRUE(restore.isVisible());
    restore.FolderEdit()->clear();
    restore.accept();
    EXPECT_EQ(m_presenter.Last(), CRecordingPresenter::WithCode(2407, 1201));
    PrinterEntry chosen;
    // The printer can be read even though the dialog was not accepted.
    restore.GetPrinterEntry(&chosen);
    EXPECT_STREQ(chosen.name, "MFP1");
}

TEST_F(JobDialogsTest, BrowseStartsAtTheFolderOrAtHome) {
    const std::string sets = Home() + "sets";
    ASSERT_TRUE(CreateFolderPath(sets));
    WriteTextFile(Home() + "afile", "x");
    std::vector<std::string> starts;
    std::vector<std::string> titles;
    // Stands in for the real folder window: it notes the start folder and the title it was given
    // and answers with the sets folder.
    SetFolderChooser(
        [&](std::string& result, const std::string& start, const std::string& title, QWidget*) {
            starts.push_back(start);
            titles.push_back(title);
            result = sets;
            return true;
        });
    CRestoreDialog dialog;
    Prepare(dialog, ThreePrinters(0), "");
    // Blanks around a path are trimmed, so the first start is the sets folder. A file and a text
    // that is no path are not folders, so both start at home.
    for (const std::string& field :
         {"  " + sets + "  ", Home() + "afile", std::string("%&$ junk")}) {
        dialog.FolderEdit()->setText(QString::fromStdString(field));
        dialog.BrowseButton()->click();
    }
    EXPECT_EQ(starts, (std::vector<std::string>{sets, Home(), Home()}));
    EXPECT_EQ(titles.front(), LoadText(2414));
    // The last typed text was junk, so the field can hold this path only because the chooser's
    // answer was written into it.
    EXPECT_EQ(dialog.FolderEdit()->text().toStdString(), sets);
}

TEST_F(JobDialogsTest, ACancelledDialogLeavesAnEmptiedLogAndNoSet) {
    const std::string log = Home() + "Backup.log";
    WriteTextFile(log, "an old log\r\n");
    const std::string base = Home() + "sets";
    ASSERT_TRUE(CreateFolderPath(base));
    {
        // The inner scope destroys the dialog before the log is read.
        CBackupDialog dialog;
        // Setting the log already empties the old file, which is why it is empty though the dialog
        // is cancelled and no job runs.
        EXPECT_EQ(dialog.SetLog(1, log), 1);
        Prepare(dialog, ThreePrinters(0), base);
        dialog.reject();
    }
    EXPECT_TRUE(IsFile(log));
    EXPECT_EQ(ReadTextFile(log), "");
    EXPECT_TRUE(FolderNames(base).empty());
    CRestoreDialog restore;
    // The folders above the log do not exist, so it cannot be opened and SetLog answers 0.
    EXPECT_EQ(restore.SetLog(1, Home() + "no/such/folder/Restore.log"), 0);
}

} // namespace
