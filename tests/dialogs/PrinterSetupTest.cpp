/*
 * Drives a dialog that edits an address book of printers and checks the book, the list and the
 * messages that result. A test opens the dialog on a small book, acts through clicks, keys and
 * buttons, then reads the dialog's own book and what the recording presenter was asked to show.
 * New creates a pending row that enters the book only when its fields pass; until then the list
 * has one row more than the book. Replies to questions are queued in the presenter's answers
 * before the action that asks; with none queued, the question is agreed to.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "DialogFixture.h"
#include "ui/controls/TwoColumnList.h"
#include "ui/printer/PrinterSetupDlg.h"
#include "util/MessageReport.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The dialog is held by pointer so that one test can open several, one after the other.
class PrinterSetupTest : public DialogTest {
protected:
    // Replaces the dialog of an earlier call. Waiting for the window to become active matters
    // because hasFocus() and key presses depend on it. The return type must stay void, since
    // ASSERT_TRUE leaves the function with a plain return.
    void Open(const CPrinterAddressBook& book) {
        m_dialog = std::make_unique<CPrinterSetupDlg>();
        m_dialog->SetAddressBook(book);
        m_dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    }
    CPrinterSetupDlg& Dialog() { return *m_dialog; }
    CTwoColumnList& List() { return *m_dialog->List(); }
    // Item rectangles are in viewport coordinates, and an item view takes its mouse events there,
    // so the click goes to the viewport and not to the list itself. The row must exist and be
    // scrolled into view.
    void ClickRow(int row, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        const QPoint at = List().visualItemRect(List().topLevelItem(row)).center();
        QTest::mouseClick(List().viewport(), Qt::LeftButton, keys, at);
    }
    // setText bypasses the checks made on typed keys, so a test can bring in a text that the field
    // would refuse from the keyboard. Enter then triggers the dialog's own check.
    void Type(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Reads the book and not the list, so a pending row is missing here until it has been added.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const PrinterEntry& entry : m_dialog->AddressBook().Entries())
            names.push_back(entry.name);
        return names;
    }
    std::string Address(int index) const {
        PrinterEntry entry{};
        m_dialog->AddressBook().GetAt(index, entry);
        return entry.address;
    }
    static CPrinterAddressBook TenPrinters() {
        Entries entries;
        for (int i = 1; i <= 10; ++i)
            entries.push_back({"P" + std::to_string(i), "10.0.0." + std::to_string(i)});
        return MakeBook(entries);
    }

    std::unique_ptr<CPrinterSetupDlg> m_dialog;
};

TEST_F(PrinterSetupTest, NewProposesTheFirstFreeName) {
    struct NewCase {
        Entries entries;
        std::string proposed;
    };
    // The search ignores case and fills gaps: "mfp01" and "MFP02" take the first two numbers, so
    // MFP03 is proposed although MFP04 exists.
    const std::vector<NewCase> cases = {
        {{}, "MFP01"},
        {{{"MFP01", "a"}}, "MFP02"},
        {{{"mfp01", "a"}, {"MFP02", "b"}, {"MFP04", "c"}}, "MFP03"},
    };
    for (const NewCase& c : cases) {
        Open(MakeBook(c.entries));
        Dialog().Button(CPrinterSetupDlg::kNewButton)->click();
        ASSERT_TRUE(Dialog().HasPendingRow());
        EXPECT_EQ(Dialog().PendingName(), c.proposed);
        EXPECT_EQ(Dialog().NameEdit()->text().toStdString(), c.proposed);
        EXPECT_TRUE(Dialog().AddressEdit()->text().isEmpty());
        EXPECT_TRUE(Dialog().NameEdit()->hasFocus());
        // The proposed name is selected as a whole, so the first key typed replaces it.
        EXPECT_EQ(Dialog().NameEdit()->selectedText().toStdString(), c.proposed);
        // The pending row goes to the end, so its index equals the number of printers in the book:
        // 0 for the empty one, 2 rows in gives 2.
        EXPECT_EQ(List().SelectedRows(), std::vector<int>{static_cast<int>(c.entries.size())});
        EXPECT_FALSE(Dialog().Button(CPrinterSetupDlg::kUpButton)->isEnabled());
        EXPECT_FALSE(Dialog().Button(CPrinterSetupDlg::kDownButton)->isEnabled());
        EXPECT_TRUE(m_presenter.shown.empty());
        // A second New checks the pending row first and adds nothing.
        Dialog().Button(CPrinterSetupDlg::kNewButton)->click();
        EXPECT_EQ(List().RowCount(), static_cast<int>(c.entries.size()) + 1);
        // The proposed name passes, so the check stops at the address, which is still empty.
        EXPECT_TRUE(m_presenter.SawCode(105));
        // The next turn expects no message after its first New, so this turn's refusal has to go.
        m_presenter.shown.clear();
    }
}

// The limit is checked before a row is made: the refusal leaves no pending row behind.
TEST_F(PrinterSetupTest, AnEleventhPrinterIsRefusedWith252) {
    Open(TenPrinters());
    Dialog().Button(CPrinterSetupDlg::kNewButton)->click();
    EXPECT_FALSE(Dialog().HasPendingRow());
    ASSERT_EQ(m_presenter.shown.size(), 1u);
    EXPECT_EQ(m_presenter.Last(), CRecordingPresenter::WithCode(2110, 252));
    EXPECT_EQ(m_presenter.shown.back().style, 0x40u);
}

TEST_F(PrinterSetupTest, EnterChecksAndAppliesWithoutClosing) {
    Open(MakeBook({{"MFP1", "10.0.0.1"}, {"MFP2", "10.0.0.2"}}, 0));
    // The blanks at both ends are cut before the check, and the cut text must reach the book, the
    // field and the list alike. A port after a colon is allowed in an address, while a colon in a
    // name is refused.
    Type(Dialog().AddressEdit(), QStringLiteral("  printer.local:2121  "));
    EXPECT_TRUE(Dialog().isVisible());
    EXPECT_EQ(Address(0), "printer.local:2121");
    EXPECT_EQ(Dialog().AddressEdit()->text(), QStringLiteral("printer.local:2121"));
    EXPECT_TRUE(Dialog().AddressEdit()->hasFocus());
    EXPECT_EQ(Dialog().AddressEdit()->selectedText(), QStringLiteral("printer.local:2121"));
    EXPECT_TRUE(Dialog().IsModified());
    EXPECT_EQ(List().RowText(0, 1), QStringLiteral("printer.local:2121"));

    // A new printer is added by Enter in its fields.
    Dialog().Button(CPrinterSetupDlg::kNewButton)->click();
    // The address is filled in first because Enter in either field checks both; with an empty
    // address the new row would stay pending.
    Dialog().AddressEdit()->setText(QStringLiteral("10.0.0.3"));
    Type(Dialog().NameEdit(), QStringLiteral("Third"));
    EXPECT_FALSE(Dialog().HasPendingRow());
    EXPECT_EQ(Names(), (std::vector<std::string>{"MFP1", "MFP2", "Third"}));
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{2});
    EXPECT_TRUE(m_presenter.shown.empty());
}

TEST_F(PrinterSetupTest, ANameAnotherPrinterHasIsRefusedWith251) {
    // The last argument is the index of the selected printer, so the dialog opens on "Lab".
    Open(MakeBook({{"Office", "10.0.0.1"}, {"Lab", "10.0.0.2"}}, 1));
    Type(Dialog().NameEdit(), QStringLiteral("OFFICE"));
    EXPECT_EQ(m_presenter.Last(), CRecordingPresenter::WithCode(2102, 251));
    // A clash puts the old name back into the field, and neither the book nor the modified flag
    // changes.
    EXPECT_EQ(Dialog().NameEdit()->text(), QStringLiteral("Lab"));
    EXPECT_TRUE(Dialog().NameEdit()->hasFocus());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Office", "Lab"}));
    EXPECT_FALSE(Dialog().IsModified());
    // Its own name in another case is no clash (and no change either).
    Type(Dialog().NameEdit(), QStringLiteral("LAB"));
    // Still the one message from the clash above: a printer is not compared with itself.
    EXPECT_EQ(m_presenter.shown.size(), 1u);
}

TEST_F(PrinterSetupTest, InvalidFieldsShowTheirCodeAndFocusTheField) {
    struct FieldCase {
        std::string name;
        std::string address;
        uint32_t code;
        bool addressFocused;
    };
    // One field is wrong in each case, so the code and the focus point to that field alone. Codes
    // 101, 103 and 104 belong to the name, and 105 to 107 to the address: empty, too long at 33
    // letters, or holding a character outside ASCII.
    const std::vector<FieldCase> cases = {
        {"", "10.0.0.1", 101, false},
        {"MFP:1", "10.0.0.1", 103, false},
        {"two words", "10.0.0.1", 104, false},
        {"MFP1", "", 105, true},
        {"MFP1", std::string(33, 'a'), 106, true},
        {"MFP1", "caf\xc3\xa9", 107, true},
    };
    for (const FieldCase& c : cases) {
        m_presenter.shown.clear();
        Open(MakeBook({{"MFP1", "10.0.0.1"}}));
        Dialog().NameEdit()->setText(QString::fromStdString(c.name));
        // Enter is always pressed in the address field. For a bad name the focus must therefore
        // really move to the other field.
        Type(Dialog().AddressEdit(), QString::fromStdString(c.address));
        ASSERT_EQ(m_presenter.shown.size(), 1u) << c.code;
        EXPECT_TRUE(m_presenter.SawCode(c.code)) << m_presenter.Last();
        EXPECT_EQ(m_presenter.shown.back().style, 0x40u);
        EXPECT_EQ(Dialog().AddressEdit()->hasFocus(), c.addressFocused) << c.code;
        EXPECT_EQ(Dialog().NameEdit()->hasFocus(), !c.addressFocused) << c.code;
        EXPECT_EQ(Address(0), "10.0.0.1");
    }
}

// The name's rules stand beside the field, which refuses at once what a
// name may not hold; the list follows the typing; a second New while the
// new row is unfinished says what it lacks, and once it is complete adds
// it and starts the next.
TEST_F(PrinterSetupTest, TheNameFieldRefusesAtOnceAndTheListFollowsTheTyping) {
    Open(MakeBook({{"Office", "10.0.0.1"}}, 0));
    // Found by its object name, so renaming the label in the dialog breaks this test.
    const auto* rules = Dialog().findChild<QLabel*>(QStringLiteral("NameRules"));
    ASSERT_NE(rules, nullptr);
    EXPECT_TRUE(rules->isVisible());
    EXPECT_EQ(rules->text().toStdString(), FormatText(2112, 16));

    Dialog().Button(CPrinterSetupDlg::kNewButton)->click();
    ASSERT_TRUE(Dialog().HasPendingRow());
    QLineEdit* name = Dialog().NameEdit();
    // Clears the proposed name, which would otherwise take up part of the 16 characters.
    name->clear();
    // Sent key by key, since the refusal under test applies to typing. Without blanks, colon and
    // comma the text runs "Frontdesk2ndfloor", and the 16th character is the second "o" of "floo";
    // the rest is dropped without a message.
    QTest::keyClicks(name, QStringLiteral("Front desk: 2nd floor, east wing"));
    EXPECT_EQ(name->text(), QStringLiteral("Frontdesk2ndfloo"))
        << "no blanks, colons or commas; 16 at most";
    EXPECT_TRUE(m_presenter.shown.empty()) << m_presenter.Last();
    EXPECT_EQ(List().RowText(1, 0), name->text()) << "the list follows the typing";
    QTest::keyClicks(Dialog().AddressEdit(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(List().RowText(1, 1), QStringLiteral("10.0.0.5"));

    // Complete: a second New adds it and starts another row.
    Dialog().Button(CPrinterSetupDlg::kNewButton)->click();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Office", "Frontdesk2ndfloo"}));
    ASSERT_TRUE(Dialog().HasPendingRow());
    EXPECT_TRUE(m_presenter.shown.empty()) << m_presenter.Last();
    // Unfinished (no address): a third New says so and stays on the row.
    Dialog().Button(CPrinterSetupDlg::kNewButton)->click();
    ASSERT_EQ(m_presenter.shown.size(), 1u);
    EXPECT_TRUE(m_presenter.SawCode(105)) << m_presenter.Last();
    EXPECT_TRUE(Dialog().AddressEdit()->hasFocus());
    // Row 2 is the second new printer; the first took row 1 and is in the book by now, so Names()
    // holds two while the list shows three.
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(Names().size(), 2u);
}

TEST_F(PrinterSetupTest, DeletingTwoAsksOnceAndRemovesBoth) {
    Open(MakeBook({{"MFP1", "a"}, {"MFP2", "b"}, {"MFP3", "c"}}, 0));
    // Control adds the row to the selection instead of replacing it, giving rows 0 and 2 with a
    // gap between them.
    ClickRow(2, Qt::ControlModifier);
    ASSERT_EQ(List().SelectedRows(), (std::vector<int>{0, 2}));
    // The fields show one printer, so they are disabled while two are selected, and New with them;
    // Delete is the action that handles several.
    EXPECT_FALSE(Dialog().NameEdit()->isEnabled());
    EXPECT_FALSE(Dialog().Button(CPrinterSetupDlg::kNewButton)->isEnabled());
    EXPECT_TRUE(Dialog().Button(CPrinterSetupDlg::kDeleteButton)->isEnabled());
    Dialog().Button(CPrinterSetupDlg::kDeleteButton)->click();
    ASSERT_EQ(m_presenter.shown.size(), 1u);
    EXPECT_EQ(m_presenter.Last(), LoadText(2109));
    EXPECT_EQ(m_presenter.shown.back().style, 0x21u);
    // Removing row 0 shifts the others down. Both chosen printers must go even so, and the one
    // left between them becomes row 0 and is selected.
    EXPECT_EQ(Names(), std::vector<std::string>{"MFP2"});
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Dialog().NameEdit()->text(), QStringLiteral("MFP2"));
    EXPECT_TRUE(Dialog().IsModified());
}

TEST_F(PrinterSetupTest, DeletingOneNamesItAndCancelKeepsIt) {
    // The name holds placeholder marks itself. It must be put into the question literally, with
    // its own %1 and %s left as they are.
    const std::string odd = "Odd%1%s";
    Open(MakeBook({{"MFP1", "a"}, {odd, "b"}}, 1));
    // Answers the first question only. The Delete key further down asks again, finds no queued
    // answer and goes through.
    m_presenter.answers = {kButtonCancel};
    Dialog().Button(CPrinterSetupDlg::kDeleteButton)->click();
    std::string expected = LoadText(2108);
    // Replaces just the first %1, the one from the text resource, so the %1 within the name stays.
    expected.replace(expected.find("%1"), 2, odd);
    EXPECT_EQ(m_presenter.Last(), expected);
    EXPECT_EQ(Names().size(), 2u);
    EXPECT_FALSE(Dialog().IsModified());

    // The Delete key on the list does the same; the last row's successor is
    // the new last row.
    List().setFocus();
    QTest::keyClick(&List(), Qt::Key_Delete);
    EXPECT_EQ(Names(), std::vector<std::string>{"MFP1"});
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{0});
}

TEST_F(PrinterSetupTest, NamesThatDifferInCaseAreDeletedByPosition) {
    // The dialog refuses a name that differs only in case, so such a pair is brought in by a file.
    // The last connected index counts from 0, and 1 selects "ABC". A search by name without regard
    // to case would hit "abc" first and delete the wrong printer.
    const std::string path = Home() + "book.ini";
    WriteTextFile(path, "[MFP]\nMFP.Count=2\nMFP.Last.Connected=1\nMFP0.Name=abc\n"
                        "MFP0.IP=10.0.0.1\nMFP1.Name=ABC\nMFP1.IP=10.0.0.2\n");
    CPrinterAddressBook book;
    ASSERT_TRUE(book.Load(path));
    ASSERT_EQ(book.GetCount(), 2);
    Open(book);
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{1});
    Dialog().Button(CPrinterSetupDlg::kDeleteButton)->click();
    EXPECT_EQ(Names(), std::vector<std::string>{"abc"});
}

// The pending row was never in the book, so dropping it loses nothing stored: no question comes
// and the book does not count as modified.
TEST_F(PrinterSetupTest, DeletingThePendingRowAsksNothing) {
    Open(MakeBook({{"MFP1", "a"}}));
    Dialog().Button(CPrinterSetupDlg::kNewButton)->click();
    ASSERT_TRUE(Dialog().HasPendingRow());
    Dialog().Button(CPrinterSetupDlg::kDeleteButton)->click();
    EXPECT_FALSE(Dialog().HasPendingRow());
    EXPECT_TRUE(m_presenter.shown.empty());
    EXPECT_EQ(List().RowCount(), 1);
    EXPECT_FALSE(Dialog().IsModified());
}

TEST_F(PrinterSetupTest, CancelAfterAChangeAsksFirst) {
    Open(MakeBook({{"MFP1", "a"}, {"MFP2", "b"}}, 0));
    // Nothing has been changed yet, so the dialog closes without a question.
    Dialog().reject();
    EXPECT_TRUE(m_presenter.shown.empty());
    EXPECT_FALSE(Dialog().isVisible());

    Open(MakeBook({{"MFP1", "a"}, {"MFP2", "b"}}, 0));
    // Moving a printer is enough to count as a change.
    Dialog().Button(CPrinterSetupDlg::kDownButton)->click();
    m_presenter.answers = {kButtonCancel};
    Dialog().reject();
    EXPECT_EQ(m_presenter.Last(), LoadText(2111));
    EXPECT_EQ(m_presenter.shown.back().style, 0x21u);
    EXPECT_TRUE(Dialog().isVisible());
    // Escape takes the same path as reject(). The queued Cancel is used up, so this second
    // question is agreed to and the dialog closes.
    QTest::keyClick(&Dialog(), Qt::Key_Escape);
    EXPECT_EQ(m_presenter.shown.size(), 2u);
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Dialog().result(), QDialog::Rejected);
}

TEST_F(PrinterSetupTest, OneRowAlwaysStaysSelected) {
    Open(MakeBook({{"MFP1", "a"}, {"MFP2", "b"}}, 1));
    // A Control click on the only selected row would normally clear the selection; the dialog must
    // keep it, as the fields need a printer to show.
    ClickRow(1, Qt::ControlModifier);
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(Dialog().NameEdit()->text(), QStringLiteral("MFP2"));
    EXPECT_TRUE(Dialog().NameEdit()->isEnabled());
}

TEST_F(PrinterSetupTest, TheSelectionStaysUntilTheFieldsPassAndKeepsWhatWasTyped) {
    Open(MakeBook({{"MFP1", "10.0.0.1"}, {"MFP2", "10.0.0.2"}}, 0));
    // An empty address fails the check that runs before the selection may leave the row.
    Dialog().AddressEdit()->setText(QString());
    ClickRow(1);
    EXPECT_TRUE(m_presenter.SawCode(105));
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{0});
    // The keyboard is held back just like the mouse: a second message comes and row 0 stays
    // selected.
    QTest::keyClick(&List(), Qt::Key_Down);
    EXPECT_EQ(m_presenter.shown.size(), 2u);
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{0});

    Dialog().AddressEdit()->setText(QStringLiteral("10.0.0.9"));
    // Now the check passes, so the typed address is stored for row 0 before the fields are filled
    // from row 1.
    ClickRow(1);
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(Address(0), "10.0.0.9");
    EXPECT_EQ(Dialog().AddressEdit()->text(), QStringLiteral("10.0.0.2"));
}

TEST_F(PrinterSetupTest, UpAndDownMoveThePrinterAndFollowIt) {
    Open(MakeBook({{"A", "1"}, {"B", "2"}, {"C", "3"}}, 0));
    EXPECT_FALSE(Dialog().Button(CPrinterSetupDlg::kUpButton)->isEnabled());
    EXPECT_TRUE(Dialog().Button(CPrinterSetupDlg::kDownButton)->isEnabled());
    Dialog().Button(CPrinterSetupDlg::kDownButton)->click();
    // Two steps take A from row 0 to row 2, with the selection following, so the second click
    // moves A again and not the printer it passed.
    Dialog().Button(CPrinterSetupDlg::kDownButton)->click();
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{2});
    EXPECT_FALSE(Dialog().Button(CPrinterSetupDlg::kDownButton)->isEnabled());
    // What was typed goes with the printer.
    Dialog().AddressEdit()->setText(QStringLiteral("9"));
    Dialog().Button(CPrinterSetupDlg::kUpButton)->click();
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(Address(1), "9");
    // The selected (last connected) printer stays the same printer.
    EXPECT_EQ(Dialog().AddressBook().GetSelected(), 1);
}

TEST_F(PrinterSetupTest, OkAppliesTheSelectedRowOrStaysOpen) {
    Open(MakeBook({{"MFP1", "10.0.0.1"}}, 0));
    // A blank is refused in a name but allowed in an address. That is why the first accept()
    // reports 104 for the name, and why the second, with only the name mended, closes the dialog
    // and stores "bad address".
    Dialog().AddressEdit()->setText(QStringLiteral("bad address"));
    Dialog().NameEdit()->setText(QStringLiteral("bad name"));
    Dialog().accept();
    EXPECT_TRUE(m_presenter.SawCode(104));
    EXPECT_TRUE(Dialog().isVisible());
    Dialog().NameEdit()->setText(QStringLiteral("Renamed"));
    Dialog().accept();
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Dialog().result(), QDialog::Accepted);
    EXPECT_EQ(Names(), std::vector<std::string>{"Renamed"});
    EXPECT_EQ(Address(0), "bad address");
}

} // namespace
