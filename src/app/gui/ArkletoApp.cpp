/*
 * Connects the program core to the desktop window: commands come in from the frame, the posted
 * queue or the command sink, run through the handler of their table row, and end with a refresh of
 * every known action. Most handlers store a setting first and then send an event, which goes to
 * the job commands, the frame and the document in that order. The core calls back into this object
 * as its shell during start-up and shutdown. Shutdown runs once, guarded by a flag that also stops
 * later commands. Dialogs and message boxes hold a gate, and work put off meanwhile resumes when
 * it opens.
 */
#include "app/gui/ArkletoApp.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>

#include "app/AppEvents.h"
#include "app/ViewModes.h"
#include "app/gui/AppIcon.h"
#include "app/gui/CommandTable.h"
#include "app/gui/SessionGuard.h"
#include "app/gui/ViewerEnvironment.h"
#include "config/SettingsPaths.h"
#include "filelist/gui/ArkletoDoc.h"
#include "foliant/Foliant.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/NotifyGate.h"
#include "ui/dialogs/OptionsDlg.h"
#include "ui/dialogs/PdfSizeDlg.h"
#include "ui/frame/FrameDocument.h"
#include "ui/frame/MainFrame.h"
#include "ui/resource/FrameResource.h"
#include "ui/resource/ResourceTypes.h"
#include "util/BusyScope.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"
#include "util/OsVersion.h"

namespace {

// Reports of the commands.
constexpr uint32_t kLowResourcesCode = 117;
constexpr uint32_t kLowResourcesMessage = 2004;
constexpr uint32_t kInhibitReason = 6110;

} // namespace

// The lambdas read m_frame and m_core when called, not here: the frame does not exist yet, and
// m_core is built after m_notify and m_jobView. Nothing may call them from within these
// constructors.
CArkletoApp::CArkletoApp()
    : m_notify([this](int kind, int id) { m_core.Session().HandleNotify(kind, id); }),
      m_jobView([this]() -> QWidget* { return m_frame.get(); }),
      m_printers(m_core, *this, [this]() -> QWidget* { return m_frame.get(); }),
      m_jobs(m_core, *this, [this]() -> QWidget* { return m_frame.get(); }) {
    SetMessagePresenter(&m_presenter);
    SetCommandSink(this);
    // Handled notifications can change the login or job state, so the actions are refreshed once
    // per drain that handled something, not once per item.
    m_notify.SetAfterDrain([this] { UpdateCommandStates(); });
    // Both kinds of held-back work restart here: session notifications by a newly queued drain,
    // posted commands directly.
    CNotifyGate::SetResumeCallback([this] {
        m_notify.RequestDrain();
        if (!m_posted.empty())
            RunPostedCommands();
    });
    m_documentFactory = [](IDocumentHost& host) -> std::unique_ptr<IFrameDocument> {
        return std::make_unique<CArkletoDoc>(host);
    };
}

CArkletoApp::~CArkletoApp() {
    // The event loop ended without the window closing (the session manager
    // ended the program): the shutdown still saves what a close saves.
    if (!m_shutDown && m_frame != nullptr) {
        m_frame->SaveWindowState();
        OnClose();
    }
    // The callbacks below capture this object or point to it or its members. They are taken back
    // first, because m_core and its session live on until the members are destroyed, after this
    // body.
    m_core.Session().SetLoginWatch(nullptr);
    CNotifyGate::SetResumeCallback(nullptr);
    SetCommandSink(nullptr);
    SetMessagePresenter(nullptr);
    // The notifier and the guard call into this object, so they go before the frame. The document
    // is destroyed later, with the other members, when its frame and the view in it are already
    // gone.
    m_activation.reset();
    m_guard.reset();
    m_frame.reset();
}

// Passes itself to the core as the shell. With an outcome other than kRun, neither the login watch
// nor the guard is created, so UpdateCommandStates has to cope with a null guard.
StartOutcome CArkletoApp::Start(const std::vector<std::string>& args) {
    const StartOutcome outcome = m_core.Start(args, *this);
    if (outcome != StartOutcome::kRun)
        return outcome;
    m_core.Session().SetLoginWatch([this] { UpdateCommandStates(); });
    // The guard's question becomes an event, and the answer is the document's: 1 only when it
    // returns exactly 1, and 0 when there is no document.
    m_guard = std::make_unique<CSessionGuard>(
        [this](int argument) { return SendEvent(kEventQueryStop, argument, 0); },
        LoadText(kCaptionStringId), LoadText(kInhibitReason));
    UpdateCommandStates();
    return outcome;
}

