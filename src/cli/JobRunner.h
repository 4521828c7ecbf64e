#pragma once

#include <atomic>

class CFtpSession;
class CNotifyPump;
class CTerminalJobView;

// Drives a backup or restore job of the session from the main thread to
// its end: drains the notifications, turns a stop signal into the job's
// cancel (the same path as a cancel in the progress window) and keeps what
// the end notification said.
class CJobRunner {
public:
    CJobRunner(CFtpSession& session, CNotifyPump& pump, CTerminalJobView& view,
               const std::atomic<int>* interrupted);
    CJobRunner(const CJobRunner&) = delete;
    CJobRunner& operator=(const CJobRunner&) = delete;

    // Listens for the end notification; once the session is created.
    void Attach();
    // Runs the started job until its end; the job's finish code.
    [[nodiscard]] int Run();
    // arkleto-cli's exit code for a job that did not succeed (or did: 0).
    [[nodiscard]] int ExitCodeFor(int finishCode) const;
    // What the end notification counted as warnings.
    [[nodiscard]] int Warnings() const { return m_warnings; }

private:
    [[nodiscard]] bool Interrupted() const;

    CFtpSession& m_session;
    CNotifyPump& m_pump;
    CTerminalJobView& m_view;
    const std::atomic<int>* m_interrupted;
    // Set by the end notification, which may be handled on the worker.
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_finishCode{0};
    std::atomic<int> m_warnings{0};
};
