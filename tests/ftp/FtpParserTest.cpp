// Reply code, detail and PASV parsing: pure functions over reply lines.

#include <gtest/gtest.h>

#include "ftp/FtpClient.h"

namespace {

TEST(FtpParser, ReplyCodeReadsTheFirstThreeCharactersLikeAtoi) {
    struct Case {
        const char* line;
        int code;
    } cases[] = {
        {"220 ready", 220}, {"550 4||x", 550}, {"2201 odd", 220}, {"22", 22},
        {"abc", 0},         {"", 0},           {"1x9 y", 1},      {"800-first", 800},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFtpClient::ParseReplyCode(c.line), c.code) << c.line;
    EXPECT_EQ(CFtpClient::ParseReplyCode(nullptr), 0);
}

TEST(FtpParser, DetailCases) {
    struct Case {
        const char* reply;
        int ok;
        int detail;
    } cases[] = {
        {"550 4||File busy", 1, 4},
        {"550 File not found", 1, 0}, // no bars: none, reported as 0
        {"550 ||text", 1, 0},         // bars right after the code
        {"550  1 2||x", 1, 12},       // spaces and tabs vanish before the number is read
        {"550\t3\t||x", 1, 3},
        {"550 123||x", 1, 123},      // three characters before the bars still read
        {"550 1234||x", 0, 0},       // more than three: unreadable
        {"550 text with 2||", 0, 0}, // "textwith2" is too long
        {"530 4||", 1, 4},
        {"abc||x", 0, 0},  // code 0 does not occur in the text
        {"550 x||", 1, 0}, // atoi of "x"
    };
    for (const Case& c : cases) {
        int detail = -99;
        EXPECT_EQ(CFtpClient::ParseDetail(c.reply, detail), c.ok) << c.reply;
        if (c.ok) {
            EXPECT_EQ(detail, c.detail) << c.reply;
        }
    }
}

TEST(FtpParser, PasvAddressAndPort) {
    struct Case {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"227 Entering Passive Mode (192,168,1,20,4,1)", "192.168.1.20", 1025},
        {"227 Entering Passive Mode (127,0,0,1,4,1 and more", "127.0.0.1", 1025},
        {"227 (10,0,0,5,255,255).", "10.0.0.5", 65535},
        {"227 Entering Passive Mode (127,0,0,1,0,21)", "127.0.0.1", 21},
        {"227 (10,0,0,5,25253527,1)", "10.0.0.5", -1}, // no port, and no overflow
    };
    for (const Case& c : cases) {
        std::string host;
        int port = -1;
        CFtpClient::ParsePasvReply(c.text, host, port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    std::string host;
    int port = -1;
    CFtpClient::ParsePasvReply("227 nothing", host, port); // never fails, never crashes
    CFtpClient::ParsePasvReply(nullptr, host, port);
}

} // namespace
