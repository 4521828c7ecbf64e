#pragma once

#include <chrono>
#include <string>

#include "netlane/WaitPulseScope.h"

class CFtpClient;
class IJobView;

// The wait of one interactive operation (log-in, a listing, rename, delete)
// on the thread that owns the session. The job view's fetch window opens
// hidden and appears once the printer has been silent for about a second;
// from then on every wait slice keeps it alive and reads its Cancel, which
// ends the client's waits at once. Nothing is pumped before the window
// shows, as only the shown window keeps the program from starting more
// printer work meanwhile. Without a view the waits only run their
// time-outs, as before.
class CInteractiveWait {
public:
    CInteractiveWait(CFtpClient& client, IJobView* view, const std::string& text);
    ~CInteractiveWait();
    CInteractiveWait(const CInteractiveWait&) = delete;
    CInteractiveWait& operator=(const CInteractiveWait&) = delete;

    // Whether the person cancelled; the operation's failure is the cancel
    // then, not a fault of the printer.
    bool Cancelled() const { return m_cancelled; }

    static constexpr int kShowAfterMs = 1000;
    static constexpr int kPulseMs = 100;

private:
    void Pulse();

    CFtpClient& m_client;
    IJobView* m_view;
    std::chrono::steady_clock::time_point m_start;
    bool m_shown = false;
    bool m_cancelled = false;
    CWaitPulseScope<CFtpClient> m_pulse;
};
