#include "cli/StopSignals.h"

#include <csignal>

#include "netlane/Netlane.h"
#include "session/FtpWorker.h"

namespace {

std::atomic<std::atomic<int>*> g_flag{nullptr};
std::atomic<int> g_caught{0};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only lock-free atomic stores and an eventfd write: async-signal-safe.
void OnStop(int number) {
    g_caught.store(number);
    if (std::atomic<int>* flag = g_flag.load()) {
        flag->store(1);
    }
    JobCancelFlag().store(1);
    CNetlane::InterruptAll();
}

} // namespace

void CStopSignals::IgnoreBrokenPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

bool CStopSignals::CatchStops(std::atomic<int>* flag) {
    static_assert(std::atomic<int>::is_always_lock_free);
    static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);
    CNetlane::PrepareInterrupt();
    JobCancelFlag(); // made before a handler may touch it
    g_flag.store(flag);
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    for (int number : kStopSignals) {
        sigaddset(&action.sa_mask, number);
    }
    // No SA_RESTART: a blocking wait of the front end (a child's end, a
    // prompt) returns with EINTR and sees the flag.
    bool ok = true;
    for (int number : kStopSignals) {
        ok = sigaction(number, &action, nullptr) == 0 && ok;
    }
    return ok;
}

int CStopSignals::Caught() {
    return g_caught.load();
}
