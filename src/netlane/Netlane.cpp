/*
 * Gives blocking-style calls with time-outs over non-blocking stream sockets, each named by an
 * integer handle. NetSocket only makes a table entry; NetConnect resolves the host and gives the
 * entry its descriptor, and sending, receiving and polling are refused before that. Connect, send
 * and receive try the system call first and enter WaitFor when it would block. There the socket,
 * the instance's cancel and the process-wide interrupt are polled together, and the optional pulse
 * runs. A cancel lasts until ResumeWaits and an interrupt until ClearInterrupt.
 */
#include "netlane/Netlane.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "util/UniqueFd.h"

namespace {

using Clock = std::chrono::steady_clock;

// Without an explicit connect time-out a connect still ends, rather than
// waiting for the kernel's two-minute give-up.
constexpr int kDefaultConnectSeconds = 20;
constexpr int kDefaultIoSeconds = 1;
// Both the size of the read-ahead buffer and the remaining count from which NetRecv bypasses it.
constexpr std::size_t kReadAhead = 64 * 1024;
// Uploads hand over this much per send: fewer wake-ups of the receiver.
constexpr std::size_t kSendGather = 256 * 1024;

// A call's deadline starts at its first wait: until then it only moves bytes.
class CLazyDeadline {
public:
    explicit CLazyDeadline(int ms) : m_ms(ms) {}
    // Later calls return the same moment, so several waits within one call share a single limit
    // instead of each starting afresh.
    Clock::time_point Get() {
        if (!m_set) {
            m_deadline = Clock::now() + std::chrono::milliseconds(m_ms);
            m_set = true;
        }
        return m_deadline;
    }

private:
    int m_ms;
    bool m_set = false;
    Clock::time_point m_deadline{};
};

// Never negative, because WaitFor takes a negative time as no limit at all. Fractions are cut off:
// 0.9 ms left gives 0.
int RemainingMs(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Kept apart from poll's own results, 0 for a time-out and -1 for a failure.
constexpr int kWaitCancelled = -2;

// The error number of a wait that did not become ready.
int WaitError(int ready, int timeoutNumber, int failureNumber) {
    if (ready == 0)
        return timeoutNumber;
    return ready == kWaitCancelled ? kNetErrCancelled : failureNumber;
}

// The process-wide interrupt: a flag and an eventfd that stays readable once
// written, so every wait of every instance sees it.
std::atomic<bool> g_interrupted{false};
// While this is -1, poll skips the entry and Signal and Drain do nothing.
std::atomic<int> g_interruptFd{-1};

void Signal(int fd) {
    if (fd < 0)
        return;
    const uint64_t one = 1;
    // A full counter stays readable, which is all a wait needs.
    [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
}

// One read resets an eventfd's counter to zero; the next fails with EAGAIN because the descriptor
// is non-blocking, and that ends the loop.
void Drain(int fd) {
    uint64_t value = 0;
    if (fd >= 0)
        while (::read(fd, &value, sizeof value) > 0) {
        }
}

} // namespace

// The static makes one descriptor for the whole process, however many instances are constructed;
// later calls store the same number again.
void CNetlane::PrepareInterrupt() {
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    g_interruptFd.store(fd);
}

// The flag must come before the event: a waiter woken without a flag takes the event for stale and
// drains it.
void CNetlane::InterruptAll() {
    g_interrupted.store(true);
    Signal(g_interruptFd.load());
}

bool CNetlane::IsInterrupted() {
    return g_interrupted.load();
}

void CNetlane::ClearInterrupt() {
    g_interrupted.store(false);
    Drain(g_interruptFd.load());
}

// Sticky: the wait in progress and every later one on this instance end as cancelled until
// ResumeWaits.
void CNetlane::CancelWaits() {
    m_cancelled.store(true);
    Signal(m_cancelFd.Get());
}

void CNetlane::ResumeWaits() {
    m_cancelled.store(false);
    Drain(m_cancelFd.Get());
}

bool CNetlane::WaitsCancelled() const {
    return m_cancelled.load() || g_interrupted.load();
}

// Waits for the events on fd, the instance's cancel and the process's
// interrupt together; a wait never starts once cancelled.
int CNetlane::WaitFor(int fd, short events, int ms) {
    pollfd p[3] = {
        {fd, events, 0}, {m_cancelFd.Get(), POLLIN, 0}, {g_interruptFd.load(), POLLIN, 0}};
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        // The pulse runs before the flags are tested, so a pulse that calls CancelWaits ends this
        // very wait.
        const int pulseIn = m_pulse ? PulseIfDue() : -1;
        if (WaitsCancelled())
            return kWaitCancelled;
        const int left = ms < 0 ? -1 : RemainingMs(deadline);
        // A slice that ends for the pulse is not the wait's time-out.
        const bool sliced = pulseIn >= 0 && (left < 0 || pulseIn < left);
        // With 5000 ms left and a pulse due in 200 ms this polls for 200 ms, then goes round to
        // run the pulse and polls again with about 4800 ms left.
        int r = ::poll(p, 3, sliced ? pulseIn : left);
        if (WaitsCancelled())
            return kWaitCancelled;
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0 && sliced)
            continue;
        if (r <= 0)
            return r;
        // Errors and hang-ups count as ready too; the caller's next system call on the socket then
        // tells which it was.
        if (p[0].revents != 0)
            return 1;
        // A cancel or an interrupt that was undone meanwhile: wait on. The
        // flags are set before the events, so an event without its flag is
        // stale.
        Drain(m_cancelFd.Get());
        // A cancel arriving just before these drains is not lost: its flag is already set, and the
        // next round tests the flags before it polls.
        Drain(g_interruptFd.load());
    }
}

