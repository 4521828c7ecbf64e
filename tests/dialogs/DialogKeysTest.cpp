// The dialogs used from the keyboard: each Alt letter reaches one control,
// and Enter on a focused button presses that button, not the default one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "AccessibleNames.h"
#include "DialogFixture.h"
#include "backup/gui/BackupDialog.h"
#include "backup/gui/RestoreDialog.h"
#include "cache/LocalCache.h"
#include "filelist/gui/RenameDlg.h"
#include "ui/controls/FolderChooser.h"
#include "ui/controls/TwoColumnList.h"
#include "ui/dialogs/OptionsDlg.h"
#include "ui/dialogs/PdfSizeDlg.h"
#include "ui/printer/ConnectDlg.h"
#include "ui/printer/PrinterSetupDlg.h"

namespace {

// Where each mnemonic letter (lower case) is used: the texts that carry it.
std::map<QChar, QStringList> MnemonicUses(const QWidget& dialog) {
    std::map<QChar, QStringList> uses;
    const auto add = [&uses](const QString& text) {
        // Stopping one short of the end keeps text[i + 1] valid, so a lone ampersand in last place
        // is never read. Traced with "&A&&B": i = 0 files the text under 'a' and skips to 2, where
        // the doubled ampersand files nothing and skips to 4, past the last pair.
        for (int i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != QLatin1Char('&'))
                continue;
            if (text[i + 1] != QLatin1Char('&'))
                uses[text[i + 1].toLower()].append(text);
            ++i; // "&&" is a plain ampersand
        }
    };
    // Buttons count whether or not a label stands beside them, since a button acts on its own Alt
    // letter.
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        add(button->text());
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        // QLabel gives an Alt letter an effect only when it has a buddy to pass the focus to.
        // Other labels are left out, or their ampersands would count as clashes.
        if (label->buddy() != nullptr)
            add(label->text());
    }
    return uses;
}

bool HasMnemonic(const QString& text) {
    // The same pairwise scan as in MnemonicUses, ending at the first real letter. Skipping the
    // second half of a doubled ampersand matters for "A && B": read alone, that half is followed
    // by a space and would pass for a mnemonic.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && text[i + 1] != QLatin1Char('&'))
            return true;
        if (text[i] == QLatin1Char('&'))
            ++i;
    }
    return false;
}

// The controls a person tabs to that no Alt letter reaches: neither their
// own text nor a label naming them as its buddy carries one. OK and Cancel
// are Enter and Escape.
QStringList ControlsWithoutLetter(const QWidget& dialog) {
    // The widgets an Alt letter reaches through a label. The pointers belong to the dialog and are
    // used only during this call.
    std::vector<const QWidget*> reached;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->buddy() != nullptr && HasMnemonic(label->text()))
            reached.push_back(label->buddy());
    }
    // Climbs from the control through its parents, so a field inside a composite control counts as
    // reached when the label's buddy is the outer control.
    const auto isReached = [&reached](const QWidget* control) {
        for (const QWidget* at = control; at != nullptr; at = at->parentWidget()) {
            if (std::find(reached.begin(), reached.end(), at) != reached.end())
                return true;
        }
        return false;
    };
    QStringList missing;
    for (const QWidget* control : dialog.findChildren<QWidget*>()) {
        // Leaves out what Tab cannot land on. isVisibleTo asks whether the control would show
        // along with the dialog, so controls hidden on purpose drop out. A control with a focus
        // proxy hands its focus to another widget.
        if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisibleTo(&dialog) ||
            control->focusProxy() != nullptr)
            continue;
        // Inner parts of a control (a combo box's field, a view's viewport).
        if (qobject_cast<const QAbstractScrollArea*>(control->parentWidget()) != nullptr ||
            qobject_cast<const QComboBox*>(control->parentWidget()) != nullptr)
            continue;
        if (qobject_cast<const QDialogButtonBox*>(control->parentWidget()) != nullptr)
            continue;
        // The cache size's slider moves with the field its label reaches.
        if (qobject_cast<const QSlider*>(control) != nullptr && control->objectName() == "ctl1127")
            continue;
        // A button has to carry the letter in its own text; for other controls the label and buddy
        // pairs decide.
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        if (button != nullptr ? HasMnemonic(button->text()) : isReached(control))
            continue;
        // The result ends up in a failure text, so a control without an object name is listed by
        // its class.
        missing.append(control->objectName().isEmpty()
                           ? QString::fromLatin1(control->metaObject()->className())
                           : control->objectName());
    }
    return missing;
}

