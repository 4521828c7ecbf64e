/*
 * Counts nested holds and, when the last one ends, runs the resume callback if something was
 * marked deferred meanwhile.
 */
#include "ui/dialogs/NotifyGate.h"

#include <utility>

namespace {

int g_holds = 0;
bool g_deferred = false;

std::function<void()>& ResumeCallback() {
    static std::function<void()> resume;
    return resume;
}

} // namespace

bool CNotifyGate::IsOpen() {
    return g_holds == 0;
}

void CNotifyGate::Close() {
    ++g_holds;
}

void CNotifyGate::Open() {
    if (g_holds > 0)
        --g_holds;
    if (g_holds == 0 && g_deferred) {
        // Cleared before the callback runs, so a new MarkDeferred made inside it is kept for the
        // next opening.
        g_deferred = false;
        if (ResumeCallback())
            ResumeCallback()();
    }
}

void CNotifyGate::SetResumeCallback(std::function<void()> resume) {
    ResumeCallback() = std::move(resume);
}

void CNotifyGate::MarkDeferred() {
    g_deferred = true;
}