// An empty pulse or an interval of 0 or less removes the current one. The pulse has no thread of
// its own: it runs only inside WaitFor, first when everyMs has passed from now.
void CNetlane::SetWaitPulse(WaitPulse pulse, int everyMs) {
    if (!pulse || everyMs <= 0) {
        m_pulse = nullptr;
        m_pulseMs = 0;
        return;
    }
    m_pulse = std::move(pulse);
    m_pulseMs = everyMs;
    m_nextPulse = Clock::now() + std::chrono::milliseconds(everyMs);
}

// Runs the pulse when its time has come and returns the milliseconds until the next one, or -1
// when there is none to wait for. A wait made from within the pulse gets -1 as well, so the pulse
// never nests.
int CNetlane::PulseIfDue() {
    if (m_inPulse)
        return -1;
    if (Clock::now() >= m_nextPulse) {
        // A guard object, so that the flag is cleared even when the pulse throws.
        struct Reentry {
            bool& flag;
            explicit Reentry(bool& f) : flag(f) { flag = true; }
            ~Reentry() { flag = false; }
        } reentry(m_inPulse);
        // A copy: the pulse may replace or remove itself.
        const WaitPulse pulse = m_pulse;
        pulse();
        if (!m_pulse)
            return -1;
        // Counted from the end of the pulse, so a slow pulse does not leave a backlog of overdue
        // ones.
        m_nextPulse = Clock::now() + std::chrono::milliseconds(m_pulseMs);
    }
    // Rounded up: a slice of 0 before the pulse is due would spin.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_nextPulse - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// The state behind one handle. fd stays -1 until NetConnect succeeds, and from then on the Socket
// owns it.
struct CNetlane::Socket {
    int fd = -1;
    bool connected = false;
    int sendSeconds = kDefaultIoSeconds;
    int recvSeconds = kDefaultIoSeconds;
    // -1 means not set, which NetConnect replaces with the default; 0 is a real limit.
    int connectSeconds = -1;
    bool bulk = false;
    std::vector<char> pending; // gathered sends of a bulk socket
    bool peerEnded = false;
    // Read-ahead: one recv fills it, small reads are served from it.
    std::vector<char> buffer;
    // The unread bytes are buffer[begin, end). After a recv of 1000 bytes and a read of 300, begin
    // is 300, end is 1000 and Buffered gives 700.
    std::size_t begin = 0;
    std::size_t end = 0;

    ~Socket() {
        if (fd >= 0)
            ::close(fd);
    }
    std::size_t Buffered() const { return end - begin; }
};

// The interrupt's descriptor is made here, so it is in place before the instance's first wait.
CNetlane::CNetlane() : m_cancelFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    PrepareInterrupt();
}

CNetlane::~CNetlane() = default;

int CNetlane::NetStartup() {
    ++m_startups;
    return 1;
}

// Only balances the count of NetStartup, never below 0; open sockets are left alone.
int CNetlane::NetCleanup() {
    if (m_startups > 0)
        --m_startups;
    return 1;
}

// Records the number for the caller to ask about and returns it; it does not end the calling
// method.
int CNetlane::Fail(int error) {
    m_lastError = error;
    return error;
}

