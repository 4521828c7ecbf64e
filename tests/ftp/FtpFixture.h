/*
 * Gives each test its own directory tree, server and client, plus helpers that log in, move whole
 * files and compare the recorded error with an expected row. SetUp creates two boxes and sets up
 * the client but starts no server, so a test can add files or choose a scenario before
 * StartServer. Login asks the server for its port and so comes after that. Recorded sees just the
 * client's latest error, so it belongs right after the call that failed.
 */
#pragma once

// A client talking to arkmfp on loopback with short time-outs.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MfpServer.h"
#include "ftp/FtpClient.h"

class FtpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root.MakeBox("PUBLIC");
        root.MakeBox("SCAN01");
        client.SetTrace(0);
        client.SetPauseMs(0);
        client.SetConnectTimeout(3);
        client.SetCtrlTimeout(0, 3);
        client.SetCtrlTimeout(1, 3);
        client.SetDataTimeout(0, 3);
        client.SetDataTimeout(1, 3);
    }

    // AllowRetry belongs to neither the client nor the fixture, so its setting could outlast a
    // test that stops at a failed ASSERT before restoring it.
    void TearDown() override { AllowRetry(1); }

    // Has to return void because ASSERT_TRUE does a plain return. A failed start ends this helper,
    // not the test that called it.
    void StartServer(const std::string& scenario = "", std::vector<std::string> args = {}) {
        MfpServerOptions options;
        options.root = root.Path();
        options.scenario = scenario;
        options.args = std::move(args);
        options.maxSeconds = 90;
        ASSERT_TRUE(server.Start(options)) << server.Error();
    }

    int Login(const std::string& user, const std::string& password) {
        return client.Connect("127.0.0.1", user.c_str(), EncodeTestPassword(password).c_str(),
                              server.Port());
    }
    int LoginAdmin() { return Login("ADMIN", "admin"); }

    struct Row {
        uint32_t code;
        uint32_t message;
        // The usual style, so that most rows need two values; the 421 rows give 0x10.
        uint32_t style = 0x40;
    };

    ::testing::AssertionResult Recorded(const Row& row) const {
        const CErrorInfo& e = client.LastError();
        if (e.Code() == row.code && client.LastMessageId() == row.message &&
            e.Style() == row.style && client.HasError())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "recorded (" << e.Code() << ", " << client.LastMessageId() << ", 0x" << std::hex
               << e.Style() << std::dec << ") expected (" << row.code << ", " << row.message
               << ", 0x" << std::hex << row.style << ")";
    }

    // Downloads a whole file in 512-byte blocks; false when any step failed.
    bool Download(const char* name, std::string& content) {
        content.clear();
        if (!client.SetType(kFtpTypeBinary) || !client.OpenTransfer(name, kFtpDirDownload))
            return false;
        char block[512];
        for (;;) {
            // A positive result is a byte count, 0 is the end of the data and a negative value is
            // an error.
            int n = client.ReadData(block, sizeof block);
            if (n < 0) {
                client.CloseTransfer(0);
                return false;
            }
            if (n == 0)
                break;
            content.append(block, static_cast<std::size_t>(n));
        }
        // The close has its own result, so a file whose bytes all arrived still counts as failed
        // when the close does.
        return client.CloseTransfer(0) == 1;
    }

    bool Upload(const char* name, const std::string& content) {
        if (!client.SetType(kFtpTypeBinary) || !client.OpenTransfer(name, kFtpDirUpload))
            return false;
        for (std::size_t at = 0; at < content.size(); at += 512) {
            // The last block may be short: 1000 bytes go out as 512 and 488. Empty content skips
            // the loop and is just opened and closed.
            int n = static_cast<int>(std::min<std::size_t>(512, content.size() - at));
            if (client.WriteData(content.data() + at, n) != n) {
                client.CloseTransfer(0);
                return false;
            }
        }
        return client.CloseTransfer(0) == 1;
    }

    // Members are destroyed in reverse order, so the client goes first, then the server, and the
    // directory it serves last.
    CTempDir root;
    CMfpServer server;
    CFtpClient client;
};

// Deterministic bytes of every value.
inline std::string TestBytes(std::size_t size, unsigned seed = 7) {
    std::string bytes(size, '\0');
    unsigned x = seed;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of such a generator repeat after a few
        // steps. The unsigned arithmetic wraps by definition, so a seed gives the same bytes
        // everywhere.
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}