// On failure m_frame is left null, which the other methods take as "no window"; they test it
// before each use.
bool CArkletoApp::CreateMainWindow() {
    CFrameResource resource;
    if (!resource.Load(kFrameResourceId)) {
        std::fprintf(stderr, "arkleto: the menu and tool bar of the resource library are missing "
                             "or unreadable\n");
        return false;
    }
    m_frame = std::make_unique<CMainFrame>();
    // Set before Create, so that the frame has its handlers from the moment its menus and bars
    // exist.
    m_frame->SetCommandHandler([this](unsigned id) { OnCommand(id); });
    m_frame->SetCloseHandler([this] { OnClose(); });
    m_frame->SetMenuHandler([this] { UpdateCommandStates(); });
    if (!m_frame->Create(resource)) {
        m_frame.reset();
        return false;
    }
    m_frame->setWindowIcon(CAppIcon::Icon());
    // A factory may return null; the frame then stays without a central widget, and events get the
    // answer 0.
    m_document = m_documentFactory(*this);
    if (m_document != nullptr)
        m_frame->setCentralWidget(m_document->CreateView(m_frame.get()));
    unsigned showCmd = 1;
    m_frame->RestoreWindowState(showCmd);
    m_frame->ShowRestored(showCmd);
    // Paints at once instead of waiting for the event loop, which does not run while the start-up
    // continues.
    m_frame->repaint();
    WatchActivation();
    UpdateCommandStates();
    return true;
}

bool CArkletoApp::StartPdfLibrary() {
    return Foliant_Initialize() == 1;
}

void CArkletoApp::StopPdfLibrary() {
    Foliant_Uninitialize();
}

// Turns a readable activation descriptor into a call on the event loop. A negative descriptor
// means there is nothing to watch, and m_activation stays null.
void CArkletoApp::WatchActivation() {
    const int fd = m_core.Instance().ActivationFd();
    if (fd < 0)
        return;
    m_activation = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_activation.get(), &QSocketNotifier::activated, this,
            &CArkletoApp::OnActivationRequest);
}

void CArkletoApp::OnActivationRequest() {
    if (m_core.Instance().TakeActivationRequest() && m_frame != nullptr)
        m_frame->Activate();
}

// Reached from the frame's close handler and from the destructor; the second call returns at the
// flag.
void CArkletoApp::OnClose() {
    if (m_shutDown)
        return;
    // Set before the core's shutdown, so that a close or command arriving during it does nothing.
    m_shutDown = true;
    m_activation.reset(); // the claim and its socket go with the shutdown
    m_guard.reset();
    // The document is still open here and gets the events the core sends through the shell; it is
    // closed only afterwards.
    m_core.Shutdown(*this);
    if (m_document != nullptr)
        m_document->Close();
    // Queued, so the loop ends after the current close handling has returned to it, not in the
    // middle of it.
    if (m_quitOnClose)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// The results of the job commands and the frame do not count. A document result other than 1
// becomes 0, so callers can compare with either value.
int CArkletoApp::SendEvent(int code, int a, int b) {
    OnAppEvent(code, a, b);
    if (m_frame != nullptr)
        m_frame->OnEvent(code, a, b);
    if (m_document == nullptr)
        return 0;
    return m_document->OnEvent(code, a, b) == 1 ? 1 : 0;
}

void CArkletoApp::OnAppEvent(int code, int a, int b) {
    m_jobs.OnEvent(code, a, b);
}

int CArkletoApp::Disconnect() {
    // The states are refreshed whatever the result, as a failed logout may still have stopped a
    // job.
    const int result = m_core.Disconnect(*this);
    UpdateCommandStates();
    return result;
}

int CArkletoApp::BuildViewerEnvironment(std::vector<char>& block) {
    return CViewerEnvironment::BuildForProcess(m_core.Settings().GetProgramVersion(),
                                               m_core.Settings().GetLibraryVersion(), block);
}

void CArkletoApp::PdfLibraryGoingAway(int a) {
    // The document stops showing PDF pages on the event; with a = 0 the
    // library stays up until the exit shuts it down.
    SendEvent(kEventPdfGoing, a, 0);
    // Clearing the started flag makes a second call with a = 1 leave the library alone, so one
    // start is matched by one stop here.
    if (a == 1 && m_core.Settings().GetPdfLibraryStarted() == 1) {
        StopPdfLibrary();
        m_core.Settings().SetPdfLibraryStarted(0);
    }
}

// May be called from another thread: the ID is appended in this object's thread, so m_posted needs
// no lock. True means queued, not run; an ID missing from the table is dropped later by OnCommand.
bool CArkletoApp::PostCommand(unsigned id) {
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            m_posted.push_back(id);
            RunPostedCommands();
        },
        Qt::QueuedConnection);
    return true;
}

