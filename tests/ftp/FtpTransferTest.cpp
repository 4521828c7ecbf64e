// Passive data transfers and listings against arkmfp.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FtpFixture.h"
#include "LocalTime.h"

namespace {

using Lines = std::vector<std::string>;
using FtpTransfer = FtpFixture;

TEST_F(FtpTransfer, DownloadAndUploadRoundTrip) {
    // 307217 bytes are 600 blocks of 512 and 17 more, so the last block is a partial one in both
    // directions.
    const std::string content = TestBytes(300 * 1024 + 17);
    root.WriteFile("SCAN01/scan 1.tif", content);
    StartServer();
    ASSERT_EQ(LoginAdmin(), 1);
    ASSERT_EQ(client.ChangeDir("SCAN01"), 1);
    std::string got;
    ASSERT_TRUE(Download("scan 1.tif", got)) << client.LastError().Text();
    EXPECT_EQ(got, content);
    ASSERT_TRUE(Upload("copy.tif", content)) << client.LastError().Text();
    EXPECT_EQ(root.ReadFile("SCAN01/copy.tif"), content);
    EXPECT_EQ(client.DataOpen(), 0);
    Lines sent = server.Transcript();
    // USER, PASS and CWD come first, then three commands for the download and three for the
    // upload: both helpers set the type anew and ask for a data connection of their own.
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(Lines(sent.begin() + 3, sent.begin() + 6),
              (Lines{"TYPE I", "PASV", "RETR scan 1.tif"}));
}

TEST_F(FtpTransfer, ZeroLengthFile) {
    root.WriteFile("PUBLIC/empty.pdf", "");
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    ASSERT_EQ(client.SetType(kFtpTypeBinary), 1);
    ASSERT_EQ(client.OpenTransfer("empty.pdf", kFtpDirDownload), 1);
    char block[512];
    // 0 means the end of the data and -1 a failure, so an empty file is a transfer that ends at
    // the first read. CloseTransfer is still needed to take the final reply.
    EXPECT_EQ(client.ReadData(block, sizeof block), 0);
    EXPECT_EQ(client.CloseTransfer(0), 1);
}

// The final reply travels on the control connection and can overtake the data. The client must
// read the data connection to its end and take the reply only afterwards, or the tail of the 5000
// bytes would be lost.
TEST_F(FtpTransfer, FinalReplyBeforeTheLastDataBytes) {
    const std::string content = TestBytes(5000);
    root.WriteFile("PUBLIC/a.jpg", content);
    StartServer("when RETR do early");
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    std::string got;
    ASSERT_TRUE(Download("a.jpg", got));
    EXPECT_EQ(got, content);
}

// A printer that closes the data connection early and still answers 250 looks like one that is
// done. The download succeeds with 1000 of 5000 bytes, so a caller that needs the whole file has
// to compare the size itself.
TEST_F(FtpTransfer, ShortDataStillEndsWith250) {
    root.WriteFile("PUBLIC/a.jpg", TestBytes(5000));
    StartServer("when RETR do cut 1000");
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    std::string got;
    ASSERT_TRUE(Download("a.jpg", got));
    EXPECT_EQ(got.size(), 1000u);
}

// PASV goes out before RETR, so a refusal comes when a data connection has already been arranged.
// It must be given up, or the next transfer would find one still open.
TEST_F(FtpTransfer, RetrRefusedWithDetail2LeavesNoDataConnection) {
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    ASSERT_EQ(client.SetType(kFtpTypeBinary), 1);
    EXPECT_EQ(client.OpenTransfer("missing.jpg", kFtpDirDownload), 0);
    EXPECT_TRUE(Recorded({944, 2201}));
    EXPECT_EQ(client.DataOpen(), 0);
}

// The printer sends no completion reply after a refused RETR: the wait for
// it ends in a short time-out that drops the control connection, and the
// next command logs in again and goes on.
TEST_F(FtpTransfer, CommandAfterARefusedRetrReconnects) {
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    ASSERT_EQ(client.SetType(kFtpTypeBinary), 1);
    EXPECT_EQ(client.OpenTransfer("missing.jpg", kFtpDirDownload), 0);
    // The recorded error stays that of the refusal; the time-out that follows it does not take its
    // place.
    EXPECT_TRUE(Recorded({944, 2201}));
    EXPECT_EQ(client.IsConnected(), 0);
    EXPECT_EQ(client.SetType(kFtpTypeBinary), 1);
    const std::vector<std::string> sent = server.Transcript();
    // One USER PUBLIC is the login above, the other is the one SetType caused.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("USER PUBLIC")), 2);
    EXPECT_EQ(sent.back(), "TYPE I");
}

// The direction counts as much as the reply. "550 4||x" gives 903 for a download and 946 for an
// upload, and 452 gives 660 and 672. A 421 keeps the row it has at login. A detail that is missing
// (823) and one that cannot be read (893) are kept apart.
TEST_F(FtpTransfer, OpenTransferRows) {
    struct Case {
        const char* verbAndReply;
        int direction;
        Row row;
    } cases[] = {
        {"RETR always do reply 550 4||x", kFtpDirDownload, {903, 2165}},
        {"STOR always do reply 550 4||x", kFtpDirUpload, {946, 2006}},
        {"STOR always do reply 550 2||x", kFtpDirUpload, {904, 2165}},
        {"STOR always do reply 452 full", kFtpDirUpload, {672, 2356}},
        {"RETR always do reply 452 full", kFtpDirDownload, {660, 2165}},
        {"RETR always do reply 550 x", kFtpDirDownload, {823, 2006}},
        {"RETR always do reply 550 abcd||x", kFtpDirDownload, {893, 2165}},
        {"RETR always do reply 421 bye", kFtpDirDownload, {604, 2162, 0x10}},
        {"STOR always do reply 855 x", kFtpDirUpload, {807, 2167}},
        {"RETR always do no125", kFtpDirDownload, {823, 2160}}, // 250 without 125
    };
    // The file exists, so the refused downloads fail by the scripted reply and not because there
    // is nothing to send.
    root.WriteFile("PUBLIC/a.jpg", "abc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verbAndReply);
        StartServer(std::string("when ") + c.verbAndReply);
        ASSERT_EQ(Login("PUBLIC", "public"), 1);
        EXPECT_EQ(client.OpenTransfer("a.jpg", c.direction), 0);
        EXPECT_TRUE(Recorded(c.row));
        EXPECT_EQ(client.DataOpen(), 0);
        server.Stop();
    }
}

// The transfer opens and its data flows; the failure shows only in the reply read at the close.
// Download and Upload must therefore return false although no read or write failed.
TEST_F(FtpTransfer, CloseTransferRowsFromTheFinalReply) {
    root.WriteFile("PUBLIC/a.jpg", "abc");
    StartServer("when RETR at 1 do final 451 aborted\nwhen STOR do final 452 full");
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    std::string got;
    EXPECT_FALSE(Download("a.jpg", got));
    EXPECT_TRUE(Recorded({943, 2203}));
    EXPECT_FALSE(Upload("b.jpg", "xyz"));
    // The same row as for a 452 that refuses STOR at the start, so a caller sees a full printer in
    // one way, whenever it is reported.
    EXPECT_TRUE(Recorded({672, 2356}));
}

TEST_F(FtpTransfer, CloseTransferWithNoneOpenSendsNothing) {
    StartServer();
    ASSERT_EQ(LoginAdmin(), 1);
    server.ClearTranscript();
    EXPECT_EQ(client.CloseTransfer(0), 1);
    EXPECT_EQ(client.CloseTransfer(1), 1);
    // A type or a direction outside the known values is refused before anything is sent.
    EXPECT_EQ(client.SetType(2), 0);
    EXPECT_EQ(client.OpenTransfer("a.jpg", 3), 0);
    EXPECT_EQ(client.Noop(), 1);
    // NOOP is there to show that the transcript was recording: it is the one command that went out
    // after ClearTranscript.
    EXPECT_EQ(server.Transcript(), (Lines{"NOOP"}));
}

// Each rule answers one TYPE by its count, so three calls meet three different refusals, and the
// fourth gets the simulator's normal answer. A refused TYPE does not keep a later one from
// working.
TEST_F(FtpTransfer, TypeRows) {
    StartServer("when TYPE at 1 do reply 852 relogin\nwhen TYPE at 2 do reply 500 x\n"
                "when TYPE at 3 do reply 504 x");
    ASSERT_EQ(LoginAdmin(), 1);
    EXPECT_EQ(client.SetType(kFtpTypeAscii), 0);
    EXPECT_TRUE(Recorded({759, 2166}));
    EXPECT_EQ(client.SetType(kFtpTypeAscii), 0);
    EXPECT_TRUE(Recorded({927, 2006}));
    EXPECT_EQ(client.SetType(kFtpTypeAscii), 0);
    EXPECT_TRUE(Recorded({664, 2165}));
    EXPECT_EQ(client.SetType(kFtpTypeAscii), 1);
}

TEST_F(FtpTransfer, PasvToAnAddressNobodyListensOn) {
    StartServer("when PASV do pasv 127.0.0.1 1\nwhen PASV at 2 do reply 425 no");
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    EXPECT_EQ(client.OpenTransfer("a.jpg", kFtpDirDownload), 0);
    // The socket error 20003 is the same as for a refused control connection, but the message id
    // is 2160 here and 2151 there.
    EXPECT_TRUE(Recorded({20003, 2160}));
    std::string host;
    int port = 0;
    EXPECT_EQ(client.Pasv(host, port), 0);
    EXPECT_TRUE(Recorded({629, 2160}));
    // A refused PASV sets the port to -1; the 0 it held before the call is not kept.
    EXPECT_EQ(port, -1);
}

TEST_F(FtpTransfer, DataTimeoutShortensTheFinalWait) {
    root.WriteFile("PUBLIC/a.jpg", TestBytes(4000));
    StartServer("when RETR do datastall 2.5");
    // One second against a stall of 2.5 s: the read must give up before the rest of the data
    // comes.
    client.SetDataTimeout(1, 1);
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    ASSERT_EQ(client.SetType(kFtpTypeBinary), 1);
    ASSERT_EQ(client.OpenTransfer("a.jpg", kFtpDirDownload), 1);
    char block[512];
    int n = 0;
    while ((n = client.ReadData(block, sizeof block)) > 0) {
    }
    // The loop above stops at 0 as well as at -1. Only -1 tells that the data was cut short by the
    // time-out and did not end normally.
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(Recorded({20005, 2163}));
}

// --- listings ------------------------------------------------------------------

TEST_F(FtpTransfer, ListsBoxesAndFilesWithTheirTimes) {
    root.WriteFile("SCAN01/b.jpg", "12345");
    root.WriteFile("SCAN01/a doc.pdf", std::string(70000, 'p'));
    // The listing has a 12-hour clock, and the two times sit where it is easily misread: 12:07PM
    // is just after noon, and 00:30 is written 12:30AM and must not become 12:30.
    root.SetTime("SCAN01/b.jpg", LocalTime(2024, 3, 5, 12, 7));
    root.SetTime("SCAN01/a doc.pdf", LocalTime(2024, 3, 5, 0, 30));
    root.MakeBox("EMPTY");
    StartServer();
    ASSERT_EQ(LoginAdmin(), 1);
    ASSERT_EQ(client.SetType(kFtpTypeAscii), 1);
    ASSERT_EQ(client.List(nullptr, kFtpListKindBox), 1) << client.LastError().Text();
    std::vector<std::string> boxes;
    std::string name;
    // List leaves the cursor on the first entry, so the loop reads before it moves on. This suits
    // only a list known to have entries; with an empty one the first ListGetEntry would fail.
    do {
        FtpListEntry e;
        ASSERT_EQ(client.ListGetEntry(e), 1);
        EXPECT_EQ(e.kind, kFtpListKindBox);
        boxes.push_back(e.name);
    } while (client.ListNext());
    EXPECT_EQ(boxes, (Lines{"EMPTY", "PUBLIC", "SCAN01"}));
    EXPECT_EQ(client.ListGetName(name), 0); // the cursor fell off the end

    ASSERT_EQ(client.ChangeDir("SCAN01"), 1);
    ASSERT_EQ(client.List(nullptr, kFtpListKindFile), 1);
    ASSERT_EQ(client.ListCount(), 2);
    int64_t size = 0;
    int32_t modified = 0;
    ASSERT_EQ(client.ListGetName(name), 1);
    EXPECT_EQ(name, "a doc.pdf");
    client.ListGetSize(size);
    client.ListGetTime(modified);
    EXPECT_EQ(size, 70000);
    EXPECT_EQ(modified, LocalTime(2024, 3, 5, 0, 30));
    ASSERT_EQ(client.ListNext(), 1);
    client.ListGetSize(size);
    client.ListGetTime(modified);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(modified, LocalTime(2024, 3, 5, 12, 7));
    EXPECT_EQ(client.ListNext(), 0);
    EXPECT_EQ(client.ListClear(), 1);
    EXPECT_EQ(client.ListCount(), 0);

    ASSERT_EQ(client.ChangeDir("EMPTY"), 1);
    // An empty box is a successful listing with no entries, so the return value alone does not
    // tell whether there is anything to read.
    ASSERT_EQ(client.List(nullptr, kFtpListKindFile), 1);
    EXPECT_EQ(client.ListCount(), 0);
    Lines sent = server.Transcript();
    // The client was in SCAN01 and was given a bare name; the command sent holds the path from the
    // root.
    EXPECT_EQ(Lines(sent.end() - 3, sent.end()), (Lines{"CWD /EMPTY", "PASV", "LIST"}));
}

TEST_F(FtpTransfer, UnusualListingLines) {
    StartServer("when LIST do listing "
                "01-15-04  09:30AM                 1234 a.jpg\\r\\n"
                "01-15-004  09:30AM   12 nine.jpg\\r\\n"
                "01-15-04  09:30   12 noampm.jpg\\n"
                "01-15-31  09:30AM   12 y31.jpg\\r\\n"
                "01-15-31  09:30AM       <DIR>          BOX31\\r\\n"
                "01-15-04  09:30AM   12 my scan.pdf\\r\\n"
                "01-15-04  09:30AM   12  lead.tif\\r\\n"
                "garbage\\r\\n"
                "01-15-04  09:30AM   12 unterminated.jpg");
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    ASSERT_EQ(client.List(nullptr, kFtpListKindFile), 1);
    std::vector<std::string> names;
    do {
        FtpListEntry e;
        client.ListGetEntry(e);
        names.push_back(e.name);
        // The year 31 costs a box only its time, which becomes 0; the entry stays. It also shows
        // up in a listing asked for files, so a caller that wants one kind has to look at the
        // entry's kind.
        if (names.back() == "BOX31") {
            EXPECT_EQ(e.modified, 0);
        }
    } while (client.ListNext());
    // One space parts the size from the name. Any further space belongs to the name, as in "
    // lead.tif".
    EXPECT_EQ(names, (Lines{"a.jpg", "BOX31", "my scan.pdf", " lead.tif", "unterminated.jpg"}));
    EXPECT_EQ(client.ListLineCount(), 9); // the last line lacks only its LF
    EXPECT_EQ(client.ListUnreadableCount(), 4);
    ASSERT_EQ(client.ListUnreadable().size(), 4u);
    // Line numbers count from 1 and take in the readable lines: the first problem is the second
    // line received.
    EXPECT_EQ(client.ListUnreadable()[0].lineNumber, 2u);
    EXPECT_EQ(client.ListUnreadable()[0].text, "01-15-004  09:30AM   12 nine.jpg");
    EXPECT_EQ(client.ListUnreadable()[3].text, "garbage");
}

// Lines that cannot be read are counted and named (the first of them), a
// line past the line bound too, without keeping it whole; the entries that
// can be read stay usable, also when walked as they arrive.
TEST_F(FtpTransfer, UnreadableListingLinesAreCountedAndNamed) {
    root.WriteFile("PUBLIC/a.jpg", "12345");
    StartServer("when LIST always do addline garbage\\x01line\n"
                "when LIST always do longline 33554432\n"
                "when LIST always do addline \\r\n"
                "when LIST always do addline 01-15-04  09:30AM -3 negative.pdf\n");
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    // Both ways of reading the listing must report the same lines and the same problems.
    for (const bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walked" : "kept");
        std::vector<std::string> names;
        if (walk) {
            ASSERT_EQ(client.ListWalk(nullptr, kFtpListKindFile,
                                      [&names](const FtpListEntry& e) { names.push_back(e.name); }),
                      1)
                << client.LastError().Text();
            // A walk hands its entries to the callback and keeps none, but the line counts and the
            // problems are still there afterwards.
            EXPECT_EQ(client.ListCount(), 0);
        } else {
            ASSERT_EQ(client.List(nullptr, kFtpListKindFile), 1) << client.LastError().Text();
            FtpListEntry e;
            // The count is checked first because an empty list has no entry for ListGetEntry to
            // read.
            for (int more = client.ListCount() > 0; more; more = client.ListNext()) {
                client.ListGetEntry(e);
                names.push_back(e.name);
            }
        }
        EXPECT_EQ(names, (Lines{"a.jpg"}));
        // The five are a.jpg, the garbage, the blank line, the negative size and the long line.
        // The blank one counts as a line but not as a problem, which leaves three problems beside
        // the one entry.
        EXPECT_EQ(client.ListLineCount(), 5);
        ASSERT_EQ(client.ListUnreadableCount(), 3);
        const std::vector<FtpListProblem>& problems = client.ListUnreadable();
        ASSERT_EQ(problems.size(), 3u);
        EXPECT_EQ(problems[0].lineNumber, 2u);
        // The control byte 0x01 is kept as the four visible characters \x01, so the text can be
        // shown as it is.
        EXPECT_EQ(problems[0].text, "garbage\\x01line");
        EXPECT_EQ(problems[1].lineNumber, 4u) << "the blank line 3 is no problem";
        EXPECT_EQ(problems[1].text, "01-15-04  09:30AM -3 negative.pdf");
        EXPECT_EQ(problems[2].lineNumber, 5u) << "extra lines come before the long one";
        // The length is that of the whole line, 32 MiB, although only its first
        // kFtpListProblemTextBytes bytes are kept.
        EXPECT_EQ(problems[2].length, 33554432u);
        EXPECT_EQ(problems[2].text, std::string(kFtpListProblemTextBytes, 'x'));
        EXPECT_EQ(client.ListClear(), 1);
        EXPECT_EQ(client.ListUnreadableCount(), 3) << "kept until the next listing";
    }
}

// How a listing ends: a last line without its LF is read as any other; the
// start of a line before the data connection ended is an unreadable line; a
// data connection that fails (a reset, a time-out) while the printer still
// confirms the listing with 250 leaves a listing that may be incomplete.
TEST_F(FtpTransfer, HowAListingEndsDecidesWhetherItIsWhole) {
    const std::string first = "01-15-04  09:30AM                    5 a.jpg\\r\\n";
    const std::string second = "01-15-04  09:30AM                   12 b page.pdf\\r\\n";
    const std::string body = "when LIST do listing " + first + second + "\n";
    // The escaped text is longer than the bytes sent: "\\r\\n" are 4
    // characters for 2 bytes.
    const std::size_t firstBytes = first.size() - 2;
    struct Case {
        const char* what;
        std::string scenario;
        Lines names;           // checked unless the data before the failure is lost
        int unreadable;        // lines that could not be read
        const char* firstText; // the text of the first of them
        bool incomplete;
        bool namesKnown = true;
    };
    // The cut and reset cases count bytes from the start of the listing. firstBytes + 20 ends 20
    // bytes into the second line, after "01-15-04  09:30AM" and three spaces; firstBytes + 10 ends
    // after the date and two spaces. At firstBytes exactly, no line has been begun and nothing is
    // unreadable.
    const Case cases[] = {
        {"no final LF", "when LIST do unterminated\n", {"a.jpg", "b page.pdf"}, 0, "", false},
        {"a last line that ends in CR alone",
         "when LIST do listing " + first + "01-15-04  09:30AM   12 b page.pdf\\r\n",
         {"a.jpg", "b page.pdf"},
         0,
         "",
         false},
        {"cut mid-line",
         body + "when LIST do cut " + std::to_string(firstBytes + 20) + "\n",
         {"a.jpg"},
         1,
         "01-15-04  09:30AM   ",
         false},
        {"cut at a line end",
         body + "when LIST do cut " + std::to_string(firstBytes) + "\n",
         {"a.jpg"},
         0,
         "",
         false},
        {"data failure mid-line then 250",
         body + "when LIST do reset " + std::to_string(firstBytes + 10) + "\n",
         {"a.jpg"},
         1,
         "01-15-04  ",
         true},
        {"data failure at a line end then 250",
         body + "when LIST do reset " + std::to_string(firstBytes) + "\n",
         {"a.jpg"},
         0,
         "",
         true},
        {"data stalls past the time-out then 250",
         body + "when LIST do datastall 2\n",
         {},
         0,
         "",
         true,
         false},
    };
    // The scenario without a listing of its own lists these real files, so their names and sizes
    // match the scripted lines.
    root.WriteFile("PUBLIC/a.jpg", "12345");
    root.WriteFile("PUBLIC/b page.pdf", "123456789012");
    // Must stay below the 2 s of the datastall case, or the data would arrive in time and the
    // listing would be whole.
    client.SetDataTimeout(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartServer(c.scenario);
        ASSERT_EQ(Login("PUBLIC", "public"), 1);
        // List succeeds in all of these cases, also where data is missing. Only ListIncomplete and
        // the unreadable lines tell the caller that something may be lacking.
        ASSERT_EQ(client.List(nullptr, kFtpListKindFile), 1) << client.LastError().Text();
        Lines names;
        FtpListEntry e;
        for (int more = client.ListCount() > 0; more; more = client.ListNext()) {
            client.ListGetEntry(e);
            names.push_back(e.name);
        }
        if (c.namesKnown) {
            EXPECT_EQ(names, c.names);
            ASSERT_EQ(client.ListUnreadableCount(), c.unreadable);
            if (c.unreadable > 0) {
                EXPECT_EQ(client.ListUnreadable()[0].lineNumber, 2u);
                EXPECT_EQ(client.ListUnreadable()[0].text, c.firstText);
            }
        }
        // A cut closes the data connection in the normal way, so even a half line leaves this
        // false. A reset or a time-out sets it, also when the data stopped exactly at a line end.
        EXPECT_EQ(client.ListIncomplete(), c.incomplete);
        // The 250 was taken: the control connection goes on in step.
        EXPECT_EQ(client.Noop(), 1);
        const Lines sent = server.Transcript();
        ASSERT_GE(sent.size(), 3u);
        // No USER between LIST and NOOP: the answer to NOOP came over the same connection and not
        // after a silent new login.
        EXPECT_EQ(Lines(sent.end() - 3, sent.end()), (Lines{"PASV", "LIST", "NOOP"}));
        client.Disconnect(1);
        server.Stop();
    }
}

// A cancel while a long listing is read, with the rest of its data and the
// 250 already on their way: a cancelled listing, not one that may be
// incomplete (which callers would report as a gap of the printer's).
TEST_F(FtpTransfer, ACancelWhileAListingIsReadCancelsIt) {
    for (int i = 0; i < 600; ++i)
        root.WriteFile("PUBLIC/scan" + std::to_string(i) + ".pdf", "1");
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    int seen = 0;
    const int listed = client.ListWalk(nullptr, kFtpListKindFile, [&](const FtpListEntry&) {
        // The cancel comes from inside the callback, at the first entry, when the walk is sure to
        // be under way.
        if (++seen == 1) {
            client.CancelIo();
            // Let the rest of the data and the final reply arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    EXPECT_EQ(listed, 0);
    EXPECT_FALSE(client.ListIncomplete());
    EXPECT_EQ(client.LastError().Code(), static_cast<uint32_t>(kNetErrCancelled));
    // The walk has to stop soon after the cancel; going on through the data already received would
    // bring the count to 600.
    EXPECT_LT(seen, 600);
}

TEST_F(FtpTransfer, ListedSizesMayDifferFromTheRealOnes) {
    root.WriteFile("PUBLIC/a.jpg", "12345");
    // The file has 5 bytes and is listed with 15. ListGetSize returns what the line says and does
    // not ask the printer again.
    StartServer("when LIST do sizedelta 10");
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    ASSERT_EQ(client.List(nullptr, kFtpListKindFile), 1);
    int64_t size = 0;
    ASSERT_EQ(client.ListGetSize(size), 1);
    EXPECT_EQ(size, 15);
}

// The kind asked for changes the message id but not the code: the same "250 done" gives 613 with
// 2161 for kind 1 and with 2200 for kind 0. An unexpected 200 is told apart by when it comes, 650
// as the first reply and 651 as the final one.
TEST_F(FtpTransfer, ListRows) {
    struct Case {
        const char* rule;
        int kind;
        Row row;
    } cases[] = {
        {"when LIST do reply 250 done", 1, {613, 2161}},
        {"when LIST do reply 250 done", 0, {613, 2200}},
        {"when LIST do reply 450 busy", 0, {936, 2200}},
        {"when LIST do reply 852 again", 1, {758, 2166}},
        {"when LIST do reply 200 odd", 1, {650, 2165}},
        {"when LIST do final 426 broken", 1, {613, 2161}},
        {"when LIST do final 853 x", 0, {610, 2170}},
        {"when LIST do final 200 x", 0, {651, 2165}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        StartServer(c.rule);
        ASSERT_EQ(LoginAdmin(), 1);
        EXPECT_EQ(client.List(nullptr, c.kind), 0);
        EXPECT_TRUE(Recorded(c.row));
        server.Stop();
    }
}

} // namespace

namespace {

TEST_F(FtpTransfer, ConnectionsAreServedSideBySide) {
    root.WriteFile("PUBLIC/slow.jpg", TestBytes(20000));
    root.WriteFile("SCAN01/a.jpg", "a");
    // The rule is tied to one file name, so the second client's commands run without a delay.
    StartServer("when RETR arg slow.jpg do datastall 2");
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    ASSERT_EQ(client.SetType(kFtpTypeBinary), 1);
    ASSERT_EQ(client.OpenTransfer("slow.jpg", kFtpDirDownload), 1);
    char block[512];
    // Once a block has arrived the slow transfer is certainly under way, and the second client
    // starts beside it.
    ASSERT_EQ(client.ReadData(block, sizeof block), 512); // the first half flows, then stalls

    CFtpClient other;
    other.SetTrace(0);
    other.SetPauseMs(0);
    other.SetCtrlTimeout(1, 3);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(
        other.Connect("127.0.0.1", "ADMIN", EncodeTestPassword("admin").c_str(), server.Port()), 1);
    ASSERT_EQ(other.ChangeDir("SCAN01"), 1);
    ASSERT_EQ(other.List(nullptr, kFtpListKindFile), 1);
    EXPECT_EQ(other.ListCount(), 1);
    // The limit is shorter than the 2 s stall, so a simulator that served one connection after the
    // other could not meet it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));

    std::string rest;
    int n = 0;
    while ((n = client.ReadData(block, sizeof block)) > 0)
        rest.append(block, static_cast<std::size_t>(n));
    // For the first client the stall is only a delay: the remaining 19488 bytes still arrive, and
    // the transfer closes normally.
    EXPECT_EQ(rest.size(), 20000u - 512u);
    EXPECT_EQ(client.CloseTransfer(0), 1);
}

TEST_F(FtpTransfer, DropAfterCountsEveryCommand) {
    StartServer("dropafter 3");
    ASSERT_EQ(LoginAdmin(), 1);
    // Reconnection is off so that the drop comes out as a failed SetType and is not hidden by a
    // second login.
    client.SetReconnect(0);
    EXPECT_EQ(client.SetType(kFtpTypeAscii), 0); // the third command: no reply
    client.SetReconnect(1);
    ASSERT_EQ(LoginAdmin(), 1);
    // This TYPE is again the third command after a connect. It succeeds because the rule works
    // once and does not start over with a new connection.
    EXPECT_EQ(client.SetType(kFtpTypeAscii), 1); // spent
}

} // namespace

namespace {

TEST_F(FtpTransfer, UploadWhoseDataConnectionBreaksFails) {
    StartServer("when STOR do cut 1000");
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    // 4 MiB is far more than the 1000 bytes taken before the break. A small upload could vanish
    // into the socket buffers before the sender noticed anything.
    EXPECT_FALSE(Upload("big.pdf", TestBytes(4 * 1024 * 1024)));
    // Only the message id is checked: a write to a broken connection can fail with more than one
    // socket error, depending on timing.
    EXPECT_EQ(client.LastMessageId(), 2160u);
    EXPECT_EQ(client.DataOpen(), 0);
}

TEST_F(FtpTransfer, SmallUploadArrivesWhole) {
    StartServer();
    ASSERT_EQ(Login("PUBLIC", "public"), 1);
    // The sizes lie at the edges of 512 and 65536 bytes, on them and one beside them, with an
    // empty file and a single byte, where a lost or doubled last block would show.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{511}, std::size_t{512},
                             std::size_t{65536}, std::size_t{65537}}) {
        std::string name = "u" + std::to_string(size) + ".pdf";
        // The size also serves as the seed, so the content varies from file to file and a mix-up
        // between uploads would not pass as equal.
        const std::string content = TestBytes(size, static_cast<unsigned>(size));
        ASSERT_TRUE(Upload(name.c_str(), content)) << size;
        EXPECT_EQ(root.ReadFile("PUBLIC/" + name), content) << size;
    }
}

} // namespace
