// The commands of the running program: the actions follow the state from
// one update, and the handlers send what the command table says.
#include <cstring>

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "GuiFixture.h"
#include "WhenShown.h"
#include "app/CommandIds.h"
#include "app/gui/ArkletoApp.h"
#include "backup/gui/BackupDialog.h"
#include "backup/gui/RestoreDialog.h"
#include "ui/frame/FrameDocument.h"
#include "ui/frame/MainFrame.h"
#include "ui/printer/ConnectDlg.h"
#include "ui/printer/PrinterSetupDlg.h"
#include "util/CommandSink.h"

namespace {

// Stands in for the real document so the tests can read back what the command handlers sent. Each
// event is kept in arrival order as its code and first argument.
class CEventLog : public IFrameDocument {
public:
    // The last argument is left unnamed and is not recorded, so no test here can check it. Every
    // event is answered with 1.
    int OnEvent(int event, int a, int) override {
        events.emplace_back(event, a);
        return 1;
    }
    std::string Title() const override { return {}; }
    // The one flag selected decides the name, the type and the return value together, so they
    // cannot disagree: a PDF named scan.pdf, or an empty name, kOther and false.
    bool SelectedNameAndType(std::string& name, FileType& type) const override {
        name = selected ? "scan.pdf" : "";
        type = selected ? FileType::kPdf : FileType::kOther;
        return selected;
    }
    QWidget* CreateView(QWidget* parent) override { return new QWidget(parent); }
    void Close() override {}

    bool selected = false;
    std::vector<std::pair<int, int>> events;
};

class CommandsTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        m_app = std::make_unique<CArkletoApp>();
        m_app->SetQuitOnClose(false);
        // The app owns the document, and m_log only borrows it. The factory has to be in place
        // before Start(), because running it is what sets m_log.
        m_app->SetDocumentFactory([this](IDocumentHost&) {
            auto document = std::make_unique<CEventLog>();
            m_log = document.get();
            return document;
        });
        UsePresenter();
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so a failed start does
        // not lead to a use of the null m_log.
        ASSERT_EQ(m_app->Start({}), StartOutcome::kRun);
        // Whatever the start itself sent is dropped, so the tests can count events from zero.
        m_log->events.clear();
    }
    void TearDown() override {
        // The app goes before the base fixture is torn down. m_log must not be used after this.
        m_app.reset();
        GuiFixture::TearDown();
    }
    QAction* Action(unsigned id) { return m_app->Frame()->Action(id); }

    std::unique_ptr<CArkletoApp> m_app;
    CEventLog* m_log = nullptr;
};

// Cancels the next dialog of class T; shown tells whether it came up owned
// by owner.
template <typename T> void CancelWhenShown(QWidget* owner, bool& shown) {
    // Call this before the command that opens the dialog. The callback keeps a reference to shown,
    // so that variable must still exist when the dialog appears.
    WhenShown<T>(
        [owner, &shown](T* dialog) {
            // shown stays false both when no dialog comes and when it comes with another parent,
            // so one check covers both.
            shown = dialog->parentWidget() == owner;
            dialog->reject();
        },
        5000);
}

} // namespace

TEST_F(CommandsTest, ActionsShowTheStateAfterEachChange) {
    // Logged out: connect, options, backup and about work; the device
    // commands do not.
    EXPECT_TRUE(Action(kCmdConnect)->isEnabled());
    EXPECT_TRUE(Action(kCmdOptions)->isEnabled());
    EXPECT_TRUE(Action(kCmdBackup)->isEnabled());
    EXPECT_TRUE(Action(kCmdAbout)->isEnabled());
    EXPECT_FALSE(Action(kCmdDisconnect)->isEnabled());
    EXPECT_FALSE(Action(kCmdRefresh)->isEnabled());
    EXPECT_FALSE(Action(kCmdViewFile)->isEnabled());
    EXPECT_FALSE(Action(kCmdConvertPdf)->isEnabled());
    EXPECT_TRUE(Action(kCmdDisplayIcons)->isChecked());

    // The settings are written directly, without a command, so the actions are expected to follow
    // only once UpdateCommandStates() has run.
    m_app->Core().Settings().SetDisplayMode(1);
    m_app->Core().Settings().SetSortKey(2);
    m_app->UpdateCommandStates();
    EXPECT_FALSE(Action(kCmdDisplayIcons)->isChecked());
    EXPECT_TRUE(Action(kCmdDisplayDetails)->isChecked());
    EXPECT_TRUE(Action(kCmdSortBySize)->isChecked());
    EXPECT_FALSE(Action(kCmdSortByName)->isChecked());

    // The tool bar command hides the tool bar and unchecks itself; the
    // tool bar and the menu share the action.
    Action(kCmdToggleToolbar)->trigger();
    EXPECT_FALSE(m_app->Frame()->ToolBarVisible());
    EXPECT_FALSE(Action(kCmdToggleToolbar)->isChecked());
    Action(kCmdToggleToolbar)->trigger();
    EXPECT_TRUE(m_app->Frame()->ToolBarVisible());
    EXPECT_TRUE(m_app->Frame()->ToolBar()->actions().contains(Action(kCmdConnect)));
}

