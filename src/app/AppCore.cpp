/*
 * Runs the program's life in a fixed order and leaves the window work to the shell. Start loads
 * the settings, cleans the cache, claims the single instance, checks the system and the viewer,
 * and only then creates the window and the session; the first step that fails or finishes the job
 * ends it. Shutdown disconnects first, then cleans, saves and releases what Start set up. Both
 * work on the same settings, cache and session members.
 */
#include "app/AppCore.h"

#include <strings.h>
#include <unistd.h>

#include "app/AppEvents.h"
#include "app/AppShell.h"
#include "app/SessionSetup.h"
#include "backup/BackupSet.h"
#include "backup/RestoreSet.h"
#include "config/AutostartEntry.h"
#include "config/SettingsPaths.h"
#include "util/BusyScope.h"
#include "util/MessageReport.h"
#include "util/OsVersion.h"
#include "util/Paths.h"

namespace {

constexpr uint32_t kUnsupportedSystemCode = 125;
constexpr uint32_t kUnsupportedSystemMessage = 2051;
constexpr uint32_t kNoViewerCode = 126;
constexpr uint32_t kNoViewerMessage = 2050;
constexpr uint32_t kSupportedBit = 0x100;

// The program's own path, as the logon entry starts it.
std::string ProgramPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        return std::string();
    }
    return std::string(path, static_cast<std::size_t>(n));
}

} // namespace

CAppCore::CAppCore() : m_tempSection(m_cache) {}

// Defaulted here because the header only forward-declares CBackupSet and CRestoreSet, and
// unique_ptr needs their full types to delete them.
CAppCore::~CAppCore() = default;

bool CAppCore::IsCleanRun(const std::vector<std::string>& args) {
    return args.size() == 1 && strcasecmp(args[0].c_str(), kCleanSwitch) == 0;
}

bool CAppCore::IsSupportedSystem(int version) {
    // The sign is tested first, since -1 cast to unsigned has every bit set and would pass. 0x105
    // passes, 0x0FF does not.
    return version >= 0 && (static_cast<uint32_t>(version) & kSupportedBit) != 0;
}

bool CAppCore::LoadSettings() {
    // Without a writable user folder the settings go to the temporary one.
    (void)ProbeUserFolder();
    if (!m_settings.LoadResourceLibrary()) {
        ShowMessage();
        return false;
    }
    m_settings.SetTempFileSection(&m_tempSection);
    m_settings.LoadAll();
    return true;
}

bool CAppCore::CheckPrerequisites() {
    if (!IsSupportedSystem(GetOsVersion())) {
        SetMessageId(kUnsupportedSystemCode, kUnsupportedSystemMessage, kStyleStop);
        ShowMessage();
        return false;
    }
    std::string viewer;
    if (!GetViewerPath(viewer) || ::access(viewer.c_str(), X_OK) != 0) {
        SetMessageId(kNoViewerCode, kNoViewerMessage, kStyleStop);
        ShowMessage();
        return false;
    }
    return true;
}

bool CAppCore::SetUpSession(IAppShell& shell) {
    if (m_session.Create(shell.NotifyTarget()) != 1) {
        ShowMessage();
        return false;
    }
    m_session.SetJobView(shell.JobView());
    ConfigureSession(m_session, m_settings, &m_cache);
    return true;
}

void CAppCore::UpdateAutostart() {
    // Failures are ignored: the program works without the logon entry.
    (void)CAutostartEntry::Update(m_settings.GetAutoDelete() != 0, ProgramPath());
}

StartOutcome CAppCore::Start(const std::vector<std::string>& args, IAppShell& shell) {
    if (!LoadSettings()) {
        return StartOutcome::kFailed;
    }
    m_cache.CleanAtStartup();
    // A cleaning run ends before the claim, so it needs neither a window nor the single-instance
    // name.
    if (IsCleanRun(args)) {
        return StartOutcome::kDone;
    }
    if (!m_instance.Claim(kSingleInstanceName)) {
        ActivateWindow(kMainWindowClass, "");
        return StartOutcome::kDone;
    }
    if (!CheckPrerequisites()) {
        return StartOutcome::kFailed;
    }
    if (!shell.CreateMainWindow()) {
        return StartOutcome::kFailed;
    }
    m_settings.SetPdfLibraryStarted(shell.StartPdfLibrary() ? 1 : 0);
    if (!SetUpSession(shell)) {
        return StartOutcome::kFailed;
    }
    UpdateAutostart();
    shell.SendEvent(kEventStartup, 0, 0);
    return StartOutcome::kRun;
}

int CAppCore::Disconnect(IAppShell& shell) {
    if (m_session.IsLoggedIn() != 1) {
        return 1;
    }
    CBusyScope busy(&shell);
    // The job stops while the session is still logged in, and the shell hears of the disconnect
    // before and after Logout.
    m_session.StopJob();
    shell.SendEvent(kEventDisconnecting, 0, 0);
    m_session.Logout();
    shell.SendEvent(kEventDisconnected, 0, 0);
    return 1;
}

void CAppCore::Shutdown(IAppShell& shell) {
    CBusyScope busy(&shell);
    Disconnect(shell);
    m_cache.CleanAtExit();
    // Settings that cannot be written at exit keep the values of the file.
    (void)m_settings.SaveAll();
    // The flag records a successful start, so a library that never started is not stopped;
    // clearing it keeps a second call from stopping it twice.
    if (m_settings.GetPdfLibraryStarted() == 1) {
        shell.StopPdfLibrary();
        m_settings.SetPdfLibraryStarted(0);
    }
    m_settings.FreeResourceLibrary();
    m_backupSet.reset();
    m_restoreSet.reset();
    // Released last, so a new start finds the name taken until the cache is cleaned and the
    // settings are saved.
    m_instance.Release();
}
