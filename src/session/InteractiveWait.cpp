/*
 * Turns the client's periodic wait pulses into a delayed progress window whose Cancel ends the
 * waits, and undoes that cancel when the object goes.
 */
#include "session/InteractiveWait.h"

#include "ftp/FtpClient.h"
#include "session/JobView.h"

namespace {

// A bar without a known end: the printer says nothing of how long it takes.
constexpr int kUnknownPercent = -1;

} // namespace

CInteractiveWait::CInteractiveWait(CFtpClient& client, IJobView* view, const std::string& text)
    : m_client(client), m_view(view), m_start(std::chrono::steady_clock::now()),
      m_pulse(client, view != nullptr ? CNetlane::WaitPulse([this] { Pulse(); }) : nullptr,
              kPulseMs) {
    if (m_view != nullptr)
        m_view->OpenFetchProgress(text);
}

CInteractiveWait::~CInteractiveWait() {
    if (m_view != nullptr)
        m_view->CloseFetchProgress();
    // Without this the client would stay cancelled for the next operation; a wait that was not
    // cancelled here leaves the client alone.
    if (m_cancelled)
        m_client.ResumeIo();
}

void CInteractiveWait::Pulse() {
    if (m_cancelled)
        return;
    if (!m_shown) {
        // A pulse at 950 ms still returns here; one at 1000 ms or later shows the window.
        if (std::chrono::steady_clock::now() - m_start < std::chrono::milliseconds(kShowAfterMs))
            return;
        m_view->ShowFetchProgress();
        m_view->SetFetchPercent(kUnknownPercent);
        m_shown = true;
    }
    if (m_view->FetchCancelled()) {
        m_cancelled = true;
        m_client.CancelIo();
    }
}
