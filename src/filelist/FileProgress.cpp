/*
 * Drives the view's single progress window from construction to destruction, with no timer of its
 * own: percent reports also serve as the clock check that reveals a delayed window.
 */
#include "filelist/FileProgress.h"

#include "session/JobView.h"

CFileProgress::CFileProgress(IJobView* view, const std::string& text, int showAfterMs, bool busy)
    : m_view(view), m_busy(busy && view != nullptr),
      m_showAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(showAfterMs)) {
    if (m_view == nullptr)
        return;
    if (m_busy)
        m_view->SetBusy(true);
    m_view->OpenFetchProgress(text);
    if (showAfterMs <= 0) {
        m_view->ShowFetchProgress();
        m_shown = true;
    }
}

CFileProgress::~CFileProgress() {
    if (m_view == nullptr)
        return;
    m_view->CloseFetchProgress();
    if (m_busy)
        m_view->SetBusy(false);
}

void CFileProgress::SetPercent(int percent) {
    if (m_view == nullptr)
        return;
    // With showAfterMs 500, a report at 300 ms updates the still hidden window; the first report
    // at 500 ms or later shows it, so a short operation never flashes one.
    if (!m_shown && std::chrono::steady_clock::now() >= m_showAt) {
        m_view->ShowFetchProgress();
        m_shown = true;
    }
    m_view->SetFetchPercent(percent);
}

bool CFileProgress::Cancelled() {
    if (m_view != nullptr && !m_cancelled)
        m_cancelled = m_view->FetchCancelled();
    return m_cancelled;
}