TEST_F(CommandsTest, ADisabledCommandDoesNotRunFromItsAction) {
    // trigger() on a disabled QAction emits nothing. Going through the action and not through
    // OnCommand() is what puts the disabled state to the test.
    Action(kCmdRefresh)->trigger();
    EXPECT_TRUE(m_log->events.empty());
}

TEST_F(CommandsTest, SortKeyCommandsSendOnlyWhatTheRuleAllows) {
    CAppSettings& settings = m_app->Core().Settings();
    m_app->OnCommand(kCmdSortByName); // the current key, icons, ascending
    EXPECT_TRUE(m_log->events.empty());
    // Choosing the current key again while ascending sends nothing in mode 2 either, as in mode 0
    // above.
    settings.SetDisplayMode(2);
    m_app->OnCommand(kCmdSortByName);
    EXPECT_TRUE(m_log->events.empty());

    // A different key is sent in this mode: event 1024 carries the new key, 1, which is also
    // stored in the settings.
    m_app->OnCommand(kCmdSortByDate);
    ASSERT_EQ(m_log->events.size(), 1u);
    EXPECT_EQ(m_log->events[0], std::make_pair(1024, 1));
    EXPECT_EQ(settings.GetSortKey(), 1);

    // In mode 1 the key that is already current flips the direction instead: event 1025 carries
    // the new sort mode, 1, and the key is not sent again.
    settings.SetDisplayMode(1);
    m_app->OnCommand(kCmdSortByDate);
    ASSERT_EQ(m_log->events.size(), 2u);
    EXPECT_EQ(m_log->events[1], std::make_pair(1025, 1));
    EXPECT_EQ(settings.GetSortMode(), 1);
    // Back in mode 0, where an ascending list ignored its current key. The sort mode is now 1, so
    // the same command sends 1025 with 0.
    settings.SetDisplayMode(0);
    m_app->OnCommand(kCmdSortByDate); // descending turns back in any mode
    EXPECT_EQ(m_log->events.back(), std::make_pair(1025, 0));
}

TEST_F(CommandsTest, DisplayModeAndThumbnailCommands) {
    m_app->OnCommand(kCmdDisplayIcons); // already mode 0
    EXPECT_TRUE(m_log->events.empty());
    // Event 1022 carries the new display mode, 2. The thumbnail size below has its own event,
    // 1023, with the type as its argument.
    m_app->OnCommand(kCmdDisplayThumbnails);
    ASSERT_EQ(m_log->events.size(), 1u);
    EXPECT_EQ(m_log->events[0], std::make_pair(1022, 2));
    EXPECT_EQ(m_app->Core().Settings().GetDisplayMode(), 2);
    m_app->OnCommand(kCmdThumbnailSmall);
    EXPECT_EQ(m_log->events.back(), std::make_pair(1023, 0));
    EXPECT_EQ(m_app->Core().Settings().GetThumbnailType(), 0);
    // The test does not call UpdateCommandStates() here, so the check mark has to be right after
    // the command alone.
    EXPECT_TRUE(Action(kCmdThumbnailSmall)->isChecked());
}

