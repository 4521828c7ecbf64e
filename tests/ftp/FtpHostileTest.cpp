// A printer that never ends what it sends: every read is bounded in lines,
// bytes and time, and data connections go only where the control
// connection goes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "FtpFixture.h"
#include "util/UniqueFd.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Step { Connect, SystemName, List };

struct HostileCase {
    const char* name;
    const char* scenario;
    Step failsAt;
    uint32_t code;
    int limitSeconds; // the control receive time-out is 2 s
};

const HostileCase kCases[] = {
    // A greeting that fails in any way is recorded as a bad greeting.
    {"greeting block that never closes", "when GREETING always do endless\n", Step::Connect, 611,
     5},
    {"greeting dripping one byte a second", "when GREETING always do drip 1\n", Step::Connect, 611,
     5},
    {"SITE SYSNAME block that never closes", "when SITE always do endless\n", Step::SystemName,
     kFtpErrReplyEndless, 5},
    {"SITE SYSNAME dripping", "when SITE always do drip 0.5\n", Step::SystemName, 20005, 5},
    {"listing data that never ends", "when LIST always do endless\n", Step::List,
     kFtpErrListingTooLarge, 30},
};

class FtpHostile : public FtpFixture {};

} // namespace

TEST_F(FtpHostile, EveryEndlessOrDrippingAnswerFailsWithinItsBound) {
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CMfpServer hostile;
        MfpServerOptions options;
        options.root = root.Path();
        options.scenario = c.scenario;
        options.maxSeconds = 60;
        ASSERT_TRUE(hostile.Start(options)) << hostile.Error();
        CFtpClient victim;
        victim.SetTrace(0);
        victim.SetPauseMs(0);
        victim.SetConnectTimeout(2);
        for (int which = 0; which < 2; ++which) {
            victim.SetCtrlTimeout(which, 2);
            victim.SetDataTimeout(which, 2);
        }
        const auto start = Clock::now();
        int ok = victim.Connect("127.0.0.1", "ADMIN", EncodeTestPassword("admin").c_str(),
                                hostile.Port());
        if (ok && c.failsAt != Step::Connect) {
            std::string name, rest;
            ok = victim.GetSystemName(name, rest);
            if (ok && c.failsAt == Step::List) {
                ok = victim.List(nullptr, 1);
            }
        }
        const auto seconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() /
            1000.0;
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(victim.LastError().Code(), c.code);
        EXPECT_LT(seconds, c.limitSeconds);
        EXPECT_EQ(victim.ListCount(), 0);
    }
}

// PASV names another loopback address where a second listener waits: the
// client takes only the port and connects to the control connection's peer.
TEST_F(FtpHostile, PasvAddressIsIgnoredAndOnlyItsPortTaken) {
    CUniqueFd other(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(other.IsValid());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    ASSERT_EQ(::inet_pton(AF_INET, "127.0.0.2", &address.sin_addr), 1);
    ASSERT_EQ(::bind(other.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(other.Get(), 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(other.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int otherPort = ntohs(address.sin_port);

    root.WriteFile("SCAN01/a.jpg", "abc");
    StartServer("when PASV always do pasv 127.0.0.2 " + std::to_string(otherPort) + "\n");
    ASSERT_EQ(LoginAdmin(), 1);
    std::string host;
    int port = 0;
    ASSERT_EQ(client.Pasv(host, port), 1);
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, otherPort);
    // Nothing listens on 127.0.0.1 at that port: the listing fails, and the
    // listener on 127.0.0.2 never sees a connection.
    EXPECT_EQ(client.List(nullptr, 1), 0);
    pollfd p{other.Get(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 200), 0);
}
