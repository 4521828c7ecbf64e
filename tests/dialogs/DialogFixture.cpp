/*
 * Supplies the groundwork for the dialog and session tests: recorders in place of message boxes
 * and commands, and a full application core wired to a test shell. DialogTest hooks its recorders
 * into global slots and unhooks them before they are destroyed. In CoreTest a notification wakes
 * the pump, the wake callback queues a call on the event loop, and that call drains the pump into
 * the session. Tests therefore have to keep events running while they wait, which WaitFor does.
 */
#include "DialogFixture.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include "session/FtpWorker.h"
#include "ui/dialogs/NotifyGate.h"
#include "util/MessageReport.h"

int CRecordingPresenter::Present(const std::string& caption, const std::string& text,
                                 uint32_t style) {
    // The box is recorded before an answer is chosen. Answers are used up in order: with one
    // queued answer the first box gets it and the second gets OK.
    shown.push_back({caption, text, style});
    if (answers.empty())
        return kButtonOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

std::string CRecordingPresenter::WithCode(uint32_t stringId, uint32_t code) {
    CErrorInfo info;
    info.Set(code, LoadText(stringId).c_str(), 0);
    return FormatMessageText(info);
}

bool CRecordingPresenter::Saw(const std::string& text) const {
    return std::any_of(shown.begin(), shown.end(),
                       [&](const Shown& entry) { return entry.text == text; });
}

bool CRecordingPresenter::SawCode(uint32_t code) const {
    char tail[32];
    // Codes are padded to at least three digits, so 7 is looked for as " (007)" and 1234 as "
    // (1234)".
    std::snprintf(tail, sizeof tail, " (%03u)", code);
    const std::string wanted(tail);
    return std::any_of(shown.begin(), shown.end(), [&](const Shown& entry) {
        // The length check has to come first: for a shorter text the unsigned subtraction would
        // wrap round and compare would throw.
        return entry.text.size() >= wanted.size() &&
               entry.text.compare(entry.text.size() - wanted.size(), wanted.size(), wanted) == 0;
    });
}

void DialogTest::SetUp() {
    SettingsFixture::SetUp();
    m_resources = std::make_unique<CActiveResources>();
    ASSERT_TRUE(m_resources->Loaded());
    SetMessagePresenter(&m_presenter);
    SetCommandSink(&m_commands);
    // The pending message is global, so one left by an earlier test would otherwise show up in
    // this one.
    PendingMessage().Clear();
}

void DialogTest::TearDown() {
    SetCommandSink(nullptr);
    SetMessagePresenter(nullptr);
    m_resources.reset();
    SettingsFixture::TearDown();
}

bool DialogTest::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested again after each round of events and before the clock, so one that
    // comes true in the last round still counts as success.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void CCancellingView::SetFilePosition(int64_t bytes) {
    CRecordingView::SetFilePosition(bytes);
    if (cancelAtFirstChunk)
        JobCancelFlag() = 1;
}

int CTestShell::SendEvent(int code, int a, int b) {
    events.push_back({code, a, b});
    // The event is already stored when the handler runs, so a handler that calls Sent finds its
    // own event. Without a handler the answer is 0.
    return onEvent ? onEvent(code, a, b) : 0;
}

bool CTestShell::Sent(int code) const {
    return std::any_of(events.begin(), events.end(),
                       [code](const std::vector<int>& event) { return event[0] == code; });
}

void CoreTest::SetUp() {
    DialogTest::SetUp();
    // The cancel flag outlives a test, and a cancelling view may have set it in the one before.
    JobCancelFlag() = 0;
    m_context = std::make_unique<QObject>();
    m_core = std::make_unique<CAppCore>();
    m_core->Settings().LoadProgramSettings(std::string(ARK_PROGRAM_DIR) + "/Arkleto.ini");
    CFtpSession& session = m_core->Session();
    ASSERT_EQ(session.Create(&m_shell.pump), 1);
    session.SetJobView(&m_shell.view);
    for (int which = 0; which < 5; ++which)
        session.SetTimeout(which, 3);
    session.SetPauseMs(0);
    session.SetTrace(0);
    session.SetDeviceType(m_core->Settings().GetDeviceType());
    // As the program's target does: one queued drain at a time, held back
    // while a nested event loop (a dialog, the log viewer) runs.
    QObject* context = m_context.get();
    // The callback only queues the drain, so handlers run from the event loop and not inside the
    // code that posted the notification.
    m_shell.pump.SetWakeCallback([this, context] {
        QMetaObject::invokeMethod(
            context, [this] { Drain(); }, Qt::QueuedConnection);
    });
    CNotifyGate::SetResumeCallback([this, context] {
        QMetaObject::invokeMethod(
            context, [this] { Drain(); }, Qt::QueuedConnection);
    });
}

void CoreTest::Drain() {
    // A handler can run events itself and so bring a second drain in here. That call, like one
    // made while the gate is closed, only marks the gate as deferred, and the resume callback can
    // queue a new drain later.
    if (m_draining || !CNotifyGate::IsOpen()) {
        CNotifyGate::MarkDeferred();
        return;
    }
    m_draining = true;
    m_shell.pump.Drain([this](int kind, int id) { m_core->Session().HandleNotify(kind, id); }, 0);
    m_draining = false;
}

void CoreTest::TearDown() {
    if (m_core != nullptr) {
        m_core->Session().StopJob();
        m_core->Session().Logout();
    }
    m_core.reset();
    // Destroying the context makes Qt discard drains still queued for it, so none of them runs
    // after the core is gone.
    m_context.reset();
    CNotifyGate::SetResumeCallback(nullptr);
    m_server.Stop();
    DialogTest::TearDown();
}

bool CoreTest::StartPrinter(const std::vector<std::string>& extraArgs) {
    MfpServerOptions options;
    options.root = m_printerRoot.Path();
    options.args = extraArgs;
    options.maxSeconds = 120;
    const bool started = m_server.Start(options);
    EXPECT_TRUE(started) << m_server.Error();
    return started;
}

PrinterEntry CoreTest::AddPrinter(const char* name) {
    PrinterEntry entry;
    // The address comes from the running simulator, so StartPrinter has to be called first.
    EXPECT_TRUE(MakeEntry(entry, name, m_server.Address().c_str()));
    EXPECT_TRUE(m_core->Settings().AddressBook().Add(entry));
    return entry;
}

CPrinterAddressBook
DialogTest::MakeBook(const std::vector<std::pair<std::string, std::string>>& entries,
                     int selected) {
    CPrinterAddressBook book;
    for (const auto& [name, address] : entries) {
        PrinterEntry entry;
        EXPECT_TRUE(MakeEntry(entry, name.c_str(), address.c_str()));
        EXPECT_TRUE(book.Add(entry));
    }
    // The selection comes last because its index refers to the entries just added.
    book.Select(selected);
    return book;
}