void CArkletoApp::RunPostedCommands() {
    // A command posted while a message box or a progress window's event
    // dispatch runs waits until that nested loop has ended.
    if (!CNotifyGate::IsOpen()) {
        CNotifyGate::MarkDeferred();
        return;
    }
    // The gate and the shutdown flag are tested again for each command, since the one just run may
    // have changed either. With two commands queued and the first closing the window, the second
    // does not run.
    while (!m_posted.empty() && CNotifyGate::IsOpen() && !m_shutDown) {
        const unsigned id = m_posted.front();
        // Removed before it runs: a dialog in the handler can bring the resume callback back into
        // this loop, which would otherwise run the same command again.
        m_posted.erase(m_posted.begin());
        OnCommand(id);
    }
}

bool CArkletoApp::RouteCommand(unsigned id, unsigned) {
    if (CCommandTable::Find(id) == nullptr)
        return false;
    OnCommand(id);
    return true;
}

// Without a document the selection fields keep their defaults, and without a frame both bars count
// as visible.
CommandState CArkletoApp::CurrentState() const {
    CommandState state;
    // The core's accessors are not const; the cast only serves to read through them.
    CAppCore& core = const_cast<CAppCore&>(m_core);
    state.loggedIn = core.Session().IsLoggedIn() == 1;
    state.jobRunning = core.Session().IsJobRunning() == 1;
    if (m_document != nullptr) {
        std::string name;
        FileType type = FileType::kOther;
        state.selection = m_document->SelectedNameAndType(name, type);
        state.selectedType = type;
        state.selectedCount = state.selection ? m_document->SelectedCount() : 0;
    }
    const CAppSettings& settings = core.Settings();
    // Stored numbers go through the range-checking readers: a display mode of 7 in the settings
    // reads as kIcons, not as an invalid enum value.
    state.displayMode = DisplayModeFrom(settings.GetDisplayMode());
    state.sortKey = SortKeyFrom(settings.GetSortKey());
    state.thumbnailType = ThumbnailSizeFrom(settings.GetThumbnailType());
    if (m_frame != nullptr) {
        state.toolBarVisible = m_frame->ToolBarVisible();
        state.statusBarVisible = m_frame->StatusBarVisible();
    }
    return state;
}

void CArkletoApp::UpdateCommandStates() {
    if (m_frame == nullptr)
        return;
    // One snapshot serves all actions, so they cannot disagree about the state. Actions whose ID
    // is not in the table are left as they are.
    const CommandState state = CurrentState();
    for (const auto& [id, action] : m_frame->Actions()) {
        const CommandUpdate update = CCommandRules::Evaluate(id, state);
        if (!update.known)
            continue;
        action->setEnabled(update.enabled);
        action->setCheckable(update.checkable);
        if (update.checkable)
            action->setChecked(update.checked);
    }
    m_frame->UpdateFrameTitle(m_document != nullptr ? m_document->Title() : std::string());
    // Whether a suspend may happen changes only when a job starts or ends;
    // the question goes out then, not at every update.
    if (m_guard != nullptr && state.jobRunning != m_jobWasRunning)
        m_guard->Update();
    m_jobWasRunning = state.jobRunning;
}

void CArkletoApp::OnCommand(unsigned id) {
    if (m_shutDown)
        return;
    // An unknown ID runs no handler but still refreshes the states, which also restores the check
    // mark a click may have toggled on its own.
    if (const CommandRow* row = CCommandTable::Find(id))
        (this->*row->handler)(row->argument);
    UpdateCommandStates();
}

void CArkletoApp::OnConnect(int) {
    // The command shows its own messages.
    (void)m_printers.Connect();
}

void CArkletoApp::OnReconnect(int) {
    CBusyScope<IAppShell> busy(this);
    CFtpSession& session = m_core.Session();
    // The running job is stopped before the connection is checked, so the two do not use the
    // session at the same time.
    session.StopJob();
    if (session.CheckConnection() == 1)
        SendEvent(kEventConnected, 0, 0);
    else
        ShowMessage();
}

void CArkletoApp::OnDisconnectCommand(int) {
    Disconnect();
    // Cleared after the logout and whatever its result, so the settings still hold the connection
    // while Disconnect runs.
    m_core.Settings().ClearConnection();
}

void CArkletoApp::OnSendEvent(int event) {
    SendEvent(event, 0, 0);
}

void CArkletoApp::OnFileCommandShowing(int event) {
    if (SendEvent(event, 0, 0) == 0)
        ShowMessage();
}

