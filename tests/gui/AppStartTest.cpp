// The start-up and shutdown of the desktop program with its real main
// window: the order's effects a person or the desktop can see.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>

#include "GuiFixture.h"
#include "app/CommandIds.h"
#include "app/gui/ArkletoApp.h"
#include "config/AutostartEntry.h"
#include "ui/frame/FrameDocument.h"
#include "ui/frame/MainFrame.h"
#include "util/FileSystem.h"
#include "util/SingleInstance.h"

namespace {

// A document that records what reaches it and answers 1.
class CRecordingDocument : public IFrameDocument {
public:
    // The list belongs to the fixture and is held by reference, so events stay readable after the
    // document is gone.
    explicit CRecordingDocument(std::vector<int>& events) : m_events(events) {}
    // The event number goes to the shared list and the first argument to the document's own; the
    // second argument is dropped. The return value is whatever the test has set, which lets it
    // play a document that refuses an event.
    int OnEvent(int event, int a, int) override {
        m_events.push_back(event);
        arguments.push_back(a);
        return answer;
    }
    std::string Title() const override { return title; }
    // Name and type are filled in even when the answer is false; kOther, the starting value,
    // stands for no selection.
    bool SelectedNameAndType(std::string& name, FileType& type) const override {
        name = "scan.pdf";
        type = selectedType;
        return selectedType != FileType::kOther;
    }
    // The parent widget owns the view and deletes it, as usual in Qt.
    QWidget* CreateView(QWidget* parent) override { return new QWidget(parent); }
    void Close() override { closed = true; }

    int answer = 1;
    FileType selectedType = FileType::kOther;
    std::string title;
    bool closed = false;
    std::vector<int> arguments;

private:
    std::vector<int>& m_events;
};

// Starts the real application with a document the test can watch. The event list lives in the
// fixture, so it outlasts the application object that each test holds as a local.
class AppStartTest : public GuiFixture {
protected:
    // Starts with a recording document.
    std::unique_ptr<CArkletoApp> StartRecorded(const std::vector<std::string>& args = {}) {
        auto app = std::make_unique<CArkletoApp>();
        app->SetQuitOnClose(false);
        // Must be set before Start(), as the document is made during the start. The application
        // owns it; m_document is just a second pointer to it and is valid as long as the
        // application keeps the document.
        app->SetDocumentFactory([this](IDocumentHost&) {
            auto document = std::make_unique<CRecordingDocument>(m_events);
            m_document = document.get();
            return document;
        });
        UsePresenter();
        // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a
        // function that returns one.
        EXPECT_EQ(app->Start(args), StartOutcome::kRun);
        return app;
    }

    // A cache of 120 MiB (sparse) in a folder whose limit is 100 MiB.
    std::string MakeOversizedCache() {
        const std::string folder = m_root / "cache-files/";
        const std::string file = folder + "ARKLETO/75/62/scan";
        EXPECT_TRUE(std::filesystem::create_directories(folder + "ARKLETO/75/62"));
        std::ofstream(file).close();
        // The file must exist before truncate() can stretch it. It then reports 125829120 bytes
        // while taking hardly any disk space, so the test stays fast.
        EXPECT_EQ(::truncate(file.c_str(), 120LL * 1024 * 1024), 0);
        // Settings are read by a start, so this has to be written before the start that is meant
        // to clean up.
        WriteTextFile(UserSettingsPath(), "[TEMPFILE]\nTemp.Dir=" + folder +
                                              "\nTemp.Cache.Mode=2\nTemp.Max.Avail.Size=100\n");
        return file;
    }

    std::vector<int> m_events;
    // Null until StartRecorded() has run; not owned.
    CRecordingDocument* m_document = nullptr;
};

} // namespace

