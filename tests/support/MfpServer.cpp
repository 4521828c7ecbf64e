/*
 * Gives tests a scratch folder and a running arkmfp process. CTempDir owns a folder that
 * disappears with it. CMfpServer::Start forks the program with a work folder of its own and polls
 * a port file there until the server has written its port; the transcript in the same folder is
 * what Transcript reads. Stop ends the process and deletes that folder, so a transcript has to be
 * read before Stop or another Start.
 */
#include "MfpServer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// mkdtemp replaces the six X characters in place, hence the writable, null-terminated copy. An
// unset or empty TMPDIR means /tmp, and failure gives an empty string.
std::string MakeTempFolder(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return ::mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

// A file that is missing, still empty or without a positive number counts as not ready, so Start
// can call this repeatedly.
bool ReadPort(const std::string& path, int& port) {
    std::ifstream in(path);
    return static_cast<bool>(in >> port) && port > 0;
}

} // namespace

// --- CTempDir --------------------------------------------------------------------

CTempDir::CTempDir() : m_path(MakeTempFolder("arktest-")) {}

// The path is empty when the folder could not be created, and then there is nothing to remove.
CTempDir::~CTempDir() {
    std::error_code ignored;
    if (!m_path.empty())
        fs::remove_all(m_path, ignored);
}

std::string CTempDir::MakeBox(const std::string& name) const {
    std::string path = m_path + "/" + name;
    std::error_code ignored;
    fs::create_directories(path, ignored);
    return path;
}

// Creates the parent folders first, since opening a stream does not. Errors are not reported; the
// path is returned either way.
std::string CTempDir::WriteFile(const std::string& relative, const std::string& content) const {
    std::string path = m_path + "/" + relative;
    std::error_code ignored;
    fs::create_directories(fs::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
}

bool CTempDir::SetTime(const std::string& relative, long long seconds) const {
    utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    return ::utime((m_path + "/" + relative).c_str(), &times) == 0;
}

std::string CTempDir::ReadFile(const std::string& relative) const {
    std::ifstream in(m_path + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool CTempDir::Exists(const std::string& relative) const {
    struct stat st {};
    return ::stat((m_path + "/" + relative).c_str(), &st) == 0;
}

// --- CMfpServer --------------------------------------------------------------------

std::string CMfpServer::ProgramPath() {
    return std::string(ARK_PROGRAM_DIR) + "/arkmfp";
}

CMfpServer::~CMfpServer() {
    Stop();
}

// A colon in the host marks an IPv6 address, which needs brackets to keep the port apart: "::1"
// with port 8080 gives "[::1]:8080".
std::string CMfpServer::Address() const {
    if (m_host.find(':') != std::string::npos)
        return "[" + m_host + "]:" + std::to_string(m_port);
    return m_host + ":" + std::to_string(m_port);
}

bool CMfpServer::Start(const MfpServerOptions& options) {
    // Ends an earlier run first, so an object can be started again without leaving a process or
    // work folder behind.
    Stop();
    m_error.clear();
    m_workDir = MakeTempFolder("arkmfp-run-");
    if (m_workDir.empty()) {
        m_error = "cannot create a work folder";
        return false;
    }
    std::string portFile = m_workDir + "/port";
    m_transcriptPath = m_workDir + "/transcript.txt";
    m_transcriptSkip = 0;
    m_host = options.listen;
    // Without an ini of its own, the test passes a path in the new work folder where Start creates
    // no file.
    std::vector<std::string> args = {
        ProgramPath(),
        "--root",
        options.root,
        "--listen",
        (options.listen.find(':') != std::string::npos ? "[" + options.listen + "]:"
                                                       : options.listen + ":") +
            std::to_string(options.port),
        "--port-file",
        portFile,
        "--transcript",
        m_transcriptPath,
        "--max-seconds",
        std::to_string(options.maxSeconds),
        "--ini",
        options.ini.empty() ? m_workDir + "/no-settings.ini" : options.ini};
    if (!options.scenario.empty()) {
        std::string scenarioPath = m_workDir + "/scenario.txt";
        std::ofstream(scenarioPath) << options.scenario << "\n";
        args.push_back("--scenario");
        args.push_back(scenarioPath);
    }
    args.insert(args.end(), options.args.begin(), options.args.end());
    // These pointers lead into the strings of args, so args must not change from here until the
    // exec.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Read before the fork, so the child can tell whether its parent is still the same process.
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // A test that aborts (a sanitizer report, a failed assertion in a
        // destructor) runs no Stop(): the simulator ends with it, instead of
        // holding the test's output pipe open until its own time limit.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that ends after prctl. If it ended between fork
        // and prctl, the child has a new parent by now and leaves at once.
        if (::getppid() != parent)
            ::_exit(127);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDOUT_FILENO);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    if (pid < 0) {
        m_error = "cannot start " + args[0] + ": " + std::strerror(errno);
        return false;
    }
    m_pid = pid;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.startTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadPort(portFile, m_port))
            return true;
        int status = 0;
        // This also reaps the process, so m_pid is cleared to keep Stop from signalling a number
        // that may be reused. The status is the raw wait value: a failed exec exits with 127 and
        // appears as 32512.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = "arkmfp ended at start (status " + std::to_string(status) + ")";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_error = "arkmfp did not start listening in time";
    Stop();
    return false;
}

// Can be called repeatedly, and after a failed start: each part is skipped when there is no
// process or folder.
void CMfpServer::Stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 300 && !ended; ++i) { // up to 3 seconds
            ended = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // SIGKILL cannot be caught, so the blocking wait that follows ends and leaves no zombie.
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    if (!m_workDir.empty()) {
        std::error_code ignored;
        fs::remove_all(m_workDir, ignored);
        m_workDir.clear();
    }
    m_port = 0;
}

std::vector<std::string> CMfpServer::Transcript() const {
    std::vector<std::string> lines;
    std::ifstream in(m_transcriptPath);
    std::string line;
    std::size_t index = 0;
    // The index counts lines from the start of the file, so after a clear at 5 lines, indexes 0 to
    // 4 are skipped and the sixth line comes first.
    while (std::getline(in, line))
        if (index++ >= m_transcriptSkip)
            lines.push_back(line);
    return lines;
}

// Leaves the file alone, since the server may still be writing to it, and only remembers how many
// lines to pass over.
void CMfpServer::ClearTranscript() {
    std::ifstream in(m_transcriptPath);
    std::string line;
    std::size_t count = 0;
    while (std::getline(in, line))
        ++count;
    m_transcriptSkip = count;
}

std::string EncodeTestPassword(const std::string& password) {
    static const char kKey[] = ARK_CIFRA_KEY;
    std::string out;
    char digits[3];
    for (std::size_t i = 0; i < password.size(); ++i) {
        // Each byte is combined with the key by exclusive or, the key repeating when the password
        // is longer; sizeof minus 1 leaves out its terminating null. A result of 10 is written as
        // "0A", so the output has exactly two digits per byte.
        unsigned value = static_cast<unsigned char>(password[i]) ^
                         static_cast<unsigned char>(kKey[i % (sizeof kKey - 1)]);
        std::snprintf(digits, sizeof digits, "%02X", value);
        out += digits;
    }
    return out;
}