// Null for a handle never given out or already closed. The table holds the Socket by pointer, so
// the result survives changes to other entries but not NetClose of this one.
CNetlane::Socket* CNetlane::Find(int handle) {
    auto it = m_sockets.find(handle);
    return it == m_sockets.end() ? nullptr : it->second.get();
}

// No descriptor is opened yet, since the address family is known only after NetConnect has
// resolved the host.
int CNetlane::NetSocket(int /*reserved*/) {
    std::lock_guard lock(m_tableLock);
    int handle = m_nextHandle++;
    if (handle <= 0) { // wrapped after two billion sockets
        Fail(kNetErrSocket);
        return -1;
    }
    m_sockets.emplace(handle, std::make_unique<Socket>());
    return handle;
}

int CNetlane::NetClose(int handle) {
    // Declared outside the locked block, so the descriptor is closed after the table lock is
    // released. Bytes still gathered on a bulk socket are dropped with it; NetFlush has to come
    // first.
    std::unique_ptr<Socket> doomed;
    {
        std::lock_guard lock(m_tableLock);
        auto it = m_sockets.find(handle);
        if (it == m_sockets.end())
            return 0;
        doomed = std::move(it->second);
        m_sockets.erase(it);
    }
    return 1; // the socket closes as doomed goes
}

int CNetlane::NetSetOption(int handle, int option, int value) {
    Socket* s = Find(handle);
    if (!s) {
        Fail(kNetErrBadHandle);
        return 0;
    }
    // Refused for every option, so a connect time-out once set cannot be put back to the -1 that
    // selects the default.
    if (value < 0) {
        Fail(kNetErrArgument);
        return 0;
    }
    switch (option) {
    case kNetOptSendTimeout:
        s->sendSeconds = value;
        return 1;
    case kNetOptRecvTimeout:
        s->recvSeconds = value;
        return 1;
    case kNetOptConnectTimeout:
        s->connectSeconds = value;
        return 1;
    case kNetOptBulk:
        s->bulk = value != 0;
        return 1;
    default:
        Fail(kNetErrArgument);
        return 0;
    }
}

// Tries the resolved addresses in order until one connects. A failed call leaves the entry without
// a descriptor, so the same handle can be tried again; a connected one is refused.
int CNetlane::NetConnect(int handle, const char* host, int port) {
    Socket* s = Find(handle);
    if (!s || s->fd >= 0) {
        Fail(kNetErrBadHandle);
        return 0;
    }
    if (!host || !*host || port <= 0 || port > 65535) {
        Fail(kNetErrArgument);
        return 0;
    }
    const int seconds = s->connectSeconds >= 0 ? s->connectSeconds : kDefaultConnectSeconds;
    // One limit for the look-up and all addresses together: of 20 seconds, a look-up that took 3
    // leaves 17 for connecting.
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    CNameLookup::AddressList list(nullptr, ::freeaddrinfo);
    if (const int resolved = Resolve(host, port, deadline, list); resolved != kNetOk) {
        Fail(resolved);
        return 0;
    }
    int error = kNetErrConnect;
    for (addrinfo* a = list.get(); a; a = a->ai_next) {
        CUniqueFd candidate(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!candidate.IsValid()) {
            error = kNetErrSocket;
            continue;
        }
        const int fd = candidate.Get();
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS) {
            int ready = WaitFor(fd, POLLOUT, RemainingMs(deadline));
            // The limit is shared, so after a time-out or a cancel no further address is tried,
            // whereas a refused connection moves on to the next.
            if (ready == 0 || ready == kWaitCancelled) {
                error = ready == 0 ? kNetErrConnectTimeout : kNetErrCancelled;
                break;
            }
            // Writable only says that the attempt has ended; SO_ERROR says whether it succeeded.
            int soError = 0;
            socklen_t len = sizeof soError;
            if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) < 0 ||
                soError != 0) {
                continue;
            }
            r = 0;
        }
        if (r < 0) {
            continue;
        }
        // ShutdownAll reads fd under this lock, possibly from another thread. Release hands the
        // descriptor to the Socket, so candidate no longer closes it.
        std::lock_guard lock(m_tableLock);
        s->fd = candidate.Release();
        s->connected = true;
        m_lastError = kNetOk;
        return 1;
    }
    Fail(error);
    return 0;
}