void CArkletoApp::OnDisplayMode(int mode) {
    CAppSettings& settings = m_core.Settings();
    // Tested before the comparison with the current mode, so choosing thumbnails again while
    // resources are low also gives the message.
    if (mode == ToInt(DisplayMode::kThumbnails) && !HasEnoughResources()) {
        ReportMessageId(kLowResourcesCode, kLowResourcesMessage, kStyleInformation);
        return;
    }
    if (settings.GetDisplayMode() == mode)
        return;
    // Stored before the event, so that a receiver reading the settings finds the new mode.
    settings.SetDisplayMode(mode);
    SendEvent(kEventDisplayMode, mode, 0);
}

void CArkletoApp::OnSortKey(int key) {
    CAppSettings& settings = m_core.Settings();
    const SortChange change = CCommandRules::ChooseSortKey(
        SortKeyFrom(key), SortKeyFrom(settings.GetSortKey()), settings.GetSortMode(),
        DisplayModeFrom(settings.GetDisplayMode()));
    // Event 0 means the choice changes nothing; neither the order nor the key is written.
    if (change.event == 0)
        return;
    settings.SetSortMode(change.order);
    settings.SetSortKey(ToInt(change.key));
    SendEvent(change.event, change.argument, 0);
}

void CArkletoApp::OnThumbnailType(int type) {
    // There is no comparison with the current size: choosing it again sends the event again.
    m_core.Settings().SetThumbnailType(type);
    SendEvent(kEventThumbnailType, type, 0);
}

void CArkletoApp::OnPrinterSetup(int) {
    // The command shows its own messages.
    (void)m_printers.PrinterSetup();
}

void CArkletoApp::OnOptions(int) {
    // The dialog edits a copy, so Cancel leaves the cache in use untouched.
    CLocalCache copy;
    copy.CopyFrom(m_core.Cache());
    bool emptyOld = false;
    {
        // The hold and the dialog end with this block, so notifications can be handled again
        // before the new settings are applied.
        CNotifyGate::CHold hold;
        COptionsDlg dialog(copy, m_frame.get());
        if (dialog.exec() != QDialog::Accepted)
            return;
        emptyOld = dialog.EmptyOldCache();
    }
    CBusyScope<IAppShell> busy(this);
    CLocalCache& cache = m_core.Cache();
    // Must come before the copy: it acts on the cache as it was set up until now, and CopyFrom
    // then replaces those settings.
    if (emptyOld)
        cache.ClearAll(0);
    cache.CopyFrom(copy);
    std::string path;
    if (GetUserSettingsPath(path))
        cache.Save(path, "TEMPFILE");
    // The session gets the core's cache, not the local copy, which ends with this method. Without
    // a settings path the new values still apply to this run.
    m_core.Session().SetCacheSettings(&cache);
    SendEvent(kEventOptions, 0, 0);
}

void CArkletoApp::OnBackup(int) {
    // The command shows its own messages.
    (void)m_jobs.Backup();
}

void CArkletoApp::OnRestore(int) {
    // The command shows its own messages.
    (void)m_jobs.Restore();
}

void CArkletoApp::OnShowLastLog(int) {
    m_jobs.ShowLastLog();
}

void CArkletoApp::OnPdfSize(int) {
    int size = 0;
    {
        CNotifyGate::CHold hold;
        CPdfSizeDlg dialog(m_core.Settings().GetPdfSize(), m_frame.get());
        if (dialog.exec() != QDialog::Accepted)
            return;
        size = dialog.Result();
    }
    m_core.Settings().SetPdfSize(size);
    SendEvent(kEventPdfSize, 0, 0);
}

void CArkletoApp::OnAbout(int) {
    CNotifyGate::CHold hold;
    CAboutDlg dialog(m_core.Settings().GetProgramVersion(), m_core.Settings().GetLibraryVersion(),
                     m_frame.get());
    dialog.exec();
}

void CArkletoApp::OnExit(int) {
    // Goes through the window's close, whose handler leads to OnClose, so Exit and the window's
    // close button share one shutdown.
    if (m_frame != nullptr)
        m_frame->close();
}

void CArkletoApp::OnToggleToolBar(int) {
    // The check mark is not set here; it follows from the refresh OnCommand makes after the
    // handler.
    if (m_frame != nullptr)
        m_frame->SetToolBarVisible(!m_frame->ToolBarVisible());
}

void CArkletoApp::OnToggleStatusBar(int) {
    if (m_frame != nullptr)
        m_frame->SetStatusBarVisible(!m_frame->StatusBarVisible());
}
