// The socket layer against the printer simulator on loopback.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <netdb.h>

#include <gtest/gtest.h>

#include "MfpServer.h"
#include "PortHold.h"
#include "netlane/Netlane.h"
#include "netlane/WaitPulseScope.h"

namespace {

using Clock = std::chrono::steady_clock;

class NetlaneTest : public ::testing::Test {
protected:
    void SetUp() override { root.MakeBox("PUBLIC"); }

    // No port is set here; tests ask server.Port() for it after the start. On failure
    // server.Error() holds the reason, which callers print.
    bool StartServer(const std::string& listen = "127.0.0.1") {
        MfpServerOptions options;
        options.root = root.Path();
        options.listen = listen;
        return server.Start(options);
    }

    // A connected handle with 1-second send and receive time-outs.
    int Open(const char* host) {
        int h = net.NetSocket(0);
        if (h == -1 || !net.NetConnect(h, host, server.Port()))
            return -1;
        // Set once connected, so they bound the later sends and receives but not the connect
        // itself. The option counts in seconds.
        net.NetSetOption(h, kNetOptSendTimeout, 1);
        net.NetSetOption(h, kNetOptRecvTimeout, 1);
        return h;
    }

    // Takes one byte at a time so that nothing after the line feed is consumed. The carriage
    // return stays, which is why expected lines end in \r. A time-out or a closed connection ends
    // the line early and gives what had arrived.
    std::string ReadLine(int h) {
        std::string line;
        char c = 0;
        while (net.NetRecv(h, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // Destroyed in reverse order: the handles go first, then the server, and last the folder it
    // serves.
    CTempDir root;
    CMfpServer server;
    CNetlane net;
};

TEST_F(NetlaneTest, ConnectsByAddressAndByNameAndExchangesLines) {
    ASSERT_TRUE(StartServer()) << server.Error();
    for (const char* host : {"127.0.0.1", "localhost"}) {
        int h = Open(host);
        ASSERT_NE(h, -1) << host << " error " << net.NetGetLastError();
        EXPECT_EQ(net.NetIsConnected(h), 1);
        EXPECT_EQ(ReadLine(h), "220 ARKMFP FTP server ready.\r");
        const char noop[] = "NOOP\r\n";
        // Six bytes are the command with its line end; the array's closing zero is not sent.
        EXPECT_EQ(net.NetSend(h, noop, 6), 6);
        EXPECT_EQ(ReadLine(h), "200 NOOP command successful.\r");
        net.NetClose(h);
    }
}

TEST_F(NetlaneTest, ConnectsOverIpv6) {
    // A machine without IPv6 skips the test instead of failing it.
    if (!StartServer("::1"))
        GTEST_SKIP() << "no IPv6 loopback here: " << server.Error();
    int h = Open("::1");
    ASSERT_NE(h, -1) << net.NetGetLastError();
    EXPECT_EQ(ReadLine(h), "220 ARKMFP FTP server ready.\r");
}

TEST_F(NetlaneTest, ReceiveReturnsShortWithTimeoutNumberWhenNothingMoves) {
    ASSERT_TRUE(StartServer()) << server.Error();
    int h = Open("127.0.0.1");
    ASSERT_NE(h, -1);
    // The greeting must be read first, or the receive below would return its bytes instead of
    // waiting.
    ReadLine(h);
    char buffer[16];
    auto start = Clock::now();
    EXPECT_EQ(net.NetRecv(h, buffer, sizeof buffer), 0);
    auto elapsed = Clock::now() - start;
    EXPECT_EQ(net.NetGetLastError(), kNetErrRecvTimeout);
    // The limit is 1 second; the lower bound leaves a little room for timer rounding, the upper
    // one for a busy machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
}

TEST_F(NetlaneTest, PeerEndGivesShortCountWithClosedNumber) {
    ASSERT_TRUE(StartServer()) << server.Error();
    int h = Open("127.0.0.1");
    ASSERT_NE(h, -1);
    ReadLine(h);
    EXPECT_EQ(net.NetSend(h, "QUIT\r\n", 6), 6);
    char buffer[64] = {};
    // A receive tries to fill the whole buffer. Here 14 of the 64 bytes come before the peer
    // closes, so the count is short and the error number tells why.
    int n = net.NetRecv(h, buffer, sizeof buffer); // "221 Goodbye.\r\n", then the end
    // A result of -1 must not become a string length, where it would turn into a huge unsigned
    // number.
    EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "221 Goodbye.\r\n");
    EXPECT_EQ(net.NetGetLastError(), kNetErrClosed);
    // Once the end is reached, a further receive gives 0 with the same number at once.
    EXPECT_EQ(net.NetRecv(h, buffer, sizeof buffer), 0);
    EXPECT_EQ(net.NetGetLastError(), kNetErrClosed);
}

TEST_F(NetlaneTest, ConnectFailuresHaveStableNumbers) {
    ASSERT_TRUE(StartServer()) << server.Error();
    int port = server.Port();
    server.Stop(); // nothing listens there any more
    // Made only after Stop has given the port up; the connect must still be refused while it is
    // held.
    const CPortHold hold(port);
    ASSERT_TRUE(hold.Held());
    int h = net.NetSocket(0);
    EXPECT_EQ(net.NetConnect(h, "127.0.0.1", port), 0);
    EXPECT_EQ(net.NetGetLastError(), kNetErrConnect);
    EXPECT_EQ(net.NetIsConnected(h), 0);

    int g = net.NetSocket(0);
    // The .invalid ending is reserved and never resolves, so the failure belongs to the look-up
    // and not to the connect.
    EXPECT_EQ(net.NetConnect(g, "no-such-host.invalid", 21), 0);
    EXPECT_EQ(net.NetGetLastError(), kNetErrResolve);

    int k = net.NetSocket(0);
    // Port 0 is reported as a bad argument, not as a connect that failed.
    EXPECT_EQ(net.NetConnect(k, "127.0.0.1", 0), 0);
    EXPECT_EQ(net.NetGetLastError(), kNetErrArgument);
}

TEST_F(NetlaneTest, CloseToleratesMinusOneAndStaleHandles) {
    ASSERT_TRUE(StartServer()) << server.Error();
    int h = Open("127.0.0.1");
    ASSERT_NE(h, -1);
    net.NetClose(h);
    net.NetClose(h);
    net.NetClose(-1);
    net.NetClose(12345);
    EXPECT_EQ(net.NetIsConnected(h), 0);
    char c = 0;
    // A bad handle gives -1, while a time-out or a closed peer gives a count of 0 or more, so
    // callers can tell the two apart.
    EXPECT_EQ(net.NetRecv(h, &c, 1), -1);
    EXPECT_EQ(net.NetGetLastError(), kNetErrBadHandle);
    EXPECT_EQ(net.NetSend(h, &c, 1), -1);
    // A new socket never reuses the stale number.
    EXPECT_NE(net.NetSocket(0), h);
}

TEST_F(NetlaneTest, InstancesKeepTheirOwnHandlesAndErrors) {
    ASSERT_TRUE(StartServer()) << server.Error();
    CNetlane other;
    int mine = Open("127.0.0.1");
    ASSERT_NE(mine, -1);
    EXPECT_EQ(other.NetIsConnected(mine), 0);
    // Handle numbers mean something only to the instance that gave them out.
    other.NetClose(mine); // not the other's handle: nothing happens to ours
    EXPECT_EQ(net.NetIsConnected(mine), 1);
    int h = other.NetSocket(0);
    EXPECT_EQ(other.NetConnect(h, "no-such-host.invalid", 21), 0);
    EXPECT_EQ(other.NetGetLastError(), kNetErrResolve);
    // The failed look-up is recorded in the other instance alone; ours still shows its own last
    // result.
    EXPECT_EQ(net.NetGetLastError(), kNetOk);
}

TEST_F(NetlaneTest, PollReportsWaitingBytes) {
    ASSERT_TRUE(StartServer()) << server.Error();
    int h = Open("127.0.0.1");
    ASSERT_NE(h, -1);
    EXPECT_EQ(net.NetPoll(h, kNetPollReadable, 2000), 1); // the greeting
    ReadLine(h);
    // An open, idle connection gives 0 for its state; -1 is kept for a bad handle, and also for a
    // cancelled wait, as a later test shows.
    EXPECT_EQ(net.NetPoll(h, kNetPollState, 1000), 0);
    auto start = Clock::now();
    // With the greeting read nothing is waiting, so the poll lasts until its own limit of 200 ms
    // and reports 0.
    EXPECT_EQ(net.NetPoll(h, kNetPollReadable, 200), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(net.NetPoll(-1, kNetPollState, 0), -1);
}

TEST_F(NetlaneTest, ShutdownAllWakesABlockedReceive) {
    ASSERT_TRUE(StartServer()) << server.Error();
    int h = Open("127.0.0.1");
    ASSERT_NE(h, -1);
    ReadLine(h);
    net.ShutdownAll();
    char c = 0;
    EXPECT_EQ(net.NetRecv(h, &c, 1), 0);
    // The receive starts after the shutdown and must end because of it, not by running into the
    // 1-second limit.
    EXPECT_NE(net.NetGetLastError(), kNetErrRecvTimeout);
}

} // namespace

namespace {

// How a wait is cancelled, and when.
struct CancelCase {
    const char* name;
    bool processWide; // InterruptAll instead of the instance's CancelWaits
    bool beforeWait;  // cancelled before the wait starts
};
// A case prints as its name in test listings, not as its bytes.
void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class NetlaneCancelTest : public NetlaneTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    // The interrupt belongs to the process, so left set it would end the waits of later tests. The
    // thread must be joined before the fixture goes: it uses net, and destroying a std::thread
    // that is still joinable ends the program.
    void TearDown() override {
        CNetlane::ClearInterrupt();
        if (canceller.joinable())
            canceller.join();
    }
    void Cancel() {
        if (GetParam().processWide)
            CNetlane::InterruptAll();
        else
            net.CancelWaits();
    }
    // The delay lets the caller enter its wait first, so that the cancel arrives in the middle of
    // it.
    void CancelAfter(std::chrono::milliseconds delay) {
        canceller = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            Cancel();
        });
    }
    std::thread canceller;
};

// A receive that would wait 30 s ends at once with 20012, from another
// thread or before it starts; the connection stays usable afterwards.
TEST_P(NetlaneCancelTest, CancelEndsAReceiveAtOnceAndResumeRestoresWaits) {
    ASSERT_TRUE(StartServer()) << server.Error();
    int h = Open("127.0.0.1");
    ASSERT_NE(h, -1);
    ReadLine(h);
    // Far beyond the 3 seconds checked below, so only the cancel can explain an early end.
    net.NetSetOption(h, kNetOptRecvTimeout, 30);
    if (GetParam().beforeWait)
        Cancel();
    else
        CancelAfter(std::chrono::milliseconds(200));
    char buffer[16];
    const auto start = Clock::now();
    EXPECT_EQ(net.NetRecv(h, buffer, sizeof buffer), 0);
    EXPECT_EQ(net.NetGetLastError(), kNetErrCancelled);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    // A cancel stays in force: later waits are refused with -1 as well until it is taken back.
    EXPECT_EQ(net.NetPoll(h, kNetPollReadable, 5000), -1);
    EXPECT_EQ(net.NetGetLastError(), kNetErrCancelled);
    EXPECT_TRUE(net.WaitsCancelled());

    // Joined before the cancel is taken back, or a late Cancel could set it again.
    if (canceller.joinable())
        canceller.join();
    // Called for each case alike, since WaitsCancelled reports both the instance's own cancel and
    // the process-wide one.
    net.ResumeWaits();
    CNetlane::ClearInterrupt();
    EXPECT_FALSE(net.WaitsCancelled());
    // The cancelled receive has neither closed the connection nor lost its place in the dialogue.
    EXPECT_EQ(net.NetSend(h, "NOOP\r\n", 6), 6);
    EXPECT_EQ(ReadLine(h), "200 NOOP command successful.\r");
}

// Covers both kinds of cancel, each during and before the wait. GoogleTest uses the names in the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ways, NetlaneCancelTest,
                         ::testing::Values(CancelCase{"InstanceFromAnotherThread", false, false},
                                           CancelCase{"ProcessFromAnotherThread", true, false},
                                           CancelCase{"InstanceBeforeTheWait", false, true},
                                           CancelCase{"ProcessBeforeTheWait", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetlaneTest, CancelOfOneInstanceLeavesTheOthersWaiting) {
    ASSERT_TRUE(StartServer()) << server.Error();
    CNetlane other;
    // Cancelled before ours even connects, so the connect and the receive both have to ignore it.
    other.CancelWaits();
    int h = Open("127.0.0.1");
    ASSERT_NE(h, -1);
    EXPECT_FALSE(net.WaitsCancelled());
    EXPECT_EQ(ReadLine(h), "220 ARKMFP FTP server ready.\r");
}

// A pulse runs on the waiting thread between slices of a long wait without
// cutting it short; a wait of the pulse's own gets no nested pulse, and
// none runs once the scope has gone.
TEST_F(NetlaneTest, PulseRunsThroughoutAWaitThatStillEndsAtItsLimit) {
    ASSERT_TRUE(StartServer()) << server.Error();
    int h = Open("127.0.0.1");
    ASSERT_NE(h, -1);
    ReadLine(h);
    int calls = 0;
    int depth = 0;
    int deepest = 0;
    bool otherThread = false;
    const auto waiter = std::this_thread::get_id();
    char buffer[16];
    const auto start = Clock::now();
    {
        // The callback holds references to the locals above, so the scope must end before they do.
        // It is asked for every 20 ms.
        CWaitPulseScope<CNetlane> pulse(
            net,
            [&] {
                ++calls;
                // A pulse started from within the poll below would raise depth to 2, and deepest
                // would keep it.
                deepest = std::max(deepest, ++depth);
                otherThread |= std::this_thread::get_id() != waiter;
                net.NetPoll(h, kNetPollReadable, 60);
                --depth;
            },
            20);
        // The time spent in pulses counts towards the 700 ms. One round of 20 ms waiting and 60 ms
        // polling makes about eight calls, of which four are required.
        EXPECT_EQ(net.NetRecv(h, buffer, sizeof buffer, 700), 0);
    }
    const auto elapsed = Clock::now() - start;
    // The polls made by the pulse must not leave their own result behind; the number has to be
    // that of the receive.
    EXPECT_EQ(net.NetGetLastError(), kNetErrRecvTimeout);
    EXPECT_GE(elapsed, std::chrono::milliseconds(650));
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    EXPECT_GE(calls, 4);
    EXPECT_EQ(deepest, 1);
    EXPECT_FALSE(otherThread);
    const int before = calls;
    // Long enough for several pulses, had the callback still been in place.
    EXPECT_EQ(net.NetRecv(h, buffer, sizeof buffer, 200), 0);
    EXPECT_EQ(calls, before);
}

// A pulse that cancels the waits ends a 30-second receive at once; resumed,
// the connection works as before.
TEST_F(NetlaneTest, CancelFromThePulseEndsTheWait) {
    ASSERT_TRUE(StartServer()) << server.Error();
    int h = Open("127.0.0.1");
    ASSERT_NE(h, -1);
    ReadLine(h);
    net.NetSetOption(h, kNetOptRecvTimeout, 30);
    int calls = 0;
    char buffer[16];
    const auto start = Clock::now();
    {
        CWaitPulseScope<CNetlane> pulse(
            net,
            [&] {
                // The third call comes after about 150 ms. The exact count checked below shows
                // that no pulse follows once the waits are cancelled.
                if (++calls == 3)
                    net.CancelWaits();
            },
            50);
        EXPECT_EQ(net.NetRecv(h, buffer, sizeof buffer), 0);
    }
    EXPECT_EQ(net.NetGetLastError(), kNetErrCancelled);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(calls, 3);
    net.ResumeWaits();
    EXPECT_EQ(net.NetSend(h, "NOOP\r\n", 6), 6);
    EXPECT_EQ(ReadLine(h), "200 NOOP command successful.\r");
}

// A limit given to the call beats the socket's time-out option.
TEST_F(NetlaneTest, ReceiveLimitBoundsTheWait) {
    ASSERT_TRUE(StartServer()) << server.Error();
    int h = Open("127.0.0.1");
    ASSERT_NE(h, -1);
    ReadLine(h);
    // The option counts in seconds and the limit of the call in milliseconds: 30 s here against
    // 300 ms below.
    net.NetSetOption(h, kNetOptRecvTimeout, 30);
    char buffer[16];
    const auto start = Clock::now();
    EXPECT_EQ(net.NetRecv(h, buffer, sizeof buffer, 300), 0);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(net.NetGetLastError(), kNetErrRecvTimeout);
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    EXPECT_LT(elapsed, std::chrono::seconds(3));
}

// A resolver that answers for any name with 127.0.0.1, once released. It may
// outlive the call that started it (and the test), so it holds nothing of
// the test's own.
class CSlowResolver {
public:
    // The returned function holds its own share of the gate, so a look-up still running after this
    // object has gone finds its lock and counters alive.
    CNameLookup::Resolver Get() {
        return [gate = m_gate](const char*, const char* service, const addrinfo* hints,
                               addrinfo** result) {
            std::unique_lock lock(gate->lock);
            ++gate->started;
            gate->changed.notify_all();
            // Gives up the lock while it waits, so that Release can get in. After 30 seconds it
            // answers even without a release, and no thread hangs for good.
            gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->open; });
            // The lock is kept from here until the function returns, so a thread waiting in Ended
            // sees the new count only when getaddrinfo has finished.
            ++gate->ended;
            gate->changed.notify_all();
            // The hints are const and must not be null, so a copy is changed. AI_NUMERICHOST keeps
            // getaddrinfo from asking a name server, while the caller's address family still
            // applies.
            addrinfo numeric = *hints;
            numeric.ai_flags |= AI_NUMERICHOST;
            return ::getaddrinfo("127.0.0.1", service, &numeric, result);
        };
    }
    // The gate is never shut again: look-ups that start later pass straight through.
    void Release() {
        std::lock_guard lock(m_gate->lock);
        m_gate->open = true;
        m_gate->changed.notify_all();
    }
    // Waits (bounded) until count look-ups have started or ended.
    bool Started(int count) { return WaitCount(m_gate->started, count); }
    bool Ended(int count) { return WaitCount(m_gate->ended, count); }
    int StartedSoFar() {
        std::lock_guard lock(m_gate->lock);
        return m_gate->started;
    }
    // Lets the look-ups that have started finish, for at most 20 seconds, so they do not run on
    // into the next test. Each call takes the lock by itself, since std::mutex cannot be locked
    // twice by one thread.
    ~CSlowResolver() {
        Release();
        Ended(StartedSoFar());
    }

private:
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        int started = 0;
        int ended = 0;
    };
    // The counter comes by reference because the predicate must read its present value, under the
    // lock, each time it is woken; a copy would never change.
    bool WaitCount(const int& counter, int count) {
        std::unique_lock lock(m_gate->lock);
        return m_gate->changed.wait_for(lock, std::chrono::seconds(20),
                                        [&] { return counter >= count; });
    }
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

