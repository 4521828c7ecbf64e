#pragma once

#include <string>

#include "util/UniqueFd.h"

// The single-instance claim: a per-user lock file plus a local socket.
// Claim(name) takes an exclusive flock on
// <runtime folder>/<escaped name>.lock and listens on
// <runtime folder>/window.sock; it fails while another process of the same
// user holds the lock. The object releases both when destroyed. A second
// start calls ActivateWindow, which asks the first one to raise its window.
class CSingleInstance {
public:
    CSingleInstance() = default;
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    [[nodiscard]] bool Claim(const std::string& name);
    void Release();
    bool IsClaimed() const { return m_lockFd.IsValid(); }
    // Non-blocking: true when another start asked this one to raise its
    // window since the last call (the GUI polls it from a timer, or watches
    // ActivationFd()).
    [[nodiscard]] bool TakeActivationRequest();
    int ActivationFd() const { return m_listenFd.Get(); }

private:
    CUniqueFd m_lockFd;
    CUniqueFd m_listenFd;
    std::string m_lockPath;
    std::string m_socketPath;
};

// The folder of the per-user lock and socket files, created 0700 and
// checked to belong to the user: $XDG_RUNTIME_DIR/arkleto/, else
// /tmp/arkleto-<uid>/. "" when it cannot be made safe.
std::string GetInstanceRuntimeFolder();
// Asks the running instance of this user to raise its window (sends
// "ACTIVATE <className>\t<title>\n" to window.sock). False when there is
// none.
bool ActivateWindow(const std::string& className, const std::string& title);
