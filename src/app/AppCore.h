#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cache/LocalCache.h"
#include "cache/TempFileSection.h"
#include "config/AppSettings.h"
#include "session/FtpSession.h"
#include "util/SingleInstance.h"

class CBackupSet;
class CRestoreSet;
class IAppShell;

// The fixed names of the application's start-up.
inline constexpr const char* kSingleInstanceName = "MFP ARK TOOLKIT SINGLE INSTANCE";
inline constexpr const char* kMainWindowClass = "MFP ARK TOOLKIT MAIN WINDOW";
inline constexpr const char* kCleanSwitch = "/clean";

// How a start-up ended.
enum class StartOutcome {
    kRun,    // the windows are up: run the event loop, then Shutdown
    kDone,   // a cleaning run, or another instance was asked to show itself
    kFailed, // a step failed; its message has been shown
};

// The application without its windows: the start-up and shutdown order of
// the program, the settings, the local cache, the device session and the
// single-instance claim. The window steps are calls into IAppShell.
class CAppCore {
public:
    CAppCore();
    ~CAppCore();
    CAppCore(const CAppCore&) = delete;
    CAppCore& operator=(const CAppCore&) = delete;

    // args are the command-line arguments after the program's own path.
    StartOutcome Start(const std::vector<std::string>& args, IAppShell& shell);
    // After the main window closed: disconnect, cache clean-up on exit, save
    // the settings, stop the PDF library, unload the resource library, drop
    // the remaining set objects.
    void Shutdown(IAppShell& shell);
    // With the session logged in: stop a running job, event 1203, Logout,
    // event 1204, under a wait cursor. Always 1.
    int Disconnect(IAppShell& shell);

    // Exactly one argument equal to "/clean" in any case.
    [[nodiscard]] static bool IsCleanRun(const std::vector<std::string>& args);
    // The operating-system check: bit 0x100 of the version means supported.
    [[nodiscard]] static bool IsSupportedSystem(int version);

    CAppSettings& Settings() { return m_settings; }
    CLocalCache& Cache() { return m_cache; }
    CFtpSession& Session() { return m_session; }
    CSingleInstance& Instance() { return m_instance; }
    // The set objects of a backup or restore in progress, owned here.
    std::unique_ptr<CBackupSet>& BackupSet() { return m_backupSet; }
    std::unique_ptr<CRestoreSet>& RestoreSet() { return m_restoreSet; }

private:
    bool LoadSettings();
    [[nodiscard]] bool CheckPrerequisites();
    bool SetUpSession(IAppShell& shell);
    void UpdateAutostart();

    CAppSettings m_settings;
    CLocalCache m_cache;
    CTempFileSection m_tempSection;
    CFtpSession m_session;
    CSingleInstance m_instance;
    std::unique_ptr<CBackupSet> m_backupSet;
    std::unique_ptr<CRestoreSet> m_restoreSet;
};
