// MKBOX, CWD, CDUP, DELE, RNFR and RNTO against arkmfp.

#include <string>
#include <vector>

#include "FtpFixture.h"

namespace {

using Lines = std::vector<std::string>;
using FtpBoxCommands = FtpFixture;

// Runs the commands against real folders, so the disk can be checked as well as the result. The
// steps build on each other: c.jpg exists only after the first rename.
TEST_F(FtpBoxCommands, WorkOnTheRealTree) {
    root.WriteFile("SCAN01/a.jpg", "a");
    root.WriteFile("SCAN01/b.jpg", "b");
    StartServer();
    ASSERT_EQ(LoginAdmin(), 1);
    EXPECT_EQ(client.MakeBox("NEWBOX"), 1);
    EXPECT_TRUE(root.Exists("NEWBOX"));
    // The same box a second time is refused, and Recorded compares the row left by that failure.
    EXPECT_EQ(client.MakeBox("NEWBOX"), 0);
    EXPECT_TRUE(Recorded({932, 2401}));

    EXPECT_EQ(client.ChangeDir("SCAN01"), 1);
    EXPECT_EQ(client.ChangeDir("SCAN01"), 1); // again from inside: still from the root
    // Rename takes the new name first and the old one second, the reverse of the order on the
    // wire: this call sends RNFR a.jpg and then RNTO c.jpg.
    EXPECT_EQ(client.Rename("c.jpg", "a.jpg"), 1);
    EXPECT_TRUE(root.Exists("SCAN01/c.jpg"));
    EXPECT_EQ(client.Rename("b.jpg", "c.jpg"), 0); // the new name exists
    EXPECT_TRUE(Recorded({954, 2301}));
    EXPECT_EQ(client.Rename("x.jpg", "missing.jpg"), 0);
    EXPECT_TRUE(Recorded({955, 2201}));
    // This succeeds only because the refused rename above left c.jpg under its old name.
    EXPECT_EQ(client.Delete("c.jpg"), 1);
    EXPECT_FALSE(root.Exists("SCAN01/c.jpg"));
    EXPECT_EQ(client.Delete("c.jpg"), 0);
    EXPECT_TRUE(Recorded({953, 2003}));
    EXPECT_EQ(client.ChangeDirUp(), 1);
    EXPECT_EQ(client.ChangeDir("NOSUCH"), 0);
    EXPECT_TRUE(Recorded({948, 2166}));

    Lines sent = server.Transcript();
    // The first two lines belong to the login and are skipped. The rest must match completely,
    // which shows that ChangeDir sends paths from the root and that the rename of missing.jpg
    // stopped after RNFR.
    EXPECT_EQ(Lines(sent.begin() + 2, sent.end()),
              (Lines{"MKBOX NEWBOX", "MKBOX NEWBOX", "CWD /SCAN01", "CWD /SCAN01", "RNFR a.jpg",
                     "RNTO c.jpg", "RNFR c.jpg", "RNTO b.jpg", "RNFR missing.jpg", "DELE c.jpg",
                     "DELE c.jpg", "CDUP", "CWD /NOSUCH"}));
}

// A box login is refused the commands that lead out of its box. The first number of the row tells
// which command failed, while the second is 2006 for all three.
TEST_F(FtpBoxCommands, BoxLoginStaysInItsBox) {
    root.WriteFile("SCAN01/a.jpg", "a");
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    EXPECT_EQ(client.ChangeDir("SCAN01"), 0);
    EXPECT_TRUE(Recorded({949, 2006}));
    EXPECT_EQ(client.ChangeDirUp(), 0);
    EXPECT_TRUE(Recorded({950, 2006}));
    EXPECT_EQ(client.MakeBox("X"), 0);
    EXPECT_TRUE(Recorded({930, 2006}));
    // A path that climbs out of the box must not reach the file of another one, so the file itself
    // is checked too.
    EXPECT_EQ(client.Delete("../SCAN01/a.jpg"), 0);
    EXPECT_TRUE(root.Exists("SCAN01/a.jpg"));
}

// Scripts the server's reply to one command and checks which row the client records for it.
TEST_F(FtpBoxCommands, RowsByReplyAndDetail) {
    struct Case {
        // The number before the bars matters as well as the reply code: for MKBOX, 550 with 5
        // gives 931, with 6 gives 932 and with 1234 gives 895. A reply that sounds like success
        // can fail too, as 250 does for CDUP and 200 for DELE. The RNTO rows also script a 350 for
        // RNFR, since RNTO is sent only after RNFR was accepted.
        const char* rule;
        // A plain function pointer is enough because the lambdas capture nothing; the client is
        // passed in.
        int (*run)(CFtpClient&);
        Row row;
    } cases[] = {
        {"when MKBOX do reply 550 5||limit",
         [](CFtpClient& c) { return c.MakeBox("B"); },
         {931, 2401}},
        {"when MKBOX do reply 550 6||exists",
         [](CFtpClient& c) { return c.MakeBox("B"); },
         {932, 2401}},
        {"when MKBOX do reply 845 x", [](CFtpClient& c) { return c.MakeBox("B"); }, {673, 2402}},
        {"when MKBOX do reply 501 x", [](CFtpClient& c) { return c.MakeBox("B"); }, {933, 2052}},
        {"when MKBOX do reply 550 1234||x",
         [](CFtpClient& c) { return c.MakeBox("B"); },
         {895, 2165}},
        {"when CWD do reply 550 6||x", [](CFtpClient& c) { return c.ChangeDir("B"); }, {906, 2165}},
        {"when CWD do reply 845 x", [](CFtpClient& c) { return c.ChangeDir("B"); }, {654, 2165}},
        {"when CWD do reply 550 abcd||x",
         [](CFtpClient& c) { return c.ChangeDir("B"); },
         {896, 2165}},
        {"when CDUP do reply 550 x", [](CFtpClient& c) { return c.ChangeDirUp(); }, {951, 2006}},
        {"when CDUP do reply 500 x", [](CFtpClient& c) { return c.ChangeDirUp(); }, {655, 2165}},
        {"when CDUP do reply 250 x", [](CFtpClient& c) { return c.ChangeDirUp(); }, {655, 2165}},
        {"when DELE do reply 200 x", [](CFtpClient& c) { return c.Delete("f"); }, {657, 2165}},
        {"when DELE do reply 450 busy", [](CFtpClient& c) { return c.Delete("f"); }, {620, 2168}},
        {"when DELE do reply 550 3||x", [](CFtpClient& c) { return c.Delete("f"); }, {908, 2165}},
        {"when DELE do reply 855 x", [](CFtpClient& c) { return c.Delete("f"); }, {803, 2167}},
        {"when RNFR do reply 550 3||x",
         [](CFtpClient& c) { return c.Rename("n", "o"); },
         {621, 2169}},
        {"when RNFR do reply 855 x", [](CFtpClient& c) { return c.Rename("n", "o"); }, {658, 2165}},
        {"when RNFR do reply 350 ok\nwhen RNTO do reply 550 1||exists",
         [](CFtpClient& c) { return c.Rename("n", "o"); },
         {954, 2301}},
        {"when RNFR do reply 350 ok\nwhen RNTO do reply 503 order",
         [](CFtpClient& c) { return c.Rename("n", "o"); },
         {821, 2006}},
        {"when RNFR do reply 350 ok\nwhen RNTO do reply 550 x",
         [](CFtpClient& c) { return c.Rename("n", "o"); },
         {622, 2006}},
        {"when DELE do reply 421 bye",
         [](CFtpClient& c) { return c.Delete("f"); },
         {604, 2162, 0x10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Every row gets a fresh server with its own rule and so needs a new login.
        StartServer(c.rule);
        ASSERT_EQ(LoginAdmin(), 1);
        EXPECT_EQ(c.run(client), 0);
        EXPECT_TRUE(Recorded(c.row));
        // Stopped here so that the next round can start the server with another rule.
        server.Stop();
    }
}

// RNFR must be the last line the server saw. An RNTO after the refusal would show up behind it.
TEST_F(FtpBoxCommands, RefusedRnfrNeverSendsRnto) {
    StartServer("when RNFR do reply 550 2||missing");
    ASSERT_EQ(LoginAdmin(), 1);
    EXPECT_EQ(client.Rename("new.jpg", "old.jpg"), 0);
    EXPECT_TRUE(Recorded({955, 2201}));
    EXPECT_EQ(server.Transcript().back(), "RNFR old.jpg");
}

// The server drops the connection at every DELE instead of replying, so there is no reply code to
// choose a row by.
TEST_F(FtpBoxCommands, NoReplyRowWhenNothingWasRecordedBefore) {
    StartServer("when DELE always do drop");
    ASSERT_EQ(LoginAdmin(), 1);
    // With reconnecting off, the client does not try the command again on a new connection, and
    // the first failure is the one recorded.
    client.SetReconnect(0);
    EXPECT_EQ(client.Delete("f"), 0);
    // The broken connection itself is what stays recorded.
    EXPECT_TRUE(Recorded({625, 2160}));
}

} // namespace