// Tries the host as a numeric address first and starts a look-up thread only when it is a name.
// Returns kNetOk with a non-empty list, or the error number.
int CNetlane::Resolve(const char* host, int port, Clock::time_point deadline,
                      CNameLookup::AddressList& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Every address is tried in turn, so no address-configuration filter:
    // it would hide loopback names on a machine without other interfaces.
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    const std::string service = std::to_string(port);
    // A numeric address needs no look-up and never waits.
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host, service.c_str(), &hints, &found);
    out.reset(found);
    // With AI_NUMERICHOST a name yields EAI_NONAME; any other result, good or bad, is final.
    if (rc != EAI_NONAME)
        return rc == 0 && found ? kNetOk : kNetErrResolve;
    // A cancelled instance starts no look-up it would abandon at once.
    if (WaitsCancelled())
        return kNetErrCancelled;
    hints.ai_flags = AI_NUMERICSERV;
    CNameLookup lookup;
    if (!lookup.Start(m_resolver, host, service, hints))
        return kNetErrResolve;
    // When this wait ends early, lookup goes out of scope and its thread finishes unattended.
    const int ready = WaitFor(lookup.ReadyFd(), POLLIN, RemainingMs(deadline));
    if (ready != 1)
        return WaitError(ready, kNetErrConnectTimeout, kNetErrResolve);
    rc = lookup.Take(out);
    return rc == 0 && out ? kNetOk : kNetErrResolve;
}

// Sends until all bytes moved, the time-out elapsed or the connection failed;
// returns the bytes moved and leaves the error number set.
int CNetlane::SendRaw(Socket* s, const char* p, int count, int limitMs) {
    int sent = 0;
    CLazyDeadline deadline(limitMs >= 0 ? limitMs : s->sendSeconds * 1000);
    m_lastError = kNetOk;
    while (sent < count) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error here rather than a
        // SIGPIPE, which by default ends the process.
        ssize_t n = ::send(s->fd, p + sent, static_cast<std::size_t>(count - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int ready = WaitFor(s->fd, POLLOUT, RemainingMs(deadline.Get()));
            if (ready > 0)
                continue;
            Fail(WaitError(ready, kNetErrSendTimeout, kNetErrSend));
            return sent;
        }
        Fail(kNetErrSend);
        return sent;
    }
    return sent;
}

// Sends the gathered bytes and keeps whatever did not go, so a later flush goes on at the right
// byte. True only when nothing is left.
bool CNetlane::FlushPending(Socket* s, int limitMs) {
    if (s->pending.empty())
        return true;
    int size = static_cast<int>(s->pending.size());
    int sent = SendRaw(s, s->pending.data(), size, limitMs);
    s->pending.erase(s->pending.begin(), s->pending.begin() + sent);
    return sent == size;
}

// On a bulk socket a returned count may only mean that the bytes were gathered, so an error in
// sending them shows up in a later NetSend or NetFlush.
int CNetlane::NetSend(int handle, const void* buffer, int count, int limitMs) {
    Socket* s = Find(handle);
    if (!s || !s->connected) {
        Fail(kNetErrBadHandle);
        return -1;
    }
    if (!buffer || count < 0) {
        Fail(kNetErrArgument);
        return -1;
    }
    const char* p = static_cast<const char*>(buffer);
    if (s->bulk) {
        // Small blocks gather into whole segments; NetFlush sends the rest.
        if (s->pending.size() + static_cast<std::size_t>(count) <= kSendGather) {
            s->pending.insert(s->pending.end(), p, p + count);
            m_lastError = kNetOk;
            return count;
        }
        // Older bytes must leave before the new block to keep the stream in order. With 200 KiB
        // gathered and a block of 100 KiB, the 200 are sent and the 100 start a new gathering; a
        // block of 256 KiB or more is then sent directly.
        if (!FlushPending(s, limitMs))
            return -1;
        if (static_cast<std::size_t>(count) < kSendGather) {
            s->pending.assign(p, p + count);
            return count;
        }
    }
    int sent = SendRaw(s, p, count, limitMs);
    // -1 is kept for a failure with nothing moved. A time-out or cancel with nothing moved gives
    // 0, and the error number tells them from a full send.
    return sent == 0 && m_lastError == kNetErrSend ? -1 : sent;
}

int CNetlane::NetFlush(int handle) {
    Socket* s = Find(handle);
    if (!s || !s->connected) {
        Fail(kNetErrBadHandle);
        return 0;
    }
    // -1 selects the socket's own send time-out.
    return FlushPending(s, -1) ? 1 : 0;
}

