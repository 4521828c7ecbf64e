/*
 * Follows a running job to its end and translates the outcome into an exit code. Attach has to
 * come before Run, because its callback is what sets the flag that ends Run's loop. The outcome
 * travels through atomics, since the callback may run on another thread.
 */
#include "cli/JobRunner.h"

#include "cli/ExitCodes.h"
#include "cli/TerminalJobView.h"
#include "session/FtpSession.h"
#include "session/JobHost.h"
#include "session/NotifyPump.h"
#include "session/NotifyRecord.h"

namespace {

constexpr int kDrainWaitMs = 100;
constexpr int kIdleRoundsAfterEnd = 10;

} // namespace

CJobRunner::CJobRunner(CFtpSession& session, CNotifyPump& pump, CTerminalJobView& view,
                       const std::atomic<int>* interrupted)
    : m_session(session), m_pump(pump), m_view(view), m_interrupted(interrupted) {}

bool CJobRunner::Interrupted() const {
    return m_interrupted != nullptr && m_interrupted->load() != 0;
}

void CJobRunner::Attach() {
    m_session.SetNotifyCallback([this](int kind, int id, int) {
        if (kind != kNotifyFinished) {
            return 0;
        }
        NotifyRecord record;
        if (m_session.GetRecord(kNotifyFinished, id, record, 1) == 1) {
            m_finishCode = record.code;
            m_warnings = (record.present & kHasNumbersB) != 0 ? record.numbersB[0] : 0;
        }
        // Set last: once Run sees the flag, the finish code and the warnings are already stored.
        m_finished = true;
        return 1;
    });
}

int CJobRunner::Run() {
    m_finished = false;
    m_finishCode = 0;
    m_warnings = 0;
    bool stopAsked = false;
    int idleRounds = 0;
    const auto handler = [this](int kind, int id) { m_session.HandleNotify(kind, id); };
    while (!m_finished) {
        const int handled = m_pump.Drain(handler, kDrainWaitMs);
        // The cancel is asked for once, then the loop goes on until the job itself reports its
        // end.
        if (Interrupted() && !stopAsked) {
            // The same path as a cancel in the progress window.
            stopAsked = true;
            m_view.RequestCancel();
            m_session.StopJob();
            continue;
        }
        // Eleven empty rounds in a row end the wait; any handled notification or a running job
        // starts the count again.
        if (handled == 0 && m_session.IsJobRunning() == 0) {
            // The end notification cannot be lost unless memory ran out.
            if (++idleRounds > kIdleRoundsAfterEnd) {
                m_finishCode = kJobFailedCode;
                break;
            }
        } else {
            idleRounds = 0;
        }
    }
    return m_finishCode;
}

int CJobRunner::ExitCodeFor(int finishCode) const {
    // Tested before the interrupt: a job that finished well despite a late Ctrl-C is still a
    // success.
    if (finishCode == 0) {
        return kExitOk;
    }
    if (finishCode == kJobCancelledCode || Interrupted()) {
        return kExitCancelled;
    }
    return kExitFailure;
}