// Keyboard tests on real dialogs. A test that sends keys waits for its window to become active
// first, because Qt gives a widget the focus only inside the active window.
class DialogKeysTest : public DialogTest {
protected:
    void TearDown() override {
        // The chooser installed by a test refers to that test's local counter, so it must not stay
        // in place after the test has ended.
        SetFolderChooser(nullptr);
        DialogTest::TearDown();
    }
    // Gives button the focus and presses Enter where the focus is.
    static void EnterOn(QPushButton* button) {
        button->setFocus();
        // A failed ASSERT leaves only this helper, not the calling test. The key is then not sent,
        // and the failure is still recorded.
        ASSERT_TRUE(button->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    CPrinterAddressBook TwoPrinters() const {
        return MakeBook({{"MFP1", "10.0.0.1"}, {"MFP2", "10.0.0.2"}}, 0);
    }
};

// Builds the dialogs one after another and checks three things on each: the tab stops have a
// letter, the controls have an accessible name, and no letter is used twice.
TEST_F(DialogKeysTest, EachAltLetterNamesOneControl) {
    // Declared ahead of the factories because the options dialog is built on a reference to it.
    CLocalCache cache;
    // Factories rather than finished dialogs, so that one dialog is gone before the next is made
    // and shown.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs = {
        {"printer setup", [] { return std::make_unique<CPrinterSetupDlg>(); }},
        {"connect", [] { return std::make_unique<CConnectDlg>(); }},
        {"backup", [] { return std::make_unique<CBackupDialog>(); }},
        {"restore", [] { return std::make_unique<CRestoreDialog>(); }},
        {"options", [&cache] { return std::make_unique<COptionsDlg>(cache); }},
        {"PDF size", [] { return std::make_unique<CPdfSizeDlg>(0); }},
        {"rename", [] { return std::make_unique<CRenameDlg>("scan.pdf"); }},
    };
    for (const auto& [what, make] : dialogs) {
        const std::unique_ptr<QDialog> dialog = make();
        dialog->show();
        const auto uses = MnemonicUses(*dialog);
        // With no letters at all the loop below would have nothing to check and would pass.
        EXPECT_FALSE(uses.empty()) << what;
        // Comparing the joined names with an empty string makes a failure print the controls
        // concerned.
        EXPECT_EQ(ControlsWithoutLetter(*dialog).join(", ").toStdString(), "") << what;
        EXPECT_EQ(UnnamedControls(dialog.get()).join(", ").toStdString(), "")
            << what << ": a screen reader names every control";
        // A letter with two texts is ambiguous to Qt, which then moves the focus between the
        // controls instead of pressing a button. Letters were filed in lower case, so "&Name" and
        // "u&nder" would clash here.
        for (const auto& [letter, texts] : uses)
            EXPECT_EQ(texts.size(), 1) << what << ": Alt+" << QString(letter).toStdString()
                                       << " in " << texts.join(" / ").toStdString();
    }
}

// Sends the letters to the dialog itself, not to the target control, so the shortcut handling does
// the routing.
TEST_F(DialogKeysTest, PrinterSetupAltLettersReachTheirControls) {
    CPrinterSetupDlg dialog;
    dialog.SetAddressBook(TwoPrinters());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    QTest::keyClick(&dialog, Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(dialog.NameEdit()->hasFocus());
    QTest::keyClick(&dialog, Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(dialog.AddressEdit()->hasFocus());
    QTest::keyClick(&dialog, Qt::Key_N, Qt::AltModifier);
    // A button's mnemonic clicks it after a short animation.
    EXPECT_TRUE(WaitFor([&dialog] { return dialog.HasPendingRow(); }, 2000)) << "Alt+N presses New";
    // The new row comes with a suggested name that differs from both existing ones, and the focus
    // moves to the name field.
    EXPECT_EQ(dialog.PendingName(), "MFP01");
    EXPECT_TRUE(dialog.NameEdit()->hasFocus());
}

// Walks through the buttons in one dialog, where each step builds on the state left by the one
// before. If Enter went to the default button, the dialog would close and the isVisible checks
// would fail.
TEST_F(DialogKeysTest, PrinterSetupEnterPressesTheFocusedButton) {
    CPrinterSetupDlg dialog;
    dialog.SetAddressBook(TwoPrinters());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    // MFP1 is selected at the start, so moving it down leaves MFP2 at index 0 and the count
    // unchanged at 2.
    EnterOn(dialog.Button(CPrinterSetupDlg::kDownButton));
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(dialog.AddressBook().GetCount(), 2);
    PrinterEntry first{};
    dialog.AddressBook().GetAt(0, first);
    EXPECT_STREQ(first.name, "MFP2");

    EnterOn(dialog.Button(CPrinterSetupDlg::kNewButton));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.HasPendingRow());

    EnterOn(dialog.Button(CPrinterSetupDlg::kDeleteButton));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.HasPendingRow()) << "Delete dropped the new row";
    EXPECT_EQ(dialog.AddressBook().GetCount(), 2);
    EXPECT_TRUE(m_presenter.shown.empty()) << m_presenter.Last();

    // Cancel after the change asks first, then closes without OK.
    EnterOn(dialog.Button(2));
    // No answer is queued, so the presenter answers OK to the question and the dialog goes on to
    // close.
    EXPECT_EQ(m_presenter.Last(), LoadText(2111));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // In a field Enter applies it and keeps the dialog; on the list it is
    // OK's.
    CPrinterSetupDlg again;
    again.SetAddressBook(TwoPrinters());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    again.AddressEdit()->setText(QStringLiteral("10.0.0.9"));
    again.AddressEdit()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(again.isVisible());
    again.List()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(again.result(), QDialog::Accepted);
    PrinterEntry edited{};
    // The address applied by the first Enter has to be in the book that OK leaves behind, at index
    // 0, where the selected printer stands.
    again.AddressBook().GetAt(0, edited);
    EXPECT_STREQ(edited.address, "10.0.0.9");
}

// Covers a button in the middle of a dialog and the Cancel button of a button box.
TEST_F(DialogKeysTest, EnterOnBrowseOrCancelPressesThatButton) {
    int browsed = 0;
    // Takes the place of the real folder dialog: it counts the call and returns false, leaving the
    // folder string as it was.
    SetFolderChooser([&browsed](std::string&, const std::string&, const std::string&, QWidget*) {
        ++browsed;
        return false;
    });
    CBackupDialog backup;
    backup.SetPrinters(TwoPrinters());
    backup.SetInitialFolder(Home());
    backup.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&backup));
    // With a password and a folder filled in, a missing entry cannot be the reason that the dialog
    // stays open.
    backup.PasswordEdit()->setText(QStringLiteral("admin"));
    EnterOn(backup.BrowseButton());
    EXPECT_EQ(browsed, 1);
    EXPECT_TRUE(backup.isVisible()) << "Enter on Browse must not start the backup";

    CConnectDlg connect;
    connect.SetAddressBook(TwoPrinters());
    connect.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&connect));
    // The Cancel button is looked up through the button box by its standard role, so the test does
    // not depend on its text.
    auto* buttons = connect.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EnterOn(buttons->button(QDialogButtonBox::Cancel));
    EXPECT_FALSE(connect.isVisible());
    EXPECT_EQ(connect.result(), QDialog::Rejected);
}

} // namespace
