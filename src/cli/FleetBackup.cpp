#include "cli/FleetBackup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "backup/BackupFormat.h"
#include "backup/SetInspector.h"
#include "backup/SetRetention.h"
#include "cli/ExitCodes.h"
#include "cli/PasswordSource.h"
#include "util/FileSystem.h"
#include "util/FolderTree.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/UniqueFd.h"

extern char** environ;

namespace {

// Where a backup finds its password file: the descriptor the parent checked.
constexpr int kPasswordFd = 3;
constexpr int kChildPollMs = 20;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string NameOf(const PrinterEntry& printer) {
    return std::string(printer.name, strnlen(printer.name, sizeof printer.name));
}

std::string AddressOf(const PrinterEntry& printer) {
    return std::string(printer.address, strnlen(printer.address, sizeof printer.address));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string LastLine(const std::string& text) {
    std::string last;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    return last;
}

std::vector<std::string> ListEntryNamesOf(const std::string& folder) {
    CUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd.IsValid() ? ListEntryNames(fd.Get()) : std::vector<std::string>{};
}

// Data files and the device bytes they hold, from the set's folders.
void CountSet(const std::string& setFolder, int& files, double& megabytes) {
    files = 0;
    int64_t bytes = 0;
    for (const std::string& box : ListEntryNamesOf(setFolder)) {
        const std::string boxPath = JoinPath(setFolder, box);
        struct stat st {};
        if (::lstat(boxPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        for (const std::string& name : ListEntryNamesOf(boxPath)) {
            if (name.size() != 12 || name.compare(8, 4, ".dat") != 0) {
                continue;
            }
            if (::lstat(JoinPath(boxPath, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                ++files;
                bytes += std::max<int64_t>(st.st_size - static_cast<int64_t>(kHeaderSize), 0);
            }
        }
    }
    megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The password as the first line of a sealed file in memory, which only
// this process and the backups it starts hold; invalid with the problem.
CUniqueFd SharedPassword(const char* password, std::string& problem) {
    // A password file holds one line: a line end could not come across.
    if (std::strpbrk(password, "\r\n") != nullptr) {
        problem = "the password holds a line end; use --password-dir";
        return CUniqueFd();
    }
    CUniqueFd fd(::memfd_create("arkleto-password", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (!fd.IsValid() || ::fchmod(fd.Get(), 0600) != 0 ||
        !WriteAll(fd.Get(), password, std::strlen(password)) || !WriteAll(fd.Get(), "\n", 1) ||
        ::fcntl(fd.Get(), F_ADD_SEALS, kSeals) != 0) {
        problem = std::string("cannot hand the password over: ") + std::strerror(errno);
        return CUniqueFd();
    }
    // Above the number each backup finds it under, as a password file's.
    return CUniqueFd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, kPasswordFd + 1));
}

// A set whose backup finished counts for retention, warnings or not: a
// printer that always holds a file the backup leaves out must still see its
// old sets go. A set without its completion record, or a damaged one, never
// counts (and so is never deleted).
bool IsFinishedSet(const std::string& setFolder) {
    CSetInspector inspector;
    std::string why;
    const int verdict = inspector.Verify(setFolder, why);
    return verdict == CSetInspector::kSetComplete ||
           (verdict == CSetInspector::kSetIncomplete &&
            CSetInspector::IncompleteReason(setFolder).empty());
}

// This process's environment, less a password a backup must never see there.
std::vector<std::string> EnvironmentWithoutPassword() {
    std::vector<std::string> env;
    const std::string assignment = std::string(CPasswordSource::kEnvironmentEntry) + "=";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, assignment.c_str(), assignment.size()) != 0) {
            env.emplace_back(*entry);
        }
    }
    return env;
}

// The strings as execve takes them; they must outlive the result.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

CFleetBackup::CFleetBackup(const FleetOptions& options, const std::atomic<int>* interrupted)
    : m_options(options), m_interrupted(interrupted) {
    std::string pattern = GetSystemTempFolder() + "arkleto-fleet.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) {
        m_scratch = buffer.data();
    }
}

CFleetBackup::~CFleetBackup() {
    if (!m_scratch.empty()) {
        DeleteFolderTree(m_scratch);
    }
}

std::string CFleetBackup::OutputPath(std::size_t index, const char* stream) const {
    return m_scratch + "/" + std::to_string(index) + "." + stream;
}

CUniqueFd CFleetBackup::OpenPasswordFile(const PrinterEntry& printer, std::string& problem) const {
    const std::string name = NameOf(printer);
    if (!IsPlainFileName(name)) {
        problem = "the printer name cannot name a password file";
        return CUniqueFd();
    }
    // Checked on the open descriptor that the backup then reads: no link is
    // followed and nothing swapped in after the check is read instead.
    const std::string path = JoinPath(m_options.passwordDir, name);
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsValid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "no password file " + path;
        return CUniqueFd();
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        problem = "the password file " + path + " must be yours and mode 0600";
        return CUniqueFd();
    }
    // Above every number the child's start-up puts in place, so that none
    // of them replaces it.
    return CUniqueFd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, kPasswordFd + 1));
}

