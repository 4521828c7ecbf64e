// The commands of the running program: the actions follow the state from
// one update, and the handlers send what the command table says.
#include <cstring>

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "GuiFixture.h"
#include "app/gui/ArkletoApp.h"
#include "ui/CommandIds.h"
#include "ui/FrameDocument.h"
#include "ui/MainFrame.h"
#include "util/SystemInfo.h"

namespace {

class CEventLog : public IFrameDocument {
public:
    int OnEvent(int event, int a, int) override {
        events.emplace_back(event, a);
        return 1;
    }
    std::string Title() const override { return {}; }
    bool SelectedNameAndType(std::string& name, int& type) const override {
        name = selected ? "scan.pdf" : "";
        type = selected ? 2 : -1;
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
        m_app->SetDocumentFactory([this](IDocumentHost&) {
            auto document = std::make_unique<CEventLog>();
            m_log = document.get();
            return document;
        });
        UsePresenter();
        ASSERT_EQ(m_app->Start({}), StartOutcome::kRun);
        m_log->events.clear();
    }
    void TearDown() override {
        m_app.reset();
        GuiFixture::TearDown();
    }
    QAction* Action(unsigned id) { return m_app->Frame()->Action(id); }

    std::unique_ptr<CArkletoApp> m_app;
    CEventLog* m_log = nullptr;
};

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
    Action(kCmdRefresh)->trigger();
    EXPECT_TRUE(m_log->events.empty());
}

TEST_F(CommandsTest, SortKeyCommandsSendOnlyWhatTheRuleAllows) {
    CAppSettings& settings = m_app->Core().Settings();
    m_app->OnCommand(kCmdSortByName); // the current key, icons, ascending
    EXPECT_TRUE(m_log->events.empty());
    settings.SetDisplayMode(2);
    m_app->OnCommand(kCmdSortByName);
    EXPECT_TRUE(m_log->events.empty());

    m_app->OnCommand(kCmdSortByDate);
    ASSERT_EQ(m_log->events.size(), 1u);
    EXPECT_EQ(m_log->events[0], std::make_pair(1024, 1));
    EXPECT_EQ(settings.GetSortKey(), 1);

    settings.SetDisplayMode(1);
    m_app->OnCommand(kCmdSortByDate);
    ASSERT_EQ(m_log->events.size(), 2u);
    EXPECT_EQ(m_log->events[1], std::make_pair(1025, 1));
    EXPECT_EQ(settings.GetSortMode(), 1);
    settings.SetDisplayMode(0);
    m_app->OnCommand(kCmdSortByDate); // descending turns back in any mode
    EXPECT_EQ(m_log->events.back(), std::make_pair(1025, 0));
}

TEST_F(CommandsTest, DisplayModeAndThumbnailCommands) {
    m_app->OnCommand(kCmdDisplayIcons); // already mode 0
    EXPECT_TRUE(m_log->events.empty());
    m_app->OnCommand(kCmdDisplayThumbnails);
    ASSERT_EQ(m_log->events.size(), 1u);
    EXPECT_EQ(m_log->events[0], std::make_pair(1022, 2));
    EXPECT_EQ(m_app->Core().Settings().GetDisplayMode(), 2);
    m_app->OnCommand(kCmdThumbnailSmall);
    EXPECT_EQ(m_log->events.back(), std::make_pair(1023, 0));
    EXPECT_EQ(m_app->Core().Settings().GetThumbnailType(), 0);
    EXPECT_TRUE(Action(kCmdThumbnailSmall)->isChecked());
}

TEST_F(CommandsTest, ConnectWithAnEmptyAddressBookOpensThePrinterSetup) {
    m_app->OnCommand(kCmdConnect);
    ASSERT_FALSE(m_log->events.empty());
    EXPECT_EQ(m_log->events.front().first, 1201);
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_NE(m_presenter.texts[0].find("(250)"), std::string::npos) << m_presenter.texts[0];
    EXPECT_EQ(m_presenter.styles[0], 0x40u);
    // The printer setup command was posted; its dialog says it is missing.
    ASSERT_TRUE(WaitFor([&] { return m_presenter.texts.size() == 2; }, 2000));
    EXPECT_NE(m_presenter.texts[1].find("printer setup"), std::string::npos);
}

TEST_F(CommandsTest, CommandsWhoseDialogsComeLaterSaySo) {
    PrinterEntry printer{};
    std::strcpy(printer.name, "MFP1");
    std::strcpy(printer.address, "127.0.0.1:2121");
    ASSERT_TRUE(m_app->Core().Settings().AddressBook().Add(printer));
    const struct {
        unsigned id;
        const char* says;
    } cases[] = {
        {kCmdConnect, "connect dialog"},
        {kCmdPrinterSetup, "printer setup dialog"},
        {kCmdBackup, "backup dialog"},
        {kCmdRestore, "restore dialog"},
    };
    for (const auto& c : cases) {
        m_presenter.Clear();
        m_app->OnCommand(c.id);
        ASSERT_EQ(m_presenter.texts.size(), 1u) << c.id;
        EXPECT_NE(m_presenter.texts[0].find(c.says), std::string::npos) << m_presenter.texts[0];
        EXPECT_TRUE(m_app->Frame()->isEnabled());
    }
}

TEST_F(CommandsTest, PostedAndRoutedCommandsReachTheHandlers) {
    EXPECT_TRUE(PostCommand(kCmdToggleStatusBar));
    ASSERT_TRUE(WaitFor([&] { return !m_app->Frame()->StatusBarVisible(); }, 2000));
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
    m_app->UpdateCommandStates();
    EXPECT_FALSE(Action(kCmdConvertPdf)->isEnabled());
}
