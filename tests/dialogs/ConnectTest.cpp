/*
 * Drives CConnectDlg through its printer and box stages against a test printer, and runs the
 * connect command that wraps the dialog. A test starts the printer, fills the address book and
 * then opens the dialog, in that order, because InitDialog contacts a lone printer at once.
 * Messages are checked through the recording presenter, and logins through the session and the
 * command transcript of the server. The last tests follow the command further, into the address
 * book, the cache and the saved settings.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <string>
#include <vector>

#include "AccessibleNames.h"
#include "DialogFixture.h"
#include "cache/LocalCache.h"
#include "config/SettingsPaths.h"
#include "ui/printer/ConnectDlg.h"
#include "ui/printer/PrinterCommands.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/Paths.h"

namespace {

class ConnectTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Of these five boxes the dialog shows three: the lower-case name and the one with nine
        // characters are left out of its list.
        for (const char* box : {"SCAN01", "lower", "NINECHARS", "PUBLIC", "B2"})
            m_printerRoot.MakeBox(box);
    }
    // The dialog on the core's book and session, opened.
    void Open(long rememberedWidth = -1, long rememberedHeight = -1) {
        // Replaces and destroys a dialog from an earlier call, so a test can open several in turn.
        m_dialog = std::make_unique<CConnectDlg>();
        m_dialog->SetAddressBook(m_core->Settings().AddressBook());
        m_dialog->SetSession(&m_core->Session());
        m_dialog->SetBoxStageSize(rememberedWidth, rememberedHeight);
        m_dialog->SetFixedPasswords(m_core->Settings().GetBoxListPassword(),
                                    m_core->Settings().GetPublicPassword());
        // Comes after all the setters because it may list the boxes straight away, which takes the
        // address book, the session and the passwords.
        m_dialog->InitDialog();
        m_dialog->show();
    }
    // Returns the names in the order shown, which lets a test check that PUBLIC comes first.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> names;
        for (int row = 0; row < m_dialog->BoxList()->count(); ++row)
            names.push_back(m_dialog->BoxList()->item(row)->text().toStdString());
        return names;
    }
    void ChooseBox(const std::string& box) {
        const auto found =
            m_dialog->BoxList()->findItems(QString::fromStdString(box), Qt::MatchExactly);
        // A failed assertion leaves only this helper; the test itself carries on with the previous
        // selection.
        ASSERT_EQ(found.size(), 1);
        m_dialog->BoxList()->setCurrentItem(found.front());
    }

    std::unique_ptr<CConnectDlg> m_dialog;
};

TEST_F(ConnectTest, OnePrinterGoesStraightToItsBoxesPublicFirst) {
    ASSERT_TRUE(StartPrinter());
    AddPrinter("MFP1");
    Open();
    // Nobody has pressed OK yet: with a single printer in the book, InitDialog moves on to the
    // boxes by itself.
    ASSERT_EQ(m_dialog->Stage(), CConnectDlg::kBoxStage) << m_presenter.Last();
    EXPECT_EQ(m_dialog->windowTitle().toStdString(), LoadText(5181));
    const std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), "PUBLIC");
    EXPECT_EQ(boxes.size(), 3u);
    for (const char* kept : {"SCAN01", "B2"})
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), kept), boxes.end()) << kept;
    EXPECT_EQ(m_dialog->BoxNames().size(), 3u);
    // Once the boxes are listed the printer can no longer be changed.
    EXPECT_FALSE(m_dialog->PrinterList()->isEnabled());
    EXPECT_EQ(m_dialog->AddressText()->text().toStdString(), m_server.Address());
    EXPECT_EQ(m_dialog->BoxList()->accessibleName().toStdString(), "Box");
    // Joining the names means a failure prints which controls lack an accessible name.
    EXPECT_EQ(UnnamedControls(m_dialog.get()).join(", ").toStdString(), "");
    // The listing logged in as BOXLIST and out again.
    const std::vector<std::string> commands = m_server.Transcript();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "USER BOXLIST");
    EXPECT_EQ(m_core->Session().IsLoggedIn(), 0);

    // PUBLIC needs no password and logs in with the fixed one.
    EXPECT_EQ(m_dialog->BoxList()->currentRow(), 0);
    EXPECT_FALSE(m_dialog->PasswordEdit()->isEnabled());
    EXPECT_TRUE(m_dialog->OkButton()->isEnabled());
    // Clears the commands of the listing, so that the first entry checked below is the login
    // caused by accept.
    m_server.ClearTranscript();
    m_dialog->accept();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted) << m_presenter.Last();
    EXPECT_EQ(m_core->Session().IsLoggedIn(), 1);
    EXPECT_EQ(m_server.Transcript().front(), "USER PUBLIC");
    EXPECT_STREQ(m_dialog->Connection().box, "PUBLIC");
    EXPECT_STREQ(m_dialog->Connection().printer.name, "MFP1");
    EXPECT_EQ(m_dialog->ChosenIndex(), 0);
    EXPECT_TRUE(m_presenter.shown.empty());
}

TEST_F(ConnectTest, BoxPasswordsAreCheckedByTheSession) {
    const std::string longPassword(127, 'k');
    // Gives B2 a password of exactly 127 characters, the longest the dialog sends, for the cut-off
    // check at the end.
    ASSERT_TRUE(StartPrinter({"--account", "B2=" + longPassword}));
    AddPrinter("MFP1");
    Open();
    ASSERT_EQ(m_dialog->Stage(), CConnectDlg::kBoxStage) << m_presenter.Last();

    ChooseBox("SCAN01");
    EXPECT_TRUE(m_dialog->PasswordEdit()->isEnabled());
    // Without a password the dialog shows its own message, and the session stays logged out.
    m_dialog->accept();
    EXPECT_EQ(m_presenter.Last(), CRecordingPresenter::WithCode(2080, 271));
    EXPECT_EQ(m_core->Session().IsLoggedIn(), 0);

    m_dialog->PasswordEdit()->setText(QStringLiteral("wrong"));
    m_dialog->accept();
    // Two by now: the message about the empty password and the one for the rejected login.
    ASSERT_EQ(m_presenter.shown.size(), 2u);
    EXPECT_NE(PendingMessage().Code(), 0u);
    EXPECT_TRUE(m_presenter.SawCode(PendingMessage().Code())) << m_presenter.Last();
    EXPECT_TRUE(m_dialog->isVisible());
    // The dialog stays open with the wrong password selected, so that typing replaces it.
    EXPECT_EQ(m_dialog->PasswordEdit()->selectedText(), QStringLiteral("wrong"));

    // 200 typed characters go out as their first 127.
    ChooseBox("B2");
    // 127 matching characters plus 73 others make 200. The login can succeed only if the extra
    // ones are dropped.
    m_dialog->PasswordEdit()->setText(QString::fromStdString(longPassword + std::string(73, 'z')));
    m_dialog->accept();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted) << m_presenter.Last();
    EXPECT_STREQ(m_dialog->Connection().box, "B2");
}

TEST_F(ConnectTest, SeveralPrintersStartInThePrinterStage) {
    ASSERT_TRUE(StartPrinter());
    AddPrinter("MFP1");
    AddPrinter("MFP2");
    // The selection in the book decides which row is current when the dialog opens, so it is set
    // first.
    m_core->Settings().AddressBook().Select(1);
    Open();
    EXPECT_EQ(m_dialog->Stage(), CConnectDlg::kPrinterStage);
    EXPECT_EQ(m_dialog->windowTitle().toStdString(), LoadText(5180));
    EXPECT_EQ(m_dialog->PrinterList()->currentIndex(), 1);
    // In this stage the dialog is cut to a smaller height that hides the box controls, while the
    // width stays as designed.
    EXPECT_EQ(m_dialog->size(),
              QSize(m_dialog->DesignedSize().width(), m_dialog->PrinterStageHeight()));
    EXPECT_LT(m_dialog->PrinterStageHeight(), m_dialog->DesignedSize().height());
    EXPECT_FALSE(m_dialog->BoxList()->isVisible());
    // The first OK does not close the dialog; it lists the boxes of the chosen printer and moves
    // on to the box stage.
    m_dialog->accept();
    EXPECT_EQ(m_dialog->Stage(), CConnectDlg::kBoxStage);
    EXPECT_EQ(m_dialog->ChosenIndex(), 1);
    EXPECT_TRUE(m_dialog->BoxList()->isVisible());
}

// Enter on the printer list presses OK, also where the style's combo box
// would open its list on it; with the list open Enter chooses in it.
TEST_F(ConnectTest, EnterOnThePrinterListPressesOk) {
    ASSERT_TRUE(StartPrinter());
    AddPrinter("MFP1");
    AddPrinter("MFP2");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        Open();
        ASSERT_EQ(m_dialog->Stage(), CConnectDlg::kPrinterStage);
        QComboBox* list = m_dialog->PrinterList();
        list->setFocus();
        // Qt reports the Enter key of the number pad as Key_Enter with the keypad modifier, so
        // both are sent as a real keyboard would.
        QTest::keyClick(list, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_FALSE(list->view()->isVisible()) << key;
        EXPECT_EQ(m_dialog->Stage(), CConnectDlg::kBoxStage) << key;
        EXPECT_EQ(m_dialog->ChosenIndex(), 0) << key;
        // Closes and destroys the dialog so that the second key starts again from the printer
        // stage.
        m_dialog->reject();
        m_dialog.reset();
    }
}

TEST_F(ConnectTest, AFailedListingStaysInThePrinterStage) {
    // The printer expects a different password for the listing than the fixed one the dialog
    // sends, so that login is refused.
    ASSERT_TRUE(StartPrinter({"--boxlist-password", "other"}));
    AddPrinter("MFP1");
    Open();
    // Even with just one printer the dialog must not show a box stage without a listing.
    EXPECT_EQ(m_dialog->Stage(), CConnectDlg::kPrinterStage);
    ASSERT_EQ(m_presenter.shown.size(), 1u);
    EXPECT_TRUE(m_presenter.SawCode(PendingMessage().Code()));
    EXPECT_EQ(m_core->Session().IsLoggedIn(), 0);
}

TEST_F(ConnectTest, TheBoxStageHeightIsKeptWithinTheDesktopAndTheDesign) {
    ASSERT_TRUE(StartPrinter());
    AddPrinter("MFP1");
    const int desktop = QGuiApplication::primaryScreen()->geometry().height();
    struct SizeCase {
        long remembered;
        int expected; // 0: the designed height
    };
    // A remembered height is capped at 80 percent of the desktop, so 800 on a desktop 1000 pixels
    // high. One below the design, such as 10, or the unset -1 gives the designed height.
    const std::vector<SizeCase> cases = {
        {100000, desktop * 80 / 100},
        {10, 0},
        {-1, 0},
    };
    for (const SizeCase& c : cases) {
        Open(-1, c.remembered);
        ASSERT_EQ(m_dialog->Stage(), CConnectDlg::kBoxStage);
        const QSize designed = m_dialog->DesignedSize();
        const int expected = c.expected > 0 ? c.expected : designed.height();
        EXPECT_EQ(m_dialog->BoxStageSize(), QSize(designed.width(), expected)) << c.remembered;
        EXPECT_EQ(m_dialog->height(), expected);
    }
    // Taller by 60: the list grows, the password moves down with its label.
    Open();
    // Both positions are taken before resizing, so that the checks measure the change itself.
    const QRect list = m_dialog->BoxList()->geometry();
    const QRect password = m_dialog->PasswordEdit()->geometry();
    m_dialog->resize(m_dialog->width(), m_dialog->height() + 60);
    EXPECT_EQ(m_dialog->BoxList()->height(), list.height() + 60);
    EXPECT_EQ(m_dialog->PasswordEdit()->y(), password.y() + 60);
    m_dialog->reject();
    long width = 0;
    long height = 0;
    // The size can still be read after the dialog was cancelled and reports the enlarged height.
    m_dialog->GetBoxStageSize(width, height);
    EXPECT_EQ(height, m_dialog->DesignedSize().height() + 60);
}

TEST_F(ConnectTest, ConnectWithAnEmptyBookOpensThePrinterSetup) {
    CPrinterCommands commands(*m_core, m_shell, [] { return nullptr; });
    // With no printer in the book the command returns 0, shows a message and posts one command.
    // The shell is sent 1201 but not 1202, which the successful connect below does send.
    EXPECT_EQ(commands.Connect(), 0);
    EXPECT_EQ(m_presenter.Last(), CRecordingPresenter::WithCode(2150, 250));
    EXPECT_EQ(m_commands.posted, std::vector<unsigned>{32840});
    EXPECT_TRUE(m_shell.Sent(1201));
    EXPECT_FALSE(m_shell.Sent(1202));
}

TEST_F(ConnectTest, ConnectingRemembersThePrinterAndPrunesTheCache) {
    ASSERT_TRUE(StartPrinter());
    AddPrinter("Other");
    AddPrinter("MFP1");
    CLocalCache& cache = m_core->Cache();
    std::string kept;
    std::string goneBox;
    std::string goneDevice;
    // The four cache folders cover the cases for pruning: a box the printer has, a box it does not
    // have, a device missing from the address book, and a device that is in the book but not being
    // connected.
    ASSERT_EQ(cache.GetBoxFolder(kept, "MFP1", "B2"), 1);
    ASSERT_EQ(cache.GetBoxFolder(goneBox, "MFP1", "OLDBOX"), 1);
    ASSERT_EQ(cache.GetDeviceFolder(goneDevice, "Removed"), 1);
    for (const std::string& folder : {kept, goneBox, goneDevice + "/4142"}) {
        ASSERT_TRUE(CreateFolderPath(folder));
        WriteTextFile(folder + "/6131", "cached");
    }
    std::string otherDevice;
    ASSERT_EQ(cache.GetDeviceFolder(otherDevice, "Other"), 1);
    ASSERT_TRUE(CreateFolderPath(otherDevice));

    CPrinterCommands commands(*m_core, m_shell, [] { return nullptr; });
    // Registered before Connect because the dialog appears during that call, and the test gets no
    // other chance to operate it.
    WhenShown<CConnectDlg>([](CConnectDlg* dialog) {
        dialog->PrinterList()->setCurrentIndex(1);
        // This first accept lists the boxes, so B2 can be looked up only after it.
        dialog->accept();
        const auto b2 = dialog->BoxList()->findItems(QStringLiteral("B2"), Qt::MatchExactly);
        // If B2 is missing, the checks below fail instead of the test reading from an empty list.
        if (!b2.isEmpty())
            dialog->BoxList()->setCurrentItem(b2.front());
        dialog->PasswordEdit()->setText(QStringLiteral("box"));
        dialog->accept();
    });
    ASSERT_EQ(commands.Connect(), 1) << m_presenter.Last();
    EXPECT_EQ(m_core->Session().IsLoggedIn(), 1);
    EXPECT_STREQ(m_core->Settings().Connection().box, "B2");
    // MFP1 was added second, so its index is 1, the same number the settings file must show below.
    EXPECT_EQ(m_core->Settings().AddressBook().GetSelected(), 1);
    EXPECT_EQ(cache.GetDeviceName(), "MFP1");
    EXPECT_EQ(cache.GetBoxName(), "B2");
    EXPECT_TRUE(IsFolder(kept));
    // Only leftovers go: a box the connected printer no longer has and a device no longer in the
    // book. The cache of the other known printer stays, although it was not contacted.
    EXPECT_FALSE(IsFolder(goneBox));
    EXPECT_FALSE(IsFolder(goneDevice));
    EXPECT_TRUE(IsFolder(otherDevice));
    EXPECT_TRUE(m_shell.Sent(1202));
    std::string userSettings;
    ASSERT_TRUE(GetUserSettingsPath(userSettings));
    // The test never saves by itself, so Connect must have written the new selection to disk.
    EXPECT_NE(ReadTextFile(userSettings).find("MFP.Last.Connected=1"), std::string::npos);
    long width = 0;
    long height = 0;
    m_core->Settings().GetConnectSize(width, height);
    // The unset value is -1, so a positive height shows that the size of the dialog was handed
    // back to the settings.
    EXPECT_GT(height, 0);
}

} // namespace
