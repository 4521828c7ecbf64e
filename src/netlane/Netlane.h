#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netlane/NameLookup.h"
#include "util/UniqueFd.h"

// Error numbers reported by CNetlane::GetLastError().
inline constexpr int kNetOk = 0;
inline constexpr int kNetErrSocket = 20001;      // no socket could be created
inline constexpr int kNetErrResolve = 20002;     // the host name did not resolve
inline constexpr int kNetErrConnect = 20003;     // the peer refused or is unreachable
inline constexpr int kNetErrSendTimeout = 20004; // a send call ran out of time
inline constexpr int kNetErrRecvTimeout = 20005; // a receive call ran out of time
inline constexpr int kNetErrClosed = 20006;      // the peer closed the connection
inline constexpr int kNetErrSend = 20007;        // sending failed (reset, broken pipe)
inline constexpr int kNetErrRecv = 20008;        // receiving failed (reset)
inline constexpr int kNetErrBadHandle = 20009;   // unknown, closed or unconnected handle
inline constexpr int kNetErrConnectTimeout = 20010;
inline constexpr int kNetErrArgument = 20011;  // bad port, null buffer or negative count
inline constexpr int kNetErrCancelled = 20012; // a wait was cancelled (CancelWaits, InterruptAll)

// NetSetOption option numbers.
inline constexpr int kNetOptSendTimeout = 0;    // seconds a send call may wait
inline constexpr int kNetOptRecvTimeout = 1;    // seconds a receive call may wait
inline constexpr int kNetOptConnectTimeout = 2; // seconds a connect may take
// 1: gather small sends into 64 KiB before they leave (data connections);
// NetFlush sends what is gathered, NetClose drops it.
inline constexpr int kNetOptBulk = 3;

// NetPoll modes.
inline constexpr int kNetPollState = 0;    // report readability without waiting
inline constexpr int kNetPollReadable = 1; // wait at most limitMs for readability

// The socket layer under the FTP client. Each instance owns its handles and
// its last error number, so two clients never share state by accident.
// Handles are small numbers that are never reused by the same instance, which
// makes closing a stale handle harmless. All operations but ShutdownAll and
// CancelWaits belong to one thread at a time; those two may be called from
// any thread.
//
// Every wait (connect, send, receive, poll) also watches a cancel event of
// the instance and one of the process, so a cancel ends it at once instead
// of at its time-out.
class CNetlane {
public:
    CNetlane();
    ~CNetlane();
    CNetlane(const CNetlane&) = delete;
    CNetlane& operator=(const CNetlane&) = delete;

    int NetStartup();
    int NetCleanup();
    // A new stream socket handle, -1 on failure. The socket's address family
    // is chosen when it connects.
    [[nodiscard]] int NetSocket(int reserved);
    // Tolerates -1, closed and unknown handles.
    int NetClose(int handle);
    // host: dotted IPv4, IPv6 text or a host name. Non-zero when connected.
    // The connect time-out bounds the name's look-up and the connect
    // together (20010 when it passes); a cancel ends either at once.
    [[nodiscard]] int NetConnect(int handle, const char* host, int port);
    // Sends until count bytes moved, the send time-out elapsed (20004) or the
    // connection failed. Returns the bytes sent, -1 when nothing could be sent.
    // limitMs >= 0 bounds the waits instead of the send time-out option.
    [[nodiscard]] int NetSend(int handle, const void* buffer, int count, int limitMs = -1);
    // Sends what a bulk socket has gathered: 1 done, 0 failed (error set).
    [[nodiscard]] int NetFlush(int handle);
    // Receives until count bytes arrived, the receive time-out elapsed (20005)
    // or the peer ended (20006). Returns the bytes received, -1 on failure.
    // limitMs >= 0 bounds the waits instead of the receive time-out option.
    [[nodiscard]] int NetRecv(int handle, void* buffer, int count, int limitMs = -1);
    // kNetPollState: 1 when bytes are waiting, 0 when not, -1 for a bad
    // handle. kNetPollReadable: waits at most limitMs for bytes.
    int NetPoll(int handle, int mode, int limitMs);
    int NetSetOption(int handle, int option, int value);
    [[nodiscard]] int NetIsConnected(int handle);
    // The numeric address of the connected peer (IPv4 dotted or IPv6
    // text). 0 for a handle that is not connected.
    [[nodiscard]] int NetGetPeerAddress(int handle, std::string& out);
    int NetGetLastError() const { return m_lastError; }
    // Forgets the last error, so that a caller about to try again does not
    // take an earlier failure for the new one.
    void NetClearLastError() { m_lastError = kNetOk; }

    // Shuts down every open socket so that a thread blocked in this instance
    // returns promptly. Handles stay valid until closed.
    void ShutdownAll();

    // Ends every wait of this instance with 20012, now and until ResumeWaits;
    // the connections stay as they are. Any thread; async-signal-safe.
    void CancelWaits();
    void ResumeWaits();
    bool WaitsCancelled() const;

    // The same for every instance of the process, for good: what a stop
    // signal does. Async-signal-safe once PrepareInterrupt has run (every
    // constructor runs it).
    static void PrepareInterrupt();
    static void InterruptAll();
    [[nodiscard]] static bool IsInterrupted();
    // Undoes InterruptAll; for tests.
    static void ClearInterrupt();

    // A call made between slices of at most everyMs of every wait, on the
    // thread that waits, so that a thread blocked on the printer can keep a
    // window alive and take a cancel (CancelWaits from the pulse ends the
    // wait at once). A pulse that runs a wait of its own gets no nested
    // pulse. Owner thread only; an empty pulse or everyMs <= 0 removes it.
    using WaitPulse = std::function<void()>;
    void SetWaitPulse(WaitPulse pulse, int everyMs);
    void ClearWaitPulse() { SetWaitPulse(nullptr, 0); }

    // What looks host names up in place of getaddrinfo (empty: getaddrinfo),
    // e.g. a slow one in tests. Numeric addresses never reach it. It runs on
    // a helper thread and may outlive the call that started it.
    void SetResolver(CNameLookup::Resolver resolver) { m_resolver = std::move(resolver); }

private:
    struct Socket;
    Socket* Find(int handle);
    [[nodiscard]] int SendRaw(Socket* s, const char* p, int count, int limitMs);
    [[nodiscard]] bool FlushPending(Socket* s, int limitMs);
    int Fail(int error);
    // The addresses of host, looked up within the deadline; kNetOk or the
    // error number.
    [[nodiscard]] int Resolve(const char* host, int port,
                              std::chrono::steady_clock::time_point deadline,
                              CNameLookup::AddressList& out);
    // 1 ready, 0 time-out, -1 failure, kWaitCancelled when cancelled.
    [[nodiscard]] int WaitFor(int fd, short events, int ms);
    // Runs the pulse when it is due; the milliseconds until the next one
    // (-1 without a pulse).
    [[nodiscard]] int PulseIfDue();

    std::mutex m_tableLock; // guards m_sockets against ShutdownAll
    std::map<int, std::unique_ptr<Socket>> m_sockets;
    int m_nextHandle = 1;
    int m_lastError = kNetOk;
    int m_startups = 0;
    CUniqueFd m_cancelFd; // eventfd, readable while waits are cancelled
    std::atomic<bool> m_cancelled{false};
    WaitPulse m_pulse;
    int m_pulseMs = 0;
    bool m_inPulse = false;
    std::chrono::steady_clock::time_point m_nextPulse{};
    CNameLookup::Resolver m_resolver;
};