std::vector<std::string> CFleetBackup::ChildArguments(const PrinterEntry& printer) const {
    std::vector<std::string> args = {"arkleto-cli", "--quiet", "--password-file",
                                     "/proc/self/fd/" + std::to_string(kPasswordFd)};
    if (m_options.pauseMs >= 0) {
        args.insert(args.end(), {"--pause-ms", std::to_string(m_options.pauseMs)});
    }
    if (m_options.timeout >= 0) {
        args.insert(args.end(), {"--timeout", std::to_string(m_options.timeout)});
    }
    const std::string name = NameOf(printer);
    args.insert(args.end(),
                {"backup", AddressOf(printer), "--name", name, "--to", m_options.baseFolder,
                 "--log", JoinPath(m_options.logFolder, name + ".log")});
    if (m_options.full) {
        args.emplace_back("--full");
    } else if (m_options.incremental) {
        args.insert(args.end(), {"--link-dest", "auto"});
        if (m_options.verifyLinked > 0) {
            args.insert(args.end(), {"--verify-linked", std::to_string(m_options.verifyLinked)});
        }
    }
    return args;
}

bool CFleetBackup::Start(std::size_t index) {
    Result& result = m_results[index];
    CUniqueFd passwordFile;
    int passwordFd = m_sharedPassword.Get();
    if (!m_options.passwordDir.empty()) {
        passwordFile = OpenPasswordFile(result.printer, result.error);
        if (!passwordFile.IsValid()) {
            result.exitCode = kExitFailure;
            return false;
        }
        passwordFd = passwordFile.Get();
    }
    std::vector<std::string> args = ChildArguments(result.printer);
    std::vector<std::string> env = EnvironmentWithoutPassword();
    CUniqueFd out(
        ::open(OutputPath(index, "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    CUniqueFd err(
        ::open(OutputPath(index, "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.IsValid() || !err.IsValid()) {
        result.exitCode = kExitFailure;
        result.error = "cannot capture the backup's output";
        return false;
    }
    std::vector<char*> argv = NullTerminated(args);
    std::vector<char*> envp = NullTerminated(env);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nullIn = ::open("/dev/null", O_RDONLY);
        ::dup2(nullIn, 0);
        ::dup2(out.Get(), 1);
        ::dup2(err.Get(), 2);
        // The password file checked above or the shared password,
        // inherited under a fixed number.
        ::dup2(passwordFd, kPasswordFd);
        ::execve("/proc/self/exe", argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) {
        result.exitCode = kExitFailure;
        result.error = std::string("cannot start a backup: ") + std::strerror(errno);
        return false;
    }
    m_running.push_back(Running{index, pid, Now()});
    if (!m_options.quiet) {
        std::fprintf(stderr, "%s: started\n", NameOf(result.printer).c_str());
    }
    return true;
}

void CFleetBackup::Finish(const Running& running, int status) {
    Result& result = m_results[running.index];
    result.seconds = Now() - running.start;
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.exitCode = kExitFailure;
    }
    const std::string out = ReadText(OutputPath(running.index, "out"));
    const std::string err = ReadText(OutputPath(running.index, "err"));
    if (result.exitCode == kExitOk || result.exitCode == kExitWarnings) {
        result.setFolder = LastLine(out);
        CountSet(result.setFolder, result.files, result.megabytes);
        if (result.exitCode == kExitWarnings) {
            result.error = LastLine(err);
        }
    } else {
        result.error = LastLine(err);
        if (result.error.empty()) {
            result.error = "the backup ended with code " + std::to_string(result.exitCode);
        }
    }
    // Older sets go only once the new one stands.
    const bool stands = result.exitCode == kExitOk || result.exitCode == kExitWarnings;
    if (stands && m_options.keep > 0) {
        CSetRetention retention(IsFinishedSet);
        if (!retention.Apply(m_options.baseFolder, NameOf(result.printer), m_options.keep,
                             result.pruned, &result.kept)) {
            result.error = "an older set could not be deleted";
        }
    }
    if (!m_options.quiet) {
        std::fprintf(stderr, "%s: ended (%d)\n", NameOf(result.printer).c_str(), result.exitCode);
    }
}

void CFleetBackup::ForwardInterrupt() {
    if (m_forwarded) {
        return;
    }
    m_forwarded = true;
    for (const Running& running : m_running) {
        ::kill(running.pid, SIGINT);
    }
}

int CFleetBackup::FailAll(const std::string& problem) {
    for (Result& result : m_results) {
        result.error = problem;
        result.exitCode = kExitFailure;
    }
    return kExitFailure;
}

int CFleetBackup::Run(const std::vector<PrinterEntry>& printers, const char* password) {
    m_results.clear();
    for (const PrinterEntry& printer : printers) {
        Result result;
        result.printer = printer;
        m_results.push_back(result);
    }
    if (m_scratch.empty()) {
        return FailAll("no private temporary folder");
    }
    if (m_options.passwordDir.empty()) {
        std::string problem;
        m_sharedPassword = SharedPassword(password != nullptr ? password : "", problem);
        if (!m_sharedPassword.IsValid()) {
            return FailAll(problem);
        }
    }
    // A folder that cannot be made fails each printer's log with its reason.
    (void)CreateFolderPath(m_options.logFolder);
    RunAll();
    return Overall();
}

void CFleetBackup::RunAll() {
    const std::size_t jobs = static_cast<std::size_t>(std::max(1, m_options.jobs));
    std::size_t next = 0;
    for (;;) {
        const bool interrupted = m_interrupted != nullptr && m_interrupted->load() != 0;
        while (!interrupted && next < m_results.size() && m_running.size() < jobs) {
            // A printer that cannot start has its result filled in.
            (void)Start(next++);
        }
        if (m_running.empty()) {
            break;
        }
        // Polled, not blocking: a stop signal that lands just before a
        // blocking wait would reach the running backups only when one ends.
        if (m_interrupted != nullptr && m_interrupted->load() != 0) {
            ForwardInterrupt();
        }
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid == 0 || (pid < 0 && errno == EINTR)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kChildPollMs));
            continue;
        }
        if (pid < 0) {
            break;
        }
        const auto found = std::find_if(m_running.begin(), m_running.end(),
                                        [pid](const Running& r) { return r.pid == pid; });
        if (found == m_running.end()) {
            continue;
        }
        const Running running = *found;
        m_running.erase(found);
        Finish(running, status);
    }
}