TEST_F(AppStartTest, StartShowsTheWindowAndEndsWithEvent1004) {
    auto app = StartRecorded();
    ASSERT_NE(app->Frame(), nullptr);
    EXPECT_TRUE(app->Frame()->isVisible());
    EXPECT_EQ(app->Frame()->windowTitle(), QStringLiteral("Ark Toolkit"));
    ASSERT_FALSE(m_events.empty());
    // Just the last event is fixed; others may come before it.
    EXPECT_EQ(m_events.back(), 1004);
    EXPECT_EQ(app->Core().Settings().GetPdfLibraryStarted(), 1) << "Foliant started";
    EXPECT_EQ(app->Core().Session().Client().GetCtrlTimeout(1), 10);
    EXPECT_TRUE(CAutostartEntry::Exists());
    EXPECT_TRUE(m_presenter.texts.empty());

    // Closing the window is the shutdown: settings and placement saved,
    // the single-instance claim released, the document closed last.
    app->Frame()->close();
    EXPECT_TRUE(app->IsShutDown());
    // The document object is still there after the shutdown, so its flag can be read through
    // m_document.
    EXPECT_TRUE(m_document->closed);
    EXPECT_TRUE(IsFile(UserSettingsPath()));
    EXPECT_NE(ReadTextFile(WindowSettingsPath()).find("Version=1"), std::string::npos);
    // The claim can succeed only if the application has given the name up, although its object
    // still exists.
    CSingleInstance other;
    EXPECT_TRUE(other.Claim(kSingleInstanceName));
}

TEST_F(AppStartTest, CleanRunWhileAnotherInstanceRunsCleansWithoutAWindow) {
    auto first = StartRecorded();
    // Made after the first start, so that start cannot be the one that removed the file.
    const std::string cached = MakeOversizedCache();

    // Preset to the outcome that is not expected, so the check fails if StartApp() leaves it
    // alone. The other tests do the same.
    StartOutcome outcome = StartOutcome::kRun;
    auto cleaner = StartApp({"/CLEAN"}, &outcome);
    EXPECT_EQ(outcome, StartOutcome::kDone);
    EXPECT_EQ(cleaner->Frame(), nullptr);
    EXPECT_FALSE(IsFile(cached)) << "the size clean-up ran";
    EXPECT_TRUE(first->Frame()->isVisible());
}

// The switch counts only when it stands alone. With anything after it the start goes on to the
// window, as it does without arguments.
TEST_F(AppStartTest, CleanWithASecondArgumentIsANormalStart) {
    StartOutcome outcome = StartOutcome::kDone;
    auto app = StartApp({"/clean", "now"}, &outcome);
    EXPECT_EQ(outcome, StartOutcome::kRun);
    ASSERT_NE(app->Frame(), nullptr);
    EXPECT_TRUE(app->Frame()->isVisible());
}

TEST_F(AppStartTest, SecondStartRaisesTheFirstAndEndsWithoutAWindow) {
    auto first = StartRecorded();
    first->Frame()->showMinimized();
    // The window system may take a moment to minimise the window. Without this check the restore
    // below could pass on a window that was never minimised.
    ASSERT_TRUE(WaitFor([&] { return first->Frame()->isMinimized(); }, 2000));

    StartOutcome outcome = StartOutcome::kRun;
    auto second = StartApp({}, &outcome);
    EXPECT_EQ(outcome, StartOutcome::kDone);
    EXPECT_EQ(second->Frame(), nullptr);
    // The request may reach the first window after the second start has returned, so the state is
    // polled for up to 3 seconds.
    EXPECT_TRUE(WaitFor([&] { return !first->Frame()->isMinimized(); }, 3000))
        << "the first window is restored";
    EXPECT_TRUE(first->Frame()->isVisible());
}

