// A cancel ends every wait of the client at once, and a reply or a data read
// ends within its time-out however the printer paces what it sends.
#include <chrono>
#include <thread>

#include "FtpFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class FtpCancel : public FtpFixture {
protected:
    void SetUp() override {
        FtpFixture::SetUp();
        root.WriteFile("PUBLIC/a.jpg", TestBytes(64 * 1024));
        for (const char* name : {"b.jpg", "c.tif", "d.pdf", "e.jpg"})
            root.WriteFile(std::string("PUBLIC/") + name, "bytes");
        // Every wait would last half a minute if nothing cut it short.
        client.SetConnectTimeout(30);
        for (int which = 0; which < 2; ++which) {
            client.SetCtrlTimeout(which, 30);
            client.SetDataTimeout(which, 30);
        }
    }
    void TearDown() override {
        if (canceller.joinable())
            canceller.join();
        CNetlane::ClearInterrupt();
        FtpFixture::TearDown();
    }
    int LoginPublic() { return Login("PUBLIC", "public"); }

    std::thread canceller;
};

enum class Step { Connect, Retr, List, Type };

struct StallCase {
    const char* name;
    const char* scenario;
    Step step;        // the step that stalls; logged in first unless it is Connect
    bool processWide; // a stop signal's InterruptAll instead of CancelIo
};
// A case prints as its name in test listings, not as its bytes.
void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

const StallCase kStalls[] = {
    {"RetrData", "when RETR do datastall 60\n", Step::Retr, false},
    {"ListData", "when LIST do datastall 60\n", Step::List, true},
    {"Reply", "when TYPE do stall 60\n", Step::Type, false},
    {"MultiLineReply", "when TYPE do reply 200-a\\n200-b\\n200 c\nwhen TYPE do driplines 60\n",
     Step::Type, true},
    {"Greeting", "when GREETING do drip 60\n", Step::Connect, false},
};

class FtpCancelStall : public FtpCancel, public ::testing::WithParamInterface<StallCase> {
protected:
    int Run(Step step) {
        std::string content;
        switch (step) {
        case Step::Connect:
            return LoginPublic();
        case Step::Retr:
            return Download("a.jpg", content) ? 1 : 0;
        case Step::List:
            return client.List(nullptr, kFtpListKindFile);
        case Step::Type:
            return client.SetType(kFtpTypeBinary);
        }
        return 0;
    }
};

TEST_P(FtpCancelStall, CancelEndsTheStalledStepAtOnceAndResumeRestoresTheClient) {
    const StallCase& c = GetParam();
    StartServer(c.scenario);
    const bool connectStalls = c.step == Step::Connect;
    if (!connectStalls) {
        ASSERT_EQ(LoginPublic(), 1);
    }
    canceller = std::thread([this, &c] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (c.processWide)
            CNetlane::InterruptAll();
        else
            client.CancelIo();
    });
    const auto start = Clock::now();
    EXPECT_EQ(Run(c.step), 0);
    const double seconds = SecondsSince(start);
    EXPECT_GE(seconds, 0.25);
    EXPECT_LT(seconds, 3.0);
    if (!connectStalls) {
        // A bad greeting is what Connect records whatever ended it.
        EXPECT_EQ(client.LastError().Code(), static_cast<uint32_t>(kNetErrCancelled));
    }
    EXPECT_TRUE(client.IoCancelled());

    canceller.join();
    CNetlane::ClearInterrupt();
    client.ResumeIo();
    EXPECT_FALSE(client.IoCancelled());
    ASSERT_EQ(LoginPublic(), 1) << client.LastError().Text();
    EXPECT_EQ(client.Noop(), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, FtpCancelStall, ::testing::ValuesIn(kStalls),
                         [](const auto& info) { return std::string(info.param.name); });

// A command whose reply wait was cancelled is not sent again on a fresh
// connection, and a cancelled client sends nothing new.
TEST_F(FtpCancel, ACancelledCommandIsNeverRetriedNorFollowedByOthers) {
    StartServer("when TYPE do stall 60\n");
    ASSERT_EQ(LoginPublic(), 1);
    client.SetReconnect(1);
    canceller = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        client.CancelIo();
    });
    EXPECT_EQ(client.SetType(kFtpTypeBinary), 0);
    EXPECT_EQ(client.Noop(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server.Transcript(), (std::vector<std::string>{"USER PUBLIC", "PASS", "TYPE I"}));
}

struct DripCase {
    const char* name;
    const char* scenario;
    int timeoutSeconds;
};
// A case prints as its name in test listings, not as its bytes.
void PrintTo(const DripCase& c, std::ostream* os) {
    *os << c.name;
}

// One line every g seconds against a time-out T > g: the reply ends at T,
// not at the first line that arrives after T.
const DripCase kDrips[] = {
    {"LinesEvery0_6sAgainst1s",
     "when NOOP do reply 200-1\\n200-2\\n200-3\\n200-4\\n200-5\\n200 end\n"
     "when NOOP do driplines 0.6\n",
     1},
    {"LinesEvery1_9sAgainst2s",
     "when NOOP do reply 200-1\\n200-2\\n200-3\\n200 end\nwhen NOOP do driplines 1.9\n", 2},
};

class FtpReplyDrip : public FtpCancel, public ::testing::WithParamInterface<DripCase> {};

TEST_P(FtpReplyDrip, AWholeReplyEndsWithinTheTimeout) {
    const DripCase& c = GetParam();
    StartServer(c.scenario);
    client.SetCtrlTimeout(1, c.timeoutSeconds);
    ASSERT_EQ(LoginPublic(), 1);
    int code = 0;
    std::string reply;
    const auto start = Clock::now();
    EXPECT_EQ(client.Command("NOOP", code, reply, 1), 0);
    const double seconds = SecondsSince(start);
    EXPECT_TRUE(Recorded({20005, 2163}));
    EXPECT_GE(seconds, c.timeoutSeconds - 0.1);
    EXPECT_LT(seconds, c.timeoutSeconds + 1.0);
}

INSTANTIATE_TEST_SUITE_P(Paces, FtpReplyDrip, ::testing::ValuesIn(kDrips),
                         [](const auto& info) { return std::string(info.param.name); });

// A data read that stalls ends at the data time-out, counted from its start.
TEST_F(FtpCancel, AStalledDataReadEndsAtTheDataTimeout) {
    StartServer("when RETR do datastall 60\n");
    client.SetDataTimeout(1, 2);
    ASSERT_EQ(LoginPublic(), 1);
    ASSERT_EQ(client.SetType(kFtpTypeBinary), 1);
    ASSERT_EQ(client.OpenTransfer("a.jpg", kFtpDirDownload), 1);
    char block[512];
    int n = 0;
    auto start = Clock::now();
    while ((n = client.ReadData(block, sizeof block)) > 0) {
        start = Clock::now();
    }
    const double seconds = SecondsSince(start);
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(Recorded({20005, 2163}));
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 3.0);
}

} // namespace