int CFleetBackup::Overall() const {
    if (m_interrupted != nullptr && m_interrupted->load() != 0) {
        return kExitCancelled;
    }
    bool warnings = false;
    for (const Result& result : m_results) {
        if (result.exitCode != kExitOk && result.exitCode != kExitWarnings) {
            return kExitFailure;
        }
        warnings = warnings || result.exitCode == kExitWarnings;
    }
    return warnings ? kExitWarnings : kExitOk;
}

void CFleetBackup::PrintSummary(std::FILE* out) const {
    std::fprintf(out, "%-16s  %-9s  %6s  %9s  %8s  %s\n", "printer", "result", "files", "MB",
                 "seconds", "set folder or error");
    for (const Result& result : m_results) {
        const char* word = "failed";
        switch (result.exitCode) {
        case kExitOk:
            word = "ok";
            break;
        case kExitWarnings:
            word = "warnings";
            break;
        case kExitCancelled:
            word = "cancelled";
            break;
        case -1:
            word = "not run";
            break;
        default:
            break;
        }
        const bool stands = result.exitCode == kExitOk || result.exitCode == kExitWarnings;
        std::string detail = stands ? result.setFolder : result.error;
        if (result.exitCode == kExitWarnings && !result.error.empty()) {
            detail += "  (" + result.error + ")";
        }
        std::fprintf(out, "%-16s  %-9s  %6d  %9.2f  %8.1f  %s\n", NameOf(result.printer).c_str(),
                     word, result.files, result.megabytes, result.seconds, detail.c_str());
        for (const std::string& pruned : result.pruned) {
            std::fprintf(out, "%-16s  %-9s  %6s  %9s  %8s  %s\n", "", "deleted", "", "", "",
                         pruned.c_str());
        }
        if (result.kept >= 0) {
            const std::string counts = "sets kept: " + std::to_string(result.kept) +
                                       ", deleted: " + std::to_string(result.pruned.size());
            std::fprintf(out, "%-16s  %-9s  %6s  %9s  %8s  %s\n", "", "retention", "", "", "",
                         counts.c_str());
        }
    }
}