TEST_F(AppStartTest, AutoDeleteDecidesTheLogonEntry) {
    // The entry is there beforehand, so a setting of 0 has to remove it; merely not writing one
    // would fail the test.
    ASSERT_TRUE(CAutostartEntry::Write("/opt/arkleto/arkleto"));
    WriteProgramSettings("[Application]\nResource.Lib.Arkleto=libarkres.so\n"
                         "Startup.AutoDelete=0\n");
    {
        auto app = StartApp({});
        EXPECT_FALSE(CAutostartEntry::Exists());
        // Closed and destroyed before the next start; otherwise that start would find a running
        // instance and end without touching the entry.
        app->Frame()->close();
    }
    WriteProgramSettings("[Application]\nResource.Lib.Arkleto=libarkres.so\n");
    auto app = StartApp({});
    ASSERT_TRUE(CAutostartEntry::Exists()) << "Startup.AutoDelete defaults to 1";
    // The entry starts the program with the switch for a clean run, so a logon cleans up without
    // opening a window.
    EXPECT_NE(ReadTextFile(CAutostartEntry::EntryPath()).find("/clean"), std::string::npos);
}

TEST_F(AppStartTest, FailuresBeforeTheWindowAreShownAndEndTheStart) {
    struct {
        const char* what;
        std::function<void()> breakIt;
        const char* code;
    } const cases[] = {
        {"missing viewer", [this] { ::unlink((ProgramFolder() + "viewlet").c_str()); }, "(126)"},
        {"no library name",
         [this] { WriteProgramSettings("[Application]\nStartup.AutoDelete=1\n"); }, "(119)"},
        // A name never loaded: an unlinked file that an earlier start loaded
        // could still be in the process under its old name.
        {"missing library",
         [this] {
             WriteProgramSettings("[Application]\nResource.Lib.Arkleto=libarkres-gone.so\n");
         },
         "(118)"},
    };
    for (const auto& c : cases) {
        WriteProgramSettings("[Application]\nResource.Lib.Arkleto=libarkres.so\n");
        InstallResourceLibrary();
        InstallViewer();
        c.breakIt();
        m_presenter.Clear();
        StartOutcome outcome = StartOutcome::kRun;
        auto app = StartApp({}, &outcome);
        EXPECT_EQ(outcome, StartOutcome::kFailed) << c.what;
        EXPECT_EQ(app->Frame(), nullptr) << c.what;
        ASSERT_EQ(m_presenter.texts.size(), 1u) << c.what;
        EXPECT_NE(m_presenter.texts[0].find(c.code), std::string::npos) << m_presenter.texts[0];
        EXPECT_EQ(m_presenter.styles[0], 0x10u) << c.what;
        EXPECT_EQ(m_presenter.captions[0], "Ark Toolkit") << c.what;
    }
}

TEST_F(AppStartTest, EventsPassTheApplicationAndTheWindowThenTheDocumentAnswers) {
    auto app = StartRecorded();
    // The start has already sent events, so they are dropped before the checks.
    m_events.clear();
    m_document->answer = 1;
    EXPECT_EQ(app->SendEvent(1021, 0, 0), 1);
    m_document->answer = 7; // anything but 1 counts as 0
    EXPECT_EQ(app->SendEvent(1021, 0, 0), 0);
    // Called on the window directly, it answers 1 while the document is still set to 7, so the 0
    // above came from the document's answer.
    EXPECT_EQ(app->Frame()->OnEvent(1021, 0, 0), 1) << "the main window takes every event";
    // The end of a backup logs out first; without a set that is all, and the
    // document still sees the event.
    m_document->answer = 1;
    EXPECT_EQ(app->SendEvent(1030, 1, 0), 1);
    EXPECT_EQ(m_events.back(), 1030);
    EXPECT_TRUE(m_presenter.texts.empty());
}

TEST_F(AppStartTest, TitleShowsTheDocumentTitleBeforeTheProgram) {
    auto app = StartRecorded();
    m_document->title = "B01";
    app->UpdateCommandStates();
    EXPECT_EQ(app->Frame()->windowTitle(), QString::fromUtf8("B01 \u2013 Ark Toolkit"));
    m_document->title.clear();
    app->UpdateCommandStates();
    EXPECT_EQ(app->Frame()->windowTitle(), QStringLiteral("Ark Toolkit"));
}