// A name's look-up that the resolver holds up ends like any other wait: a
// cancel of the instance or of the process, or one from the pulse, ends it
// at once, and the connect time-out bounds it. The look-up then ends by
// itself later and its result is freed.
struct LookupStop {
    const char* name;
    // kBefore cancels the instance ahead of the connect; kTimeout cancels nothing and lets the
    // connect time-out act.
    enum { kInstance, kProcess, kPulse, kTimeout, kBefore } how;
    int expected;
};
// A case prints as its name in test listings, not as its bytes.
void PrintTo(const LookupStop& c, std::ostream* os) {
    *os << c.name;
}

class NetlaneLookupTest : public NetlaneTest, public ::testing::WithParamInterface<LookupStop> {
protected:
    // The thread works with resolver and net, so it has to be joined before either is destroyed.
    void TearDown() override {
        CNetlane::ClearInterrupt();
        if (canceller.joinable())
            canceller.join();
    }
    CSlowResolver resolver;
    std::thread canceller;
};

TEST_P(NetlaneLookupTest, ASlowLookupEndsAtOnceOnCancelAndAtTheConnectTimeout) {
    const LookupStop& c = GetParam();
    net.SetResolver(resolver.Get());
    const int h = net.NetSocket(0);
    // Only the time-out case gets 1 second; with 30 in the others, an early end must come from the
    // cancel.
    net.NetSetOption(h, kNetOptConnectTimeout, c.how == LookupStop::kTimeout ? 1 : 30);
    if (c.how == LookupStop::kInstance || c.how == LookupStop::kProcess) {
        canceller = std::thread([this, how = c.how] {
            // Waits until the look-up is really under way, so that the cancel meets it and not the
            // time before. If none starts within 20 seconds the thread leaves without cancelling.
            if (!resolver.Started(1))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (how == LookupStop::kInstance)
                net.CancelWaits();
            else
                CNetlane::InterruptAll();
        });
    }
    if (c.how == LookupStop::kBefore)
        net.CancelWaits();
    int pulses = 0;
    // In place for each case, but the callback acts only for kPulse, where the third call, after
    // about 150 ms, cancels from the waiting thread itself.
    CWaitPulseScope<CNetlane> pulse(
        net,
        [&] {
            if (c.how == LookupStop::kPulse && ++pulses == 3)
                net.CancelWaits();
        },
        50);
    const auto start = Clock::now();
    // The gate is still shut, so the connect has to return while its look-up is held up.
    EXPECT_EQ(net.NetConnect(h, "printer.test", 21), 0);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(net.NetGetLastError(), c.expected);
    EXPECT_EQ(net.NetIsConnected(h), 0);
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    if (c.how == LookupStop::kTimeout) {
        EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    }
    // The abandoned look-up goes on until released and then ends; a
    // cancelled instance starts none.
    EXPECT_EQ(resolver.StartedSoFar(), c.how == LookupStop::kBefore ? 0 : 1);
    resolver.Release();
    // With a cancel beforehand no look-up was started, and waiting for 0 succeeds at once.
    EXPECT_TRUE(resolver.Ended(resolver.StartedSoFar()));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NetlaneLookupTest,
    ::testing::Values(LookupStop{"InstanceCancel", LookupStop::kInstance, kNetErrCancelled},
                      LookupStop{"ProcessInterrupt", LookupStop::kProcess, kNetErrCancelled},
                      LookupStop{"CancelFromThePulse", LookupStop::kPulse, kNetErrCancelled},
                      LookupStop{"ConnectTimeout", LookupStop::kTimeout, kNetErrConnectTimeout},
                      LookupStop{"CancelledBefore", LookupStop::kBefore, kNetErrCancelled}),
    [](const auto& info) { return std::string(info.param.name); });

// A look-up that answers in time connects to what it found; a numeric
// address never goes through the resolver.
TEST_F(NetlaneTest, ANameLooksUpOffTheWaitingThreadAndConnects) {
    ASSERT_TRUE(StartServer()) << server.Error();
    CSlowResolver resolver;
    // Opened in advance, so the look-up is answered without delay.
    resolver.Release();
    net.SetResolver(resolver.Get());
    // The name exists only for this resolver, which turns it into the loopback address with the
    // port of the server.
    int h = Open("printer.test");
    ASSERT_NE(h, -1) << net.NetGetLastError();
    EXPECT_EQ(ReadLine(h), "220 ARKMFP FTP server ready.\r");
    int g = Open("127.0.0.1");
    ASSERT_NE(g, -1) << net.NetGetLastError();
    // Still 1 after two connects: the numeric address was used directly.
    EXPECT_EQ(resolver.StartedSoFar(), 1);
}

} // namespace
