/*
 * Carries termination signals into the Qt event loop through a pipe: OnSignal writes a byte, the
 * notifier sees the read end become readable, and OnReadable runs the callback as ordinary code,
 * free of the limits of a signal handler. The pipe is global because a handler receives no object
 * pointer.
 */
#include "app/gui/TerminationWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    // The next one of the same kind ends the program at once.
    ::signal(signal, SIG_DFL);
}

} // namespace

CTerminationWatch::CTerminationWatch(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    // The pipe is made once and reused by a later instance. Non-blocking ends keep the handler
    // from hanging on a full pipe and let the read loop stop at an empty one.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CTerminationWatch::OnReadable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

CTerminationWatch::~CTerminationWatch() {
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
}

void CTerminationWatch::OnReadable() {
    char bytes[16];
    // Empties the pipe first, so several queued signals lead to one callback.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (m_onSignal)
        m_onSignal();
}
