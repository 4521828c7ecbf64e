#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppCore.h"
#include "app/AppShell.h"
#include "app/gui/CommandRules.h"
#include "app/gui/QtNotifyTarget.h"
#include "backup/gui/JobCommands.h"
#include "ui/dialogs/GuiJobView.h"
#include "ui/dialogs/MessageBoxPresenter.h"
#include "ui/frame/DocumentHost.h"
#include "ui/printer/PrinterCommands.h"
#include "util/CommandSink.h"

class CMainFrame;
class CSessionGuard;
class IFrameDocument;
class QSocketNotifier;

// The application object of the desktop program: runs the start-up and
// shutdown of the core with the main window, the PDF page library and the
// Qt notification target; handles the menu and tool bar commands and keeps
// their enabled and checked states, from one place, whenever the state
// changes; offers every application event to itself, the main window and
// the document (SendEvent).
class CArkletoApp : public QObject, public IAppShell, public IDocumentHost, public ICommandSink {
    Q_OBJECT
public:
    using DocumentFactory = std::function<std::unique_ptr<IFrameDocument>(IDocumentHost&)>;

    CArkletoApp();
    ~CArkletoApp() override;
    CArkletoApp(const CArkletoApp&) = delete;
    CArkletoApp& operator=(const CArkletoApp&) = delete;

    // The document the frame holds; by default the file list's document.
    void SetDocumentFactory(DocumentFactory factory) { m_documentFactory = std::move(factory); }
    // Quits the event loop when the main window has closed (tests turn it
    // off).
    void SetQuitOnClose(bool quit) { m_quitOnClose = quit; }

    // args: the command line after the program's path.
    StartOutcome Start(const std::vector<std::string>& args);
    // The main window closes: the core's shutdown, then the document.
    void OnClose();
    bool IsShutDown() const { return m_shutDown; }

    // A menu, tool bar or accelerator command.
    void OnCommand(unsigned id);
    // The command states as the rules see them now.
    CommandState CurrentState() const;
    // With the session logged in: stop a running job, 1203, Logout, 1204.
    int Disconnect();

    // IAppShell
    [[nodiscard]] bool CreateMainWindow() override;
    [[nodiscard]] bool StartPdfLibrary() override;
    void StopPdfLibrary() override;
    INotifyTarget* NotifyTarget() override { return &m_notify; }
    IJobView* JobView() override { return &m_jobView; }
    [[nodiscard]] int SendEvent(int code, int a, int b) override;
    void SetBusy(bool busy) override { m_jobView.SetBusy(busy); }

    // IDocumentHost
    CFtpSession& Session() override { return m_core.Session(); }
    CAppSettings& Settings() override { return m_core.Settings(); }
    CLocalCache& Cache() override { return m_core.Cache(); }
    bool PostCommand(unsigned id) override;
    [[nodiscard]] int BuildViewerEnvironment(std::vector<char>& block) override;
    void PdfLibraryGoingAway(int a) override;
    void UpdateCommandStates() override;

    // ICommandSink
    [[nodiscard]] bool RouteCommand(unsigned id, unsigned code) override;

    CAppCore& Core() { return m_core; }
    CMainFrame* Frame() const { return m_frame.get(); }
    IFrameDocument* Document() const { return m_document.get(); }
    CGuiJobView& JobWindows() { return m_jobView; }
    CQtNotifyTarget& Notifications() { return m_notify; }
    CSessionGuard* Guard() const { return m_guard.get(); }

private:
    void OnAppEvent(int code, int a, int b);
    void RunPostedCommands();
    void WatchActivation();
    void OnActivationRequest();

    // Command handlers; the argument comes from the command table.
    friend class CCommandTable;
    void OnConnect(int);
    void OnReconnect(int);
    void OnDisconnectCommand(int);
    void OnSendEvent(int event);
    void OnFileCommandShowing(int event);
    void OnDisplayMode(int mode);
    void OnSortKey(int key);
    void OnThumbnailType(int type);
    void OnPrinterSetup(int);
    void OnOptions(int);
    void OnBackup(int);
    void OnRestore(int);
    void OnShowLastLog(int);
    void OnPdfSize(int);
    void OnAbout(int);
    void OnExit(int);
    void OnToggleToolBar(int);
    void OnToggleStatusBar(int);

    // Declared before the core: the session holds pointers to them until
    // it is gone.
    CMessageBoxPresenter m_presenter;
    CQtNotifyTarget m_notify;
    CGuiJobView m_jobView;
    CAppCore m_core;
    std::unique_ptr<CMainFrame> m_frame;
    // The commands with dialogs; the main window is their owner once it
    // exists.
    CPrinterCommands m_printers;
    CJobCommands m_jobs;
    std::unique_ptr<IFrameDocument> m_document;
    DocumentFactory m_documentFactory;
    std::unique_ptr<CSessionGuard> m_guard;
    std::unique_ptr<QSocketNotifier> m_activation;
    std::vector<unsigned> m_posted;
    bool m_jobWasRunning = false;
    bool m_shutDown = false;
    bool m_quitOnClose = true;
};
