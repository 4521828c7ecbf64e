#pragma once

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MfpServer.h"
#include "SessionFixture.h"
#include "SettingsFixture.h"
#include "TestSupport.h"
#include "WhenShown.h"
#include "app/AppCore.h"
#include "app/AppShell.h"
#include "config/PrinterAddressBook.h"
#include "session/NotifyPump.h"
#include "util/CommandSink.h"
#include "util/MessagePresenter.h"

// Records every message box instead of showing it and answers from a queue
// (OK when the queue is empty).
class CRecordingPresenter : public IMessagePresenter {
public:
    struct Shown {
        std::string caption;
        std::string text;
        uint32_t style;
    };
    int Present(const std::string& caption, const std::string& text, uint32_t style) override;

    // The text of a message with its code as ShowMessage writes it.
    static std::string WithCode(uint32_t stringId, uint32_t code);
    bool Saw(const std::string& text) const;
    // A message that ends with " (code)".
    bool SawCode(uint32_t code) const;
    std::string Last() const { return shown.empty() ? std::string() : shown.back().text; }

    std::vector<Shown> shown;
    std::deque<int> answers;
};

// Records posted commands.
class CRecordingCommandSink : public ICommandSink {
public:
    bool PostCommand(unsigned id) override {
        posted.push_back(id);
        return true;
    }
    bool RouteCommand(unsigned id, unsigned) override {
        routed.push_back(id);
        return true;
    }
    std::vector<unsigned> posted;
    std::vector<unsigned> routed;
};

// Private HOME and XDG folders, the built resource library, message boxes
// recorded and posted commands recorded.
class DialogTest : public SettingsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs events until done() or the time is up; false on time-out.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);
    static CPrinterAddressBook
    MakeBook(const std::vector<std::pair<std::string, std::string>>& entries, int selected = -1);

    CRecordingPresenter m_presenter;
    CRecordingCommandSink m_commands;
    std::unique_ptr<CActiveResources> m_resources;
};

// A job view that, like the program's, hands a cancel straight to the job:
// the first in-file progress of a file sets the cancel flag when asked to.
class CCancellingView : public CRecordingView {
public:
    void SetFilePosition(int64_t bytes) override;
    bool cancelAtFirstChunk = false;
};

// The windows side of the application for the command flows: notifications
// drained by the event loop, events recorded (and passed to onEvent).
class CTestShell : public IAppShell {
public:
    bool CreateMainWindow() override { return true; }
    bool StartPdfLibrary() override { return false; }
    void StopPdfLibrary() override {}
    INotifyTarget* NotifyTarget() override { return &pump; }
    IJobView* JobView() override { return &view; }
    int SendEvent(int code, int a, int b) override;
    void SetBusy(bool busy) override { (void)busy; }
    bool Sent(int code) const;

    CNotifyPump pump;
    CCancellingView view;
    std::vector<std::vector<int>> events;
    std::function<int(int, int, int)> onEvent;
};

// The application core with its session against one printer simulator.
class CoreTest : public DialogTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts arkmfp on the printer root (boxes are its folders).
    bool StartPrinter(const std::vector<std::string>& extraArgs = {});
    // Adds a printer of the simulator to the core's address book.
    PrinterEntry AddPrinter(const char* name);
    // Hands the queued notifications to the session, unless a handler is
    // running or a nested event loop holds them back.
    void Drain();

    CTempDir m_printerRoot;
    CMfpServer m_server;
    CTestShell m_shell;
    std::unique_ptr<CAppCore> m_core;
    std::unique_ptr<QObject> m_context;
    bool m_draining = false;
};
