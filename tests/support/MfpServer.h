#pragma once

// ark_testsupport: run the printer simulator arkmfp for a test.
//
//   CTempDir root;                                  // removed when it goes
//   root.MakeBox("SCAN01");
//   root.WriteFile("SCAN01/a.jpg", "bytes");
//   CMfpServer server;
//   ASSERT_TRUE(server.Start({.root = root.Path(),
//                             .scenario = "when RETR do reply 550 2||No file"}))
//       << server.Error();
//   client.Connect("127.0.0.1", "ADMIN", EncodeTestPassword("admin").c_str(), server.Port());
//   EXPECT_EQ(server.Transcript(), (std::vector<std::string>{"USER ADMIN", "PASS", ...}));
//
// The server binds 127.0.0.1 on a free port, writes every received command
// line to a transcript (PASS shown alone), ends itself after maxSeconds and
// is stopped (SIGTERM, then SIGKILL) by Stop or the destructor. Default
// accounts: ADMIN/admin, BOXLIST/boxlist, PUBLIC/public, other boxes/box.
// The scenario text format is described in tools/arkmfp/README.md.

#include <string>
#include <sys/types.h>
#include <vector>

// A fresh folder under $TMPDIR (or /tmp), removed with its content.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // path relative to the folder; the result is the full path.
    std::string MakeBox(const std::string& name) const;
    std::string WriteFile(const std::string& relative, const std::string& content) const;
    // Sets a file's modification time (seconds since 1970).
    bool SetTime(const std::string& relative, long long seconds) const;
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::string m_path;
};

struct MfpServerOptions {
    std::string root;                 // required: folder whose subfolders are boxes
    std::string scenario;             // scenario text (not a path); empty for none
    std::vector<std::string> args;    // further arkmfp arguments, e.g. "--device-type", "X"
    std::string listen = "127.0.0.1"; // loopback address to bind ("::1" for IPv6)
    std::string ini;                  // Arkleto.ini to read; empty: none (built-in defaults)
    int port = 0;                     // 0: a free port (a restart may ask for the old one)
    int maxSeconds = 120;             // the server ends itself after this long
    int startTimeoutMs = 5000;
};

class CMfpServer {
public:
    CMfpServer() = default;
    ~CMfpServer();
    CMfpServer(const CMfpServer&) = delete;
    CMfpServer& operator=(const CMfpServer&) = delete;

    // Starts arkmfp from the program folder and waits until it listens.
    bool Start(const MfpServerOptions& options);
    void Stop();
    bool Running() const { return m_pid > 0; }

    int Port() const { return m_port; }
    const char* Host() const { return m_host.c_str(); }
    std::string Address() const; // "127.0.0.1:PORT" ("[::1]:PORT" for IPv6)
    const std::string& Error() const { return m_error; }

    // Command lines received so far, in order, without CR LF.
    std::vector<std::string> Transcript() const;
    // Forgets the lines received so far (Transcript starts afresh).
    void ClearTranscript();
    const std::string& TranscriptPath() const { return m_transcriptPath; }
    // Path of the arkmfp program used.
    static std::string ProgramPath();

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_host = "127.0.0.1";
    std::string m_error;
    std::string m_workDir;
    std::string m_transcriptPath;
    std::size_t m_transcriptSkip = 0;
};

// The password as the client sends it after PASS: the encoder with the
// build's key (CIFRA_KEY).
std::string EncodeTestPassword(const std::string& password);
