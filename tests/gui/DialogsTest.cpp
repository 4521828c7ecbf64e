// The general dialogs: progress texts, the owner handling, the options
// dialog's checks and its size controls, the about box and the PDF size
// dialog.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#include "GuiFixture.h"
#include "cache/LocalCache.h"
#include "ui/controls/ClampSpinBox.h"
#include "ui/controls/ControlAnchor.h"
#include "ui/controls/FolderChooser.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/JobProgressDlg.h"
#include "ui/dialogs/MessageBoxPresenter.h"
#include "ui/dialogs/NotifyGate.h"
#include "ui/dialogs/OptionsDlg.h"
#include "ui/dialogs/PdfSizeDlg.h"
#include "ui/dialogs/ProgressDlg.h"
#include "ui/dialogs/WaitMessageDlg.h"
#include "ui/resource/ResourceQt.h"
#include "util/FileSystem.h"

namespace {

// Every path is on a fixed disk unless it starts with the network prefix.
class CFakeDrives : public IDriveTypeSource {
public:
    // The prefix test is plain text: with network set to "/mnt", "/mnt/share" is remote, and so is
    // "/mnt2". The emptiness check must come first, because an empty prefix matches at position 0
    // of each path and would turn all disks remote.
    int DriveTypeOf(const std::string& path) override {
        return !network.empty() && path.rfind(network, 0) == 0 ? kDriveRemote : kDriveFixed;
    }
    // Empty until a test sets it, which means no path is remote.
    std::string network;
};

// Puts the fake drive source in place of the real one for each test and offers a shown owner
// window, so that the dialogs can be checked for disabling and restoring it.
class DialogsTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        // A fatal failure here keeps the test body from running, so the dialogs are not built
        // without their texts.
        ASSERT_TRUE(m_resources.Loaded());
        SetDriveTypeSource(&m_drives);
        m_owner.show();
    }
    void TearDown() override {
        // The drive source is a member of this fixture and dies with it, so the global pointer is
        // withdrawn first.
        SetDriveTypeSource(nullptr);
        // A chooser set by a test captures that test's local variables by reference, so it must
        // not outlive the test.
        SetFolderChooser(nullptr);
        GuiFixture::TearDown();
    }

    CActiveResources m_resources;
    CFakeDrives m_drives;
    QMainWindow m_owner;
};

} // namespace

