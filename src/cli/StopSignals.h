#pragma once

#include <atomic>

// How arkleto-cli answers the system's stop signals. SIGINT, SIGTERM and
// SIGHUP become a cancel of the running work: the front end's flag, the
// job's cancel flag, and a wake-up of every network wait, so a transfer
// stalled on the printer ends at once and the job takes its cancel path
// (partial set deleted, exit 130). SIGPIPE is ignored: a closed output pipe
// is a write error, never the end of a job that has done its work.
class CStopSignals {
public:
    static void IgnoreBrokenPipe();
    // flag (kept for the life of the process) is set to 1 on a stop signal.
    [[nodiscard]] static bool CatchStops(std::atomic<int>* flag);
    // The last stop signal caught, 0 for none.
    [[nodiscard]] static int Caught();
};