// Reads until count bytes are there, the peer ends, the limit passes or an error comes. A result
// below count always goes with an error number, so callers should look at both.
int CNetlane::NetRecv(int handle, void* buffer, int count, int limitMs) {
    Socket* s = Find(handle);
    if (!s || !s->connected) {
        Fail(kNetErrBadHandle);
        return -1;
    }
    if (!buffer || count < 0) {
        Fail(kNetErrArgument);
        return -1;
    }
    char* out = static_cast<char*>(buffer);
    int got = 0;
    CLazyDeadline deadline(limitMs >= 0 ? limitMs : s->recvSeconds * 1000);
    m_lastError = kNetOk;
    while (got < count) {
        // Buffered bytes go out before any recv; otherwise a direct read could overtake them.
        if (s->Buffered() > 0) {
            std::size_t take = std::min<std::size_t>(s->Buffered(), count - got);
            std::memcpy(out + got, s->buffer.data() + s->begin, take);
            s->begin += take;
            got += static_cast<int>(take);
            continue;
        }
        if (s->peerEnded) {
            Fail(kNetErrClosed);
            return got;
        }
        if (s->buffer.empty())
            s->buffer.resize(kReadAhead);
        // The buffer is used up here, so both marks can go back to its start.
        s->begin = s->end = 0;
        // Large reads go straight into the caller's buffer.
        bool direct = static_cast<std::size_t>(count - got) >= kReadAhead;
        char* target = direct ? out + got : s->buffer.data();
        std::size_t room = direct ? static_cast<std::size_t>(count - got) : kReadAhead;
        ssize_t n = ::recv(s->fd, target, room, 0);
        if (n > 0) {
            if (direct)
                got += static_cast<int>(n);
            else
                s->end = static_cast<std::size_t>(n);
            continue;
        }
        // Remembered rather than returned, so the next round reports kNetErrClosed and later calls
        // do so without another recv.
        if (n == 0) {
            s->peerEnded = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            int ready = WaitFor(s->fd, POLLIN, RemainingMs(deadline.Get()));
            if (ready > 0)
                continue;
            // A wait that ends unready gives back what has arrived, even if that is 0 bytes.
            Fail(WaitError(ready, kNetErrRecvTimeout, kNetErrRecv));
            return got;
        }
        Fail(kNetErrRecv);
        return got > 0 ? got : -1;
    }
    return got;
}

int CNetlane::NetPoll(int handle, int mode, int limitMs) {
    Socket* s = Find(handle);
    if (!s || !s->connected) {
        Fail(kNetErrBadHandle);
        return -1;
    }
    // Buffered bytes are invisible to poll, so they are checked first. A peer that has ended
    // counts as readable because NetRecv would return at once.
    if (s->Buffered() > 0 || s->peerEnded)
        return 1;
    // A negative limit becomes 0 here, since WaitFor would wait for ever on it.
    int wait = mode == kNetPollReadable ? std::max(limitMs, 0) : 0;
    int ready = WaitFor(s->fd, POLLIN, wait);
    if (ready == kWaitCancelled)
        Fail(kNetErrCancelled);
    return ready > 0 ? 1 : (ready == 0 ? 0 : -1);
}

// Asks the kernel as well as the flag, because connected is not cleared when the connection
// breaks.
int CNetlane::NetIsConnected(int handle) {
    Socket* s = Find(handle);
    if (!s || !s->connected)
        return 0;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    return ::getpeername(s->fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 ? 1 : 0;
}

int CNetlane::NetGetPeerAddress(int handle, std::string& out) {
    out.clear();
    Socket* s = Find(handle);
    if (!s || !s->connected)
        return 0;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(s->fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return 0;
    char text[NI_MAXHOST];
    // NI_NUMERICHOST keeps this to formatting the address, with no reverse look-up that could
    // block.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), len, text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return 0;
    out = text;
    return 1;
}

// Ends the traffic but keeps descriptors and handles: waits on these sockets wake up, and each
// handle still needs NetClose. The lock keeps NetClose from removing entries during the walk.
void CNetlane::ShutdownAll() {
    std::lock_guard lock(m_tableLock);
    for (auto& entry : m_sockets) {
        if (entry.second->fd >= 0)
            ::shutdown(entry.second->fd, SHUT_RDWR);
    }
}
