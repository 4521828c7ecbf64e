// The control channel against arkmfp: login, replies, reconnection, safety.

#include <chrono>
#include <string>
#include <vector>

#include "FtpFixture.h"
#include "PortHold.h"

namespace {

using Lines = std::vector<std::string>;
using FtpControl = FtpFixture;

// The plain session other tests build on: log in, ask SITE SYSNAME, quit. GetSystemName splits the
// answer into the part before the colon and the part after it, here "ARKMFP-C1000" and "ARKMFP
// 1.0".
TEST_F(FtpControl, AdminLoginAndSystemName) {
    StartServer();
    ASSERT_EQ(LoginAdmin(), 1) << client.LastError().Text();
    EXPECT_EQ(client.IsConnected(), 1);
    std::string name, rest;
    ASSERT_EQ(client.GetSystemName(name, rest), 1);
    EXPECT_EQ(name, "ARKMFP-C1000");
    EXPECT_EQ(rest, "ARKMFP 1.0");
    EXPECT_EQ(client.Quit(), 1);
    // The transcript holds PASS without its argument, so a comparison against it never needs the
    // password.
    EXPECT_EQ(server.Transcript(), (Lines{"USER ADMIN", "PASS", "SITE SYSNAME", "QUIT"}));
}

TEST_F(FtpControl, DefaultAccountsAndBoxLogin) {
    root.MakeBox("BOX02");
    StartServer();
    EXPECT_EQ(Login("BOXLIST", "boxlist"), 1);
    EXPECT_EQ(Login("PUBLIC", "public"), 1);
    EXPECT_EQ(Login("BOX02", "box"), 1);
    EXPECT_EQ(Login("PUBLIC", "wrong"), 0);
    // A wrong password gives 937 and an unknown box 938, the codes that PassRepliesByDetail gets
    // from "530 1||" and "530 2||". The message id is 2153 both times, so only the code tells the
    // two apart.
    EXPECT_TRUE(Recorded({937, 2153}));
    EXPECT_EQ(client.IsConnected(), 0);
    EXPECT_EQ(Login("NOSUCHBOX", "box"), 0);
    EXPECT_TRUE(Recorded({938, 2153}));
}

TEST_F(FtpControl, EmptyPasswordLogsIn) {
    // The dash in the account line stands for an empty password: SCAN01 logs in with "" below.
    StartServer("account SCAN01 -");
    EXPECT_EQ(client.Connect("127.0.0.1", "SCAN01", "", server.Port()), 1)
        << client.LastError().Text();
    // A null password has to log in just as an empty one does.
    EXPECT_EQ(client.Connect("127.0.0.1", "SCAN01", nullptr, server.Port()), 1);
}

TEST_F(FtpControl, EmptyUserSendsNothingAfterTheGreeting) {
    StartServer();
    EXPECT_EQ(client.Connect("127.0.0.1", "", "x", server.Port()), 0);
    EXPECT_EQ(client.IsConnected(), 0);
    EXPECT_TRUE(server.Transcript().empty());
}

// Pins how a refused PASS is turned into a recorded row. For 530 and 830 the number before the
// bars picks the code: "530 4||x" gives 939. A detail without a row of its own (9) and a text
// without bars both end in 902, while one of more than three characters, such as 12345, cannot be
// read and ends in 892.
TEST_F(FtpControl, PassRepliesByDetail) {
    struct Case {
        const char* reply;
        Row row;
    } cases[] = {
        {"421 closing", {604, 2162, 0x10}},
        {"500 what", {674, 2153}},
        {"502 no", {865, 2006}},
        {"503 order", {820, 2006}},
        {"530 1||x", {937, 2153}},
        {"530 2||x", {938, 2153}},
        {"530 3||x", {940, 2166}},
        {"530 4||x", {939, 2153}},
        {"530 5||x", {941, 2006}},
        {"530 9||x", {902, 2165}},
        {"530 Login incorrect", {902, 2165}},
        {"530 12345||x", {892, 2165}},
        {"703 busy", {737, 2156}},
        {"803 x", {626, 2171}},
        {"830 x", {609, 2172}},
        {"830 0||x", {609, 2172}},
        {"830 1||x", {609, 2157}},
        {"830 2||x", {902, 2165}},
        {"830 abcd||x", {892, 2165}},
        {"850 x", {627, 2154}},
        {"851 x", {628, 2155}},
        {"855 x", {801, 2167}},
        {"331 again", {669, 2165}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        StartServer(std::string("when PASS always do reply ") + c.reply);
        EXPECT_EQ(LoginAdmin(), 0);
        EXPECT_TRUE(Recorded(c.row));
        // A refused login must not leave a half-open session behind; the next case starts from a
        // closed client and a fresh server.
        EXPECT_EQ(client.IsConnected(), 0);
        server.Stop();
    }
}

// The refusals of USER have rows of their own where PASS would record something else: 500 gives
// 928 here and 674 there, 502 gives 864 and 865. The replies 421 and 851 record the same row at
// both steps.
TEST_F(FtpControl, UserReplies) {
    struct Case {
        const char* reply;
        Row row;
    } cases[] = {
        {"421 x", {604, 2162, 0x10}}, {"500 x", {928, 2006}}, {"502 x", {864, 2006}},
        {"700 x", {736, 2156}},       {"851 x", {628, 2155}}, {"853 x", {610, 2170}},
        {"530 x", {668, 2165}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        StartServer(std::string("when USER always do reply ") + c.reply);
        EXPECT_EQ(LoginAdmin(), 0);
        EXPECT_TRUE(Recorded(c.row));
        server.Stop();
    }
}

TEST_F(FtpControl, UserAnswered230NeedsNoPassword) {
    StartServer("when USER do reply 230 Welcome");
    EXPECT_EQ(LoginAdmin(), 1);
    // No PASS may follow a 230: the transcript ends after USER although the caller supplied a
    // password.
    EXPECT_EQ(server.Transcript(), (Lines{"USER ADMIN"}));
}

TEST_F(FtpControl, GreetingOverTwoLinesAndRefusedGreeting) {
    // The doubled backslash passes the two characters \n on to the scenario, which turns them into
    // a line break inside the reply. A real line break would end the scenario line instead.
    StartServer("greeting 220-Welcome to the printer\\n220 Ready");
    EXPECT_EQ(LoginAdmin(), 1);
    server.Stop();
    StartServer("greeting 421 Too many users");
    EXPECT_EQ(LoginAdmin(), 0);
    // A 421 in place of the greeting is recorded as a bad greeting, 611, and not as the 604 that a
    // 421 to USER or PASS gives.
    EXPECT_TRUE(Recorded({611, 2151}));
}

// A block ends at the first line whose fourth character is a space, whatever its first three are.
// "    continued" begins with four spaces and so ends the reply. The code is still 200, taken from
// the first line, while the text is that of the line that ended it.
TEST_F(FtpControl, FourthCharacterEndsAMultiLineReply) {
    StartServer("when NOOP do reply 200-first\\n    continued\\n200 last\n"
                "when SITE do reply 800-ARKMFP-OTHER :a\\n800 ARKMFP-C1000 :b");
    ASSERT_EQ(LoginAdmin(), 1);
    int code = 0;
    std::string text;
    ASSERT_EQ(client.Command("NOOP", code, text, 1), 1);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(text, "    continued"); // ended early; "200 last" is left unread
    // Takes the left-over line off the channel, so that the SITE exchange below reads its own
    // reply.
    ASSERT_EQ(client.ReadReply(code, text, 1), 1);
    EXPECT_EQ(text, "200 last");
    std::string name, rest;
    ASSERT_EQ(client.GetSystemName(name, rest), 1);
    EXPECT_EQ(name, "ARKMFP-C1000"); // read from the last line
    EXPECT_EQ(rest, "b");
}

// Only a CR that belongs to the line end is removed; one in the middle of the text reaches the
// caller.
TEST_F(FtpControl, LineWithLoneCrKeepsIt) {
    StartServer("when NOOP do reply 200 a\\rb");
    ASSERT_EQ(LoginAdmin(), 1);
    int code = 0;
    std::string text;
    ASSERT_EQ(client.Command("NOOP", code, text, 1), 1);
    EXPECT_EQ(text, "200 a\rb");
}

// An 800 is not enough for success: with nothing before the colon, or no colon at all, there is no
// name to return and the row is 633.
TEST_F(FtpControl, SystemNameRows) {
    struct Case {
        const char* reply;
        Row row;
    } cases[] = {
        {"800 :x", {633, 2158}}, {"800 no colon", {633, 2158}}, {"421 x", {604, 2162, 0x10}},
        {"500 x", {632, 2006}},  {"501 x", {632, 2006}},        {"502 x", {863, 2006}},
        {"530 x", {882, 2006}},  {"703 x", {735, 2156}},        {"200 x", {667, 2165}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        StartServer(std::string("when SITE always do reply ") + c.reply);
        ASSERT_EQ(LoginAdmin(), 1);
        std::string name, rest;
        EXPECT_EQ(client.GetSystemName(name, rest), 0);
        EXPECT_TRUE(Recorded(c.row));
        server.Stop();
    }
}

TEST_F(FtpControl, DeviceTypeComesFromTheSettingsFile) {
    // Takes the place of the name ARKMFP-C1000, which the simulator gives in the first test
    // without this setting.
    root.WriteFile("ini/Arkleto.ini", "[MFP]\nMFP.Device.Type=ARKMFP-X9000\n");
    MfpServerOptions options;
    options.root = root.Path();
    options.ini = root.Path() + "/ini/Arkleto.ini";
    ASSERT_TRUE(server.Start(options)) << server.Error();
    ASSERT_EQ(LoginAdmin(), 1);
    std::string name, rest;
    ASSERT_EQ(client.GetSystemName(name, rest), 1);
    EXPECT_EQ(name, "ARKMFP-X9000");
}

TEST_F(FtpControl, ReconnectsOnceAfterADroppedConnection) {
    StartServer("when TYPE at 1 times 1 do drop");
    ASSERT_EQ(LoginAdmin(), 1);
    EXPECT_EQ(client.SetType(kFtpTypeBinary), 1);
    // The caller sees one successful SetType. The transcript shows what lay behind it: the dropped
    // TYPE, a second login with the remembered account, and the same command sent again.
    EXPECT_EQ(server.Transcript(),
              (Lines{"USER ADMIN", "PASS", "TYPE I", "USER ADMIN", "PASS", "TYPE I"}));
}

// Two separate switches hold back the automatic login: the client's own SetReconnect and the
// fixture's AllowRetry. The second is tried with the first one switched on again, so each has to
// work alone.
TEST_F(FtpControl, NoReconnectWhenNotAllowedOrStopping) {
    StartServer("when TYPE always do drop");
    ASSERT_EQ(LoginAdmin(), 1);
    client.SetReconnect(0);
    EXPECT_EQ(client.SetType(kFtpTypeBinary), 0);
    EXPECT_EQ(client.IsConnected(), 0);
    client.SetReconnect(1);
    ASSERT_EQ(LoginAdmin(), 1);
    AllowRetry(0);
    EXPECT_EQ(client.SetType(kFtpTypeBinary), 0);
    AllowRetry(1);
    // Both logins come from the LoginAdmin calls above. A reconnection by SetType would show as a
    // third USER and a further TYPE.
    EXPECT_EQ(server.Transcript(),
              (Lines{"USER ADMIN", "PASS", "TYPE I", "USER ADMIN", "PASS", "TYPE I"}));
}

TEST_F(FtpControl, FailedReloginKeepsTheLoginError) {
    // The second PASS is the one the client sends by itself after the drop. Its refusal, 530 with
    // detail 4, is what the caller must find, not the lost connection that led to it.
    StartServer("when TYPE do drop\nwhen PASS at 2 do reply 530 4||Locked");
    ASSERT_EQ(LoginAdmin(), 1);
    EXPECT_EQ(client.SetType(kFtpTypeBinary), 0);
    EXPECT_TRUE(Recorded({939, 2153}));
}

TEST_F(FtpControl, TimeoutIsNeverRetried) {
    StartServer("when TYPE do stall 2.5");
    client.SetCtrlTimeout(1, 1);
    ASSERT_EQ(LoginAdmin(), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.SetType(kFtpTypeBinary), 0);
    // The limit lies below the 2.5 s stall, so the call can only pass by giving up at its own
    // one-second time-out, not by waiting for the late reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
    EXPECT_TRUE(Recorded({20005, 2163}));
    EXPECT_EQ(client.IsConnected(), 0);
    EXPECT_EQ(server.Transcript(), (Lines{"USER ADMIN", "PASS", "TYPE I"}));
}

TEST_F(FtpControl, NoopRevealsADeadConnection) {
    // The simulator counts the NOOPs it receives, across connections. The third call below finds
    // no connection and sends nothing, so "at 3" meets the NOOP after Reconnect.
    StartServer("when NOOP at 2 do drop\nwhen NOOP at 3 do reply 530 x");
    ASSERT_EQ(LoginAdmin(), 1);
    EXPECT_EQ(client.Noop(), 1);
    EXPECT_EQ(client.Noop(), 0);
    EXPECT_TRUE(Recorded({830, 2160}));
    EXPECT_EQ(client.Noop(), 0); // no reconnection by NOOP
    EXPECT_TRUE(Recorded({631, 2160}));
    ASSERT_EQ(client.Reconnect(), 1);
    EXPECT_EQ(client.Noop(), 0);
    EXPECT_TRUE(Recorded({881, 2006}));
}

TEST_F(FtpControl, QuitRowsAndReconnectWithoutHost) {
    StartServer("when QUIT do reply 502 no");
    ASSERT_EQ(LoginAdmin(), 1);
    EXPECT_EQ(client.Quit(), 0);
    EXPECT_TRUE(Recorded({866, 2006}));
    EXPECT_EQ(client.Disconnect(1), 1);
    EXPECT_EQ(client.Quit(), 1); // not connected: nothing to do

    CFtpClient fresh;
    EXPECT_EQ(fresh.Reconnect(), 0);
    // Without an earlier Connect there is no host to go back to, which has the code 612.
    EXPECT_EQ(fresh.LastError().Code(), 612u);
    EXPECT_EQ(fresh.LastMessageId(), 2151u);
}

// The simulator's own replies, logged in and logged out again, and a
// scenario's reply to a command without data: what every other test of the
// dialect stands on.
TEST_F(FtpControl, SimulatorAnswersEachVerbByItsRow) {
    root.WriteFile("SCAN01/a.jpg", "abc");
    StartServer("when SYST do reply 299 scripted");
    // With reconnection on, the last NOOP would log in again and succeed instead of showing that
    // QUIT closed the connection.
    client.SetReconnect(0);
    ASSERT_EQ(LoginAdmin(), 1);
    struct Case {
        const char* command;
        const char* reply;
    } cases[] = {
        {"pwd", "257 \"/\" is current directory."},
        {"SIZE /SCAN01/a.jpg", "213 3"},
        {"SIZE /SCAN01/none.jpg", "550 2||File not found."},
        {"REST 12", "350 Restarting at 12."},
        {"REST -1", "501 Bad restart offset."},
        {"SYST", "299 scripted"},
        {"FEAT", "500 'FEAT': command not understood."},
        {"SITE HELP", "500 'SITE HELP': command not understood."},
        {"USER ADMIN", "331 Password required for ADMIN."},
        // Logged out again: only USER, PASS, NOOP and QUIT are served.
        {"PWD", "530 Please login with USER and PASS."},
        {"FEAT", "530 Please login with USER and PASS."},
        {"NOOP", "200 NOOP command successful."},
        {"QUIT", "221 Goodbye."},
    };
    // The order of the table matters: a second USER ends the login, and the entries after it
    // expect the answers of a logged-out session.
    for (const Case& c : cases) {
        int code = 0;
        std::string reply;
        ASSERT_EQ(client.Command(c.command, code, reply, 1), 1) << c.command;
        EXPECT_EQ(reply, c.reply) << c.command;
    }
    int code = 0;
    std::string reply;
    EXPECT_EQ(client.Command("NOOP", code, reply, 1), 0); // QUIT closed the connection
}

TEST_F(FtpControl, ConnectFailureRecordsTheSocketError) {
    StartServer();
    int port = server.Port();
    server.Stop();
    // Takes the port just given up, so that no other program can start to listen there and answer
    // the connection attempt.
    const CPortHold hold(port);
    ASSERT_TRUE(hold.Held());
    EXPECT_EQ(client.Connect("127.0.0.1", "ADMIN", "", port), 0);
    EXPECT_TRUE(Recorded({20003, 2151}));
}

TEST_F(FtpControl, CommandWithLineBreakIsRefusedWithoutSending) {
    root.WriteFile("PUBLIC/a.jpg", "a");
    root.WriteFile("PUBLIC/b.jpg", "b");
    StartServer();
    ASSERT_EQ(LoginAdmin(), 1);
    ASSERT_EQ(client.ChangeDir("PUBLIC"), 1);
    // From here on an empty transcript proves that none of the refused commands was sent, not even
    // in part.
    server.ClearTranscript();
    EXPECT_EQ(client.Delete("a.jpg\r\nDELE b.jpg"), 0);
    EXPECT_TRUE(Recorded({kFtpErrCommandRefused, 2160}));
    // The line break is in the second name only, yet RNFR is not sent either: both names are
    // checked before the rename begins.
    EXPECT_EQ(client.Rename("x.jpg", "a.jpg\nRNTO c.jpg"), 0);
    int code = 0;
    std::string reply;
    // Length is refused like a line break: 1022 characters and the closing CR LF would make 1024
    // bytes.
    EXPECT_EQ(client.Command(std::string(1022, 'N').c_str(), code, reply, 1), 0);
    EXPECT_TRUE(server.Transcript().empty());
    EXPECT_EQ(client.Noop(), 1); // the connection is intact
    EXPECT_TRUE(root.Exists("PUBLIC/a.jpg"));
    EXPECT_TRUE(root.Exists("PUBLIC/b.jpg"));
}

// The line starts with a readable 200, but a line this long is a failure whatever its code, and
// the connection is given up with it.
TEST_F(FtpControl, OverlongReplyLineFailsCleanly) {
    StartServer("when NOOP do reply 200 " + std::string(70000, 'x'));
    ASSERT_EQ(LoginAdmin(), 1);
    EXPECT_EQ(client.Noop(), 0);
    EXPECT_EQ(client.IsConnected(), 0);
}

TEST_F(FtpControl, TraceShowsCommandsRepliesAndPassAlone) {
    StartServer();
    client.SetTrace(1);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(LoginAdmin(), 1);
    std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("[ 127.0.0.1 <-- ] :USER ADMIN\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("[ 127.0.0.1 <-- ] :PASS\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("[ 127.0.0.1 --> ] :230 User ADMIN logged in.\n"), std::string::npos);
    // Neither the PASS line nor any other traced line may show the password in the form in which
    // it is sent.
    EXPECT_EQ(trace.find(EncodeTestPassword("admin")), std::string::npos);
    client.SetTrace(0);
    ::testing::internal::CaptureStderr();
    client.Noop();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Only the indexes 0 and 1 are used for time-outs; 2 is refused with 0 and reads as -1. A fresh
// client also reads -1 for index 0, so -1 alone does not mean a bad index.
TEST_F(FtpControl, SettingsAccessors) {
    EXPECT_EQ(client.SetCtrlTimeout(2, 5), 0);
    EXPECT_EQ(client.GetCtrlTimeout(2), -1);
    EXPECT_EQ(client.SetDataTimeout(1, 9), 1);
    EXPECT_EQ(client.GetDataTimeout(1), 9);
    CFtpClient fresh;
    EXPECT_EQ(fresh.GetTrace(), 1);
    EXPECT_EQ(fresh.GetPauseMs(), 10);
    EXPECT_EQ(fresh.GetCtrlTimeout(0), -1);
    EXPECT_EQ(fresh.HasError(), 0);
    fresh.SetPauseMs(5000);
    // The pause is held between 0 and 1000 ms: 5000 becomes 1000 and -3 becomes 0.
    EXPECT_EQ(fresh.GetPauseMs(), 1000);
    fresh.SetPauseMs(-3);
    EXPECT_EQ(fresh.GetPauseMs(), 0);
}

} // namespace