// The percentage is (n - low) * 100 / (high - low), cut down and held within 0 to 100: 60 in
// 50..150 gives 10, and 199 of 200 gives 99, so 100% appears only at the end. An empty range
// (7..7) or a reversed one (9..2) gives 0 instead of a division by zero or a negative value.
TEST(ProgressPercent, RangesTotalsAndClamping) {
    struct {
        int n, low, high, percent;
    } const cases[] = {
        {150, 0, 200, 75}, {200, 0, 200, 100}, {0, 0, 200, 0},     {5, 0, 0, 0},
        {5, 7, 7, 0},      {5, 9, 2, 0},       {300, 0, 200, 100}, {-10, 0, 200, 0},
        {199, 0, 200, 99}, {60, 50, 150, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CProgressDlg::Percent(c.n, c.low, c.high), c.percent)
            << c.n << " of " << c.low << ".." << c.high;
    EXPECT_EQ(CJobProgressDlg::Percent(1, 3), 33);
    EXPECT_EQ(CJobProgressDlg::Percent(5, 0), 0);
    EXPECT_EQ(CJobProgressDlg::Percent(9, 4), 100);
    // Both numbers exceed a signed 32-bit integer, so this fails if the job's percentage is worked
    // out in less than 64 bits.
    EXPECT_EQ(CJobProgressDlg::Percent(3000000000LL, 4000000000LL), 75);
}

TEST_F(DialogsTest, ProgressWindowShowsItsPercentageAndHoldsItsOwner) {
    {
        // The inner scope matters: the dialog's destructor is what enables the owner again, which
        // is checked right after the closing brace.
        CProgressDlg dialog;
        // With true the window is visible straight after Create; the second dialog below passes
        // false and calls Show itself.
        ASSERT_TRUE(dialog.Create(&m_owner, true));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(m_owner.isEnabled());
        dialog.SetRange(0, 200);
        dialog.SetText("Receiving scan.pdf");
        dialog.SetPos(150);
        EXPECT_EQ(dialog.PercentText(), QStringLiteral("75%"));
        EXPECT_EQ(dialog.BarValue(), 75);
        dialog.SetPos(200);
        EXPECT_EQ(dialog.PercentText(), QStringLiteral("100%"));
        // An empty range must bring the text back from 100% to 0%, while the message set earlier
        // stays.
        dialog.SetRange(0, 0);
        dialog.SetPos(3);
        EXPECT_EQ(dialog.PercentText(), QStringLiteral("0%"));
        EXPECT_EQ(dialog.MessageText(), QStringLiteral("Receiving scan.pdf"));

        // Cancel only sets the flag, which reading clears.
        EXPECT_FALSE(dialog.IsCancelled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.IsCancelled());
        EXPECT_FALSE(dialog.IsCancelled());
    }
    EXPECT_TRUE(m_owner.isEnabled());

    // An owner that was disabled before stays disabled afterwards.
    m_owner.setEnabled(false);
    {
        CProgressDlg dialog;
        ASSERT_TRUE(dialog.Create(&m_owner, false));
        // The dialog records that it did not disable the owner itself, and so has nothing to undo
        // when it is destroyed.
        EXPECT_FALSE(dialog.OwnerDisabled());
        dialog.Show();
    }
    EXPECT_FALSE(m_owner.isEnabled());
    m_owner.setEnabled(true);
}

TEST_F(DialogsTest, JobProgressCountsFilesAndAsksBeforeCancelling) {
    CJobProgressDlg dialog;
    // A refused mode must leave the owner enabled, and the same object can still be created with a
    // valid mode afterwards.
    EXPECT_FALSE(dialog.Create(3, &m_owner)) << "only modes 0 to 2";
    EXPECT_TRUE(m_owner.isEnabled());
    ASSERT_TRUE(dialog.Create(0, &m_owner));
    EXPECT_FALSE(m_owner.isEnabled());
    // The calls ending in 2 drive the file count and those ending in 1 the current file. Three of
    // seven is 42.86 percent, cut down to 42.
    dialog.SetTotal2(7);
    dialog.SetPos2(3);
    EXPECT_EQ(dialog.CountText(), QStringLiteral("3/7"));
    EXPECT_EQ(dialog.FilesBarValue(), 42);
    dialog.SetTotal1(0);
    dialog.SetPos1(500);
    EXPECT_EQ(dialog.PercentText(), QStringLiteral("0%")) << "a file of 0 bytes";
    dialog.SetTotal1(200);
    dialog.SetPos1(150);
    EXPECT_EQ(dialog.PercentText(), QStringLiteral("75%"));
    // Marks the file as complete whatever position was last reported: here it goes from 150 of 200
    // straight to 100%.
    dialog.SetDone1();
    EXPECT_EQ(dialog.PercentText(), QStringLiteral("100%"));
    EXPECT_EQ(dialog.FileBarValue(), 100);

    bool handed = false;
    dialog.SetCancelHandler([&] { handed = true; });
    // The presenter stands in for the message box and returns this answer at once, so the question
    // cannot block the test.
    m_presenter.answer = kButtonNo;
    QTest::keyClick(&dialog, Qt::Key_Escape);
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_EQ(m_presenter.texts[0], LoadText(2354));
    // 0x124 is Yes and No (0x4) with the question icon (0x20) and the second button as default
    // (0x100), so a hasty Enter does not cancel the job.
    EXPECT_EQ(m_presenter.styles[0], 0x124u);
    EXPECT_EQ(dialog.GetCancelAnswer(), 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(handed);

    m_presenter.answer = kButtonYes;
    // Closing the window takes the same path as Escape. With Yes the answer becomes 1 and the
    // handler runs, but the dialog does not hide itself.
    dialog.close();
    EXPECT_EQ(dialog.GetCancelAnswer(), 1);
    EXPECT_TRUE(dialog.isVisible()) << "the job's end closes the window";
    EXPECT_TRUE(handed);
}

// The searchable-PDF job counts pages and documents, and its Cancel goes to
// the job at once: recognition thrown away can be started again.
TEST_F(DialogsTest, SearchableJobProgressCancelsWithoutAsking) {
    CJobProgressDlg dialog;
    ASSERT_TRUE(dialog.Create(2, &m_owner));
    EXPECT_FALSE(m_owner.isEnabled());
    QStringList labels;
    // The dialog has no accessor for its captions, so the labels are gathered from its children
    // and searched for the two resource texts.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels.append(label->text());
    EXPECT_TRUE(labels.contains(CResourceQt::Text(2262))) << labels.join("|").toStdString();
    EXPECT_TRUE(labels.contains(CResourceQt::Text(2263))) << labels.join("|").toStdString();
    bool handed = false;
    dialog.SetCancelHandler([&] { handed = true; });
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(m_presenter.texts.empty()) << "no question";
    EXPECT_EQ(dialog.GetCancelAnswer(), 1);
    EXPECT_TRUE(handed);
    EXPECT_TRUE(dialog.isVisible()) << "the job's end closes the window";
}

TEST_F(DialogsTest, WaitMessageIgnoresEscAndClose) {
    {
        CWaitMessageDlg dialog;
        ASSERT_TRUE(dialog.Create(&m_owner));
        dialog.SetText("Preparing");
        EXPECT_EQ(dialog.Text(), QStringLiteral("Preparing"));
        // A null pointer clears the text. Qt treats a null and an empty QString as equal, so the
        // comparison accepts either.
        dialog.SetText(nullptr);
        EXPECT_EQ(dialog.Text(), QString());
        // Neither Escape nor close() may hide the window, since the owner is still disabled; only
        // destroying the dialog ends the wait.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(m_owner.isEnabled());
    }
    EXPECT_TRUE(m_owner.isEnabled());
}

TEST_F(DialogsTest, OptionsRefusesBadFoldersWithTheirCodes) {
    const std::string good = m_root / "good";
    std::filesystem::create_directories(good);
    // A plain file cannot have a folder below it, which makes the creation of "plainfile/sub" fail
    // even after a Yes.
    WriteTextFile(m_root / "plainfile", "x");
    const std::string blocked = m_root / "blocked";
    std::filesystem::create_directories(blocked);
    // A file already holds the name of the cache's subfolder, so the folder itself is accepted but
    // its ARKLETO folder cannot be made.
    WriteTextFile(blocked + "/ARKLETO", "not a folder");
    m_drives.network = m_root / "net";
    // The messages count includes the question whether to create a missing folder. "Cannot be
    // created" therefore expects two, the question answered Yes and then the report (202), while
    // "creation refused" expects the question alone and no code. The first folder is a slash and
    // 127 letters, 128 characters in total.
    struct {
        const char* what;
        std::string folder;
        int answer;
        const char* code; // "" for no report
        std::size_t messages;
    } const cases[] = {
        {"name of 128 characters", "/" + std::string(127, 'a'), kButtonOk, "(201)", 1},
        {"network drive", m_root / "net/share", kButtonOk, "(204)", 1},
        {"relative path", "cache", kButtonOk, "(204)", 1},
        {"cannot be created", m_root / "plainfile/sub", kButtonYes, "(202)", 2},
        {"creation refused", m_root / "new/one", kButtonNo, "", 1},
        {"cache folder cannot be made", blocked, kButtonOk, "(203)", 1},
    };
    for (const auto& c : cases) {
        // A new cache object for each case keeps one case's outcome from affecting the next.
        CLocalCache copy;
        ASSERT_EQ(copy.SetFolder(good), 1);
        COptionsDlg dialog(copy);
        dialog.FolderEdit()->setText(QString::fromStdString(c.folder));
        m_presenter.Clear();
        m_presenter.answer = c.answer;
        EXPECT_FALSE(dialog.TryAccept()) << c.what;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.what;
        // This must be fatal, because back() below would be undefined on an empty list.
        ASSERT_EQ(m_presenter.texts.size(), c.messages) << c.what;
        if (*c.code != '\0') {
            EXPECT_NE(m_presenter.texts.back().find(c.code), std::string::npos)
                << c.what << ": " << m_presenter.texts.back();
        }
    }
    EXPECT_FALSE(IsFolder(m_root / "new")) << "refusing creates nothing";
}

TEST_F(DialogsTest, OptionsAcceptsAFolderAndTellsWhetherTheOldCacheGoes) {
    const std::string first = m_root / "first";
    const std::string second = m_root / "second";
    std::filesystem::create_directories(first);
    // The old cache is emptied when the folder changes or caching is switched off. A trailing
    // slash alone is no change: first + "/" still names the same folder, so its cache stays.
    struct {
        const char* what;
        std::string folder;
        bool cacheOn;
        bool emptyOld;
    } const cases[] = {
        {"same folder, trailing slash", first + "/", true, false},
        {"same folder, cache off", first, false, true},
        {"new folder, created after asking", second, true, true},
    };
    // Only the third case needs this, to agree to the creation of the missing folder.
    m_presenter.answer = kButtonYes;
    for (const auto& c : cases) {
        CLocalCache copy;
        ASSERT_EQ(copy.SetFolder(first), 1);
        COptionsDlg dialog(copy);
        dialog.FolderEdit()->setText(QString::fromStdString(c.folder));
        dialog.CacheOnCheck()->setChecked(c.cacheOn);
        EXPECT_TRUE(dialog.TryAccept()) << c.what;
        EXPECT_EQ(dialog.EmptyOldCache(), c.emptyOld) << c.what;
        // The dialog writes its choice into the object it was given: 2 with the cache on, 0 with
        // it off.
        EXPECT_EQ(copy.GetMode(), c.cacheOn ? 2 : 0) << c.what;
        // The subfolder must exist even with the cache off. The doubled slash in the first case is
        // harmless in a POSIX path.
        EXPECT_TRUE(IsFolder(c.folder + "/ARKLETO")) << c.what;
    }
}

TEST_F(DialogsTest, OptionsKeepsItsControlsInStep) {
    CLocalCache copy;
    ASSERT_EQ(copy.SetFolder(m_root.Path()), 1);
    COptionsDlg dialog(copy);
    dialog.show();
    dialog.activateWindow();
    // Focus changes reach the fields only in an active window, and the clamping below depends on a
    // field losing focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(dialog.RangeLow(), 100);
    // The upper limit follows the disk, so the test reads it instead of fixing a number. It must
    // be at least 200, or the slider step below would itself be clamped.
    ASSERT_GE(dialog.RangeHigh(), 200) << "the test's disk is big enough";
    const int high = dialog.RangeHigh();

    dialog.SizeSlider()->setValue(200);
    EXPECT_EQ(dialog.SizeSpin()->value(), 200);
    dialog.SizeSpin()->setValue(high);
    EXPECT_EQ(dialog.SizeSlider()->value(), high);

    // Typed numbers outside the range are clamped when the field is left.
    for (const auto& [typed, expected] : {std::pair{"99999", high}, std::pair{"5", 100}}) {
        dialog.SizeSpin()->setFocus();
        // The typed digits must replace the old number, not be added to it.
        dialog.SizeSpin()->selectAll();
        QTest::keyClicks(dialog.SizeSpin(), typed);
        dialog.FolderEdit()->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(dialog.SizeSpin()->value(), expected) << typed;
        EXPECT_EQ(dialog.SizeSlider()->value(), expected) << typed;
    }

    // The keep check box depends on the cache check box.
    dialog.CacheOnCheck()->setChecked(true);
    // The cache box is checked first because the keep box can be used only while it is on.
    // Unchecking the cache must then both clear and disable the keep box.
    dialog.KeepCacheCheck()->setChecked(true);
    dialog.CacheOnCheck()->setChecked(false);
    EXPECT_FALSE(dialog.KeepCacheCheck()->isChecked());
    EXPECT_FALSE(dialog.KeepCacheCheck()->isEnabled());
    dialog.CacheOnCheck()->setChecked(true);
    EXPECT_TRUE(dialog.KeepCacheCheck()->isEnabled());

    // OK needs a folder; blanks do not count.
    dialog.FolderEdit()->setText(QStringLiteral("   "));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.FolderEdit()->setText(QString::fromStdString(m_root.Path()));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
}

TEST_F(DialogsTest, OptionsBrowseAndDefaults) {
    CLocalCache copy;
    ASSERT_EQ(copy.SetFolder(m_root.Path()), 1);
    // Starting with the cache off gives the Defaults button a visible change to make.
    ASSERT_EQ(copy.SetMode(0), 1);
    COptionsDlg dialog(copy);
    std::string startedAt;
    // Replaces the real folder dialog: it records the start folder, checks the title and returns a
    // fixed choice, so the click below runs to its end without a person.
    SetFolderChooser(
        [&](std::string& result, const std::string& start, const std::string& title, QWidget*) {
            startedAt = start;
            EXPECT_EQ(title, LoadText(5021));
            result = "/chosen";
            return true;
        });
    // Makes "/mnt/share" a network folder, so browsing has to start in the home folder instead of
    // the one in the field.
    m_drives.network = "/mnt";
    dialog.FolderEdit()->setText(QStringLiteral("/mnt/share"));
    dialog.findChild<QPushButton*>(CResourceQt::ControlName(COptionsDlg::kBrowse))->click();
    EXPECT_EQ(startedAt, std::string(std::getenv("HOME"))) << "a network folder is no start";
    EXPECT_EQ(dialog.FolderEdit()->text(), QStringLiteral("/chosen"));

    EXPECT_FALSE(dialog.CacheOnCheck()->isChecked());
    dialog.findChild<QPushButton*>(CResourceQt::ControlName(COptionsDlg::kDefaults))->click();
    EXPECT_TRUE(dialog.CacheOnCheck()->isChecked());
    EXPECT_TRUE(dialog.KeepCacheCheck()->isChecked());
    EXPECT_EQ(dialog.SizeSpin()->value(), 300);
    EXPECT_EQ(dialog.FolderEdit()->text().toStdString(), CLocalCache::DefaultFolder());
}

TEST_F(DialogsTest, AboutBoxShowsBothVersionsAndTakesThePicturesWidth) {
    CAboutDlg dialog("1, 0, 0, 0", "2, 3, 0, 0");
    EXPECT_EQ(dialog.ProgramVersionText(), QStringLiteral("Application Version 1, 0, 0, 0"));
    EXPECT_EQ(dialog.LibraryVersionText(), QStringLiteral("Resource Module Version 2, 3, 0, 0"));
    ASSERT_TRUE(dialog.HasPicture());
    // The width comes from the picture, the height from the design, so a wider bitmap would widen
    // the box only.
    EXPECT_EQ(dialog.width(), 320) << "bitmap 161 is 320 wide";
    EXPECT_EQ(dialog.height(), CAboutDlg::kDesignedHeight);
    auto* ok = dialog.findChild<QPushButton*>(CResourceQt::ControlName(1));
    ASSERT_NE(ok, nullptr);
    // Half of the 320 wide dialog is 160, so the button must be moved when the width is fitted to
    // the picture.
    EXPECT_EQ(ok->x() + ok->width() / 2, 160) << "OK is centred";
}

TEST_F(DialogsTest, PdfSizeDialogMapsTheCheckBox) {
    // A positive setting shows as checked; 0 and -1 show as unchecked. The result depends on the
    // check box alone: checked gives 1048576 and unchecked -1, so a setting of 5 left checked
    // comes back as 1048576.
    struct {
        int setting;
        bool checked;
        bool check;
        int result;
    } const cases[] = {
        {-1, false, true, 1048576},
        {0, false, false, -1},
        {1048576, true, false, -1},
        {5, true, true, 1048576},
    };
    for (const auto& c : cases) {
        CPdfSizeDlg dialog(c.setting);
        EXPECT_EQ(dialog.LimitCheck()->isChecked(), c.checked) << c.setting;
        dialog.LimitCheck()->setChecked(c.check);
        EXPECT_EQ(dialog.Result(), c.result) << c.setting;
    }
}

TEST_F(DialogsTest, ControlAnchorMovesAndGrowsFromTheCapturedPlace) {
    QWidget parent;
    QWidget control(&parent);
    control.setGeometry(10, 20, 100, 30);
    CControlAnchor anchor;
    anchor.GrowBy(5, 5); // nothing captured
    EXPECT_EQ(control.geometry(), QRect(10, 20, 100, 30));
    anchor.Capture(&control);
    anchor.GrowBy(50, 10);
    // The size stays 100 + 50 by 30 + 10. Adding to the current size would give 200 by 50 and make
    // the control drift with each resize.
    anchor.GrowBy(50, 10); // from the captured size, not cumulative
    EXPECT_EQ(control.size(), QSize(150, 40));
    // Also counted from the captured place: 10 - 5 and 20 + 7.
    anchor.MoveBy(-5, 7);
    EXPECT_EQ(control.pos(), QPoint(5, 27));
    EXPECT_FALSE(control.hasFocus());

    QWidget empty(&parent);
    // A control captured with no position and no size counts as not captured, so moving it does
    // nothing.
    empty.setGeometry(0, 0, 0, 0);
    CControlAnchor zero;
    zero.Capture(&empty);
    zero.MoveBy(9, 9);
    EXPECT_EQ(empty.pos(), QPoint(0, 0));
}

TEST(MessageBoxes, StylesChooseButtonsIconAndDefault) {
    // The lowest digit picks the buttons (0 OK, 1 OK and Cancel, 4 Yes and No), the next the icon,
    // and 0x100 makes the second button the default. That is the only difference between 0x24,
    // which defaults to Yes, and 0x124, which defaults to No.
    struct {
        uint32_t style;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
    } const cases[] = {
        {0x10, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok},
        {0x30, QMessageBox::Ok, QMessageBox::Warning, QMessageBox::Ok},
        {0x40, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok},
        {0x21, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question, QMessageBox::Ok},
        {0x24, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::Yes},
        {0x124, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::No},
    };
    for (const auto& c : cases) {
        // The box is built but not run, so its properties can be read without a modal loop.
        auto box = CMessageBoxPresenter::BuildBox("Ark Toolkit", "Text (005)", c.style, nullptr);
        EXPECT_EQ(box->standardButtons(), c.buttons) << std::hex << c.style;
        EXPECT_EQ(box->icon(), c.icon) << std::hex << c.style;
        // Qt returns the default button as a widget, so it is mapped back to its standard role
        // before comparing.
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton) << c.style;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Ark Toolkit"));
    }
    // Translates Qt's button values into the program's own results, the same constants the tests
    // above give the presenter as answers.
    EXPECT_EQ(CMessageBoxPresenter::ButtonResult(QMessageBox::Yes), kButtonYes);
    EXPECT_EQ(CMessageBoxPresenter::ButtonResult(QMessageBox::No), kButtonNo);
    EXPECT_EQ(CMessageBoxPresenter::ButtonResult(QMessageBox::Cancel), kButtonCancel);
}