TEST_F(CommandsTest, ConnectWithAnEmptyAddressBookOpensThePrinterSetup) {
    bool setupShown = false;
    // Registered before the command is sent, so the callback is already waiting when the dialog
    // appears. Rejecting the dialog ends it without adding a printer.
    WhenShown<CPrinterSetupDlg>([&setupShown](CPrinterSetupDlg* dialog) {
        setupShown = true;
        dialog->reject();
    });
    m_app->OnCommand(kCmdConnect);
    // Guards the front() call below, which is undefined on an empty vector.
    ASSERT_FALSE(m_log->events.empty());
    EXPECT_EQ(m_log->events.front().first, 1201);
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_NE(m_presenter.texts[0].find("(250)"), std::string::npos) << m_presenter.texts[0];
    // 0x40 is the style of an information box with a single OK button, so the user is told and not
    // asked.
    EXPECT_EQ(m_presenter.styles[0], 0x40u);
    // The printer setup command was posted and opens its dialog.
    ASSERT_TRUE(WaitFor([&] { return setupShown; }, 5000));
    EXPECT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_EQ(m_log->events.back().first, 1201) << "a cancelled setup sends nothing";
}

// Each command opens its own dialog over the main window; a cancelled
// dialog changes nothing and says nothing.
TEST_F(CommandsTest, CommandsOpenTheirDialogsAndCancelQuietly) {
    // The address book must not be empty here, or the connect command would lead to the printer
    // setup instead of its own dialog.
    for (const char* name : {"MFP1", "MFP2"}) {
        PrinterEntry printer{};
        std::strcpy(printer.name, name);
        std::strcpy(printer.address, "127.0.0.1:9");
        ASSERT_TRUE(m_app->Core().Settings().AddressBook().Add(printer));
    }
    // Each row holds a pointer to one instantiation of CancelWhenShown, which lets a single loop
    // handle four unrelated dialog classes.
    const struct {
        unsigned id;
        void (*cancelWhenShown)(QWidget* owner, bool& shown);
    } cases[] = {
        {kCmdConnect, &CancelWhenShown<CConnectDlg>},
        {kCmdPrinterSetup, &CancelWhenShown<CPrinterSetupDlg>},
        {kCmdBackup, &CancelWhenShown<CBackupDialog>},
        {kCmdRestore, &CancelWhenShown<CRestoreDialog>},
    };
    for (const auto& c : cases) {
        m_presenter.Clear();
        bool shown = false;
        // The canceller is set up first because OnCommand() returns only after the dialog has
        // closed; shown is checked straight afterwards.
        c.cancelWhenShown(m_app->Frame(), shown);
        m_app->OnCommand(c.id);
        EXPECT_TRUE(shown) << c.id;
        // GoogleTest evaluates the streamed text only when the check fails, so texts[0] is not
        // read while the vector is empty.
        EXPECT_TRUE(m_presenter.texts.empty()) << c.id << ": " << m_presenter.texts[0];
        EXPECT_TRUE(m_app->Frame()->isEnabled());
        EXPECT_EQ(m_app->Core().Session().IsLoggedIn(), 0);
    }
    EXPECT_EQ(m_app->Core().Settings().AddressBook().GetCount(), 2);
}

TEST_F(CommandsTest, PostedAndRoutedCommandsReachTheHandlers) {
    // Posting only queues the command, so the test has to wait for the status bar to disappear.
    EXPECT_TRUE(PostCommand(kCmdToggleStatusBar));
    ASSERT_TRUE(WaitFor([&] { return !m_app->Frame()->StatusBarVisible(); }, 2000));
    // Routing runs the handler before it returns: the second toggle shows the bar again and can be
    // checked without waiting. An id without a handler, 4242, gives false.
    EXPECT_TRUE(RouteCommandToApp(kCmdToggleStatusBar, 0));
    EXPECT_TRUE(m_app->Frame()->StatusBarVisible());
    EXPECT_FALSE(RouteCommandToApp(4242, 0));
}

TEST_F(CommandsTest, ContextMenuIsTheFilePopup) {
    QMenu* context = m_app->Frame()->SubMenu(1);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->actions().contains(Action(kCmdViewFile)));
    EXPECT_TRUE(context->actions().contains(Action(kCmdConvertPdf)));
    m_log->selected = true; // a PDF is selected, but nobody is logged in
    // Setting selected notifies nobody, so the states must be computed again before the check
    // means anything.
    m_app->UpdateCommandStates();
    EXPECT_FALSE(Action(kCmdConvertPdf)->isEnabled());
}
