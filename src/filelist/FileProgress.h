#pragma once

#include <chrono>
#include <string>

class IJobView;

// The single-file progress window of one operation on the user-interface
// thread: opened hidden, shown once its delay has passed, closed (and the
// wait cursor taken back) when the object goes. A null view shows nothing
// and never cancels.
class CFileProgress {
public:
    // showAfterMs 0 shows the window at once; busy sets the wait cursor
    // for the object's lifetime.
    CFileProgress(IJobView* view, const std::string& text, int showAfterMs, bool busy);
    ~CFileProgress();
    CFileProgress(const CFileProgress&) = delete;
    CFileProgress& operator=(const CFileProgress&) = delete;

    void SetPercent(int percent);
    // Asks the window; once the person cancelled it stays true, because the
    // window forgets a cancel it has reported.
    bool Cancelled();

private:
    IJobView* m_view;
    bool m_busy;
    bool m_shown = false;
    bool m_cancelled = false;
    std::chrono::steady_clock::time_point m_showAt;
};
