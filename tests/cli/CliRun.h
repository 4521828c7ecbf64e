#pragma once

// Runs arkleto-cli as a child process for the end-to-end tests.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FolderNames.h"
#include "InheritedEnv.h"
#include "MfpServer.h"
#include "TestBytes.h"

namespace clirun {

inline const std::string kCli = std::string(ARK_PROGRAM_DIR) + "/arkleto-cli";

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Blank lines are kept and a trailing CR is dropped: "a\r\n\nb" gives "a", "" and "b". Empty text
// gives no lines at all, so check before taking back().
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

struct Result {
    // Stays -1 when a signal ended the program, so it never looks like a real exit code.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The environment arkleto-cli runs with: its own settings, state and cache
// folders below home, and the given extra entries.
inline std::vector<std::string> CliEnvironment(const CTempDir& home,
                                               const std::vector<std::string>& env) {
    std::vector<std::string> environment = {"HOME=" + home.Path(),
                                            "XDG_CONFIG_HOME=" + home.Path() + "/config",
                                            "XDG_STATE_HOME=" + home.Path() + "/state",
                                            "XDG_CACHE_HOME=" + home.Path() + "/cache",
                                            "PATH=/usr/bin:/bin",
                                            "TZ=UTC"};
    const std::vector<std::string> extra = WithInheritedEnvironment(env);
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

// Runs arkleto-cli detached from any terminal, with its own settings and
// state folders and the given extra environment.
class CCliRun {
public:
    // fileSizeLimit > 0 limits every file it writes to that many bytes: a
    // write past it fails with EFBIG (SIGXFSZ ignored), as on a full disk.
    CCliRun(const CTempDir& home, std::vector<std::string> args, std::vector<std::string> env = {},
            rlim_t fileSizeLimit = 0)
        : m_outPath(home.Path() + "/out.txt"), m_errPath(home.Path() + "/err.txt") {
        std::vector<std::string> environment = CliEnvironment(home, env);
        args.insert(args.begin(), kCli);
        m_pid = fork();
        if (m_pid == 0) {
            setsid();
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (fileSizeLimit > 0) {
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
                signal(SIGXFSZ, SIG_IGN);
            }
            std::vector<char*> argv;
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& e : environment) {
                envp.push_back(e.data());
            }
            envp.push_back(nullptr);
            execve(kCli.c_str(), argv.data(), envp.data());
            _exit(127);
        }
    }
    pid_t Pid() const { return m_pid; }
    Result Finish(int limitSeconds = 60) {
        Result result;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                ADD_FAILURE() << "arkleto-cli did not end in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadAll(m_outPath);
        result.err = ReadAll(m_errPath);
        return result;
    }

private:
    pid_t m_pid = -1;
    std::string m_outPath;
    std::string m_errPath;
};

#ifdef ARK_TEST_PRELOAD
// The environment entries that load the test probe (TestPreload.cpp) into
// arkleto-cli and every program it starts; it writes into probeDir.
inline std::vector<std::string> ProbeEnvironment(const std::string& probeDir) {
    return {std::string("LD_PRELOAD=") + ARK_TEST_PRELOAD,
            // A sanitizer runtime would insist on being loaded first.
            "ASAN_OPTIONS=verify_asan_link_order=0", "ARK_TEST_PROBE_DIR=" + probeDir};
}
#endif

// Waits (at most limitSeconds) until path exists.
inline bool WaitForFile(const std::string& path, int limitSeconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline Result RunCli(const CTempDir& home, std::vector<std::string> args,
                     std::vector<std::string> env = {}) {
    CCliRun run(home, std::move(args), std::move(env));
    return run.Finish();
}

} // namespace clirun
