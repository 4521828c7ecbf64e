/*
 * Backs up a list of printers by running this same program once per printer, at most
 * m_options.jobs at a time, and collecting what each run leaves behind. Run fills m_results in the
 * caller's order, and a printer is known by its index there from then on. RunAll loops over
 * StartDue, which forks, and Finish, which reads the captured output, then queues a retry or
 * prunes old sets. Output passes through files in a private scratch folder, the password through
 * an inherited descriptor. The two result printers read m_results, so they belong after Run.
 */
#include "cli/FleetBackup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "backup/BackupFormat.h"
#include "backup/BackupSet.h"
#include "backup/JobLaunch.h"
#include "backup/SetInspector.h"
#include "backup/SetRetention.h"
#include "cli/CliJson.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"
#include "cli/PasswordSource.h"
#include "config/IniFile.h"
#include "util/ErrorInfo.h"
#include "util/FileSystem.h"
#include "util/FolderTree.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/UniqueFd.h"

extern char** environ;

namespace {

// The message numbers of failures of the connection itself (refused,
// dropped, timed out), which another try may get past. A wrong password, a
// name that does not resolve or a set that cannot be written would fail
// again the same way.
constexpr uint32_t kConnectionFailures[] = {
    20003, // refused or unreachable
    20004, // a send ran out of time
    20005, // a receive ran out of time
    20006, // the printer closed the connection
    20007, // sending failed (reset)
    20008, // receiving failed (reset)
    20010, // connecting ran out of time
    604,   // the printer said 421: closing the connection
    611,   // no greeting
    625,   // the control connection ended without a reply
};

// The message number a backup's last error line ends with, "... (625)";
// 0 when it has none.
uint32_t TrailingCode(const std::string& line) {
    // The bracket must close the line and hold one to ten characters. In "... (625)" the distance
    // from open to close is 4, so it passes; "()" has distance 1 and gives 0.
    const auto close = line.rfind(')');
    const auto open = line.rfind('(');
    if (close == std::string::npos || open == std::string::npos || open > close ||
        close + 1 != line.size() || close - open < 2 || close - open > 11) {
        return 0;
    }
    // Builds the number digit by digit: 6, 62, 625. Anything but a digit gives 0, which is not in
    // kConnectionFailures and so never leads to a retry.
    uint32_t code = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return 0;
        }
        code = code * 10 + static_cast<uint32_t>(line[i] - '0');
    }
    return code;
}

// Where a backup finds its password file: the descriptor the parent checked.
constexpr int kPasswordFd = 3;
// How long RunAll sleeps when no backup has ended, and so about how late it notices an exit, a
// stop or a due retry.
constexpr int kChildPollMs = 20;

// Seconds on the steady clock, for durations and retry times: setting the system time does not
// move them. Not comparable with WallClock.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The length is bounded by the array because a name that fills it may have no terminating null.
std::string NameOf(const PrinterEntry& printer) {
    return std::string(printer.name, strnlen(printer.name, sizeof printer.name));
}

std::string AddressOf(const PrinterEntry& printer) {
    return std::string(printer.address, strnlen(printer.address, sizeof printer.address));
}

// A file that cannot be opened reads as empty text, which Finish handles like a backup that
// printed nothing.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty lines are passed over, so "a\nb\n\n" gives "b"; text without any filled line gives an
// empty string.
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

// A missing folder, a plain file or a link in the last part of the path gives an empty list, not
// an error.
std::vector<std::string> ListEntryNamesOf(const std::string& folder) {
    CUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd.IsValid() ? ListEntryNames(fd.Get()) : std::vector<std::string>{};
}

// Data files and the device bytes they hold, from the set's folders.
void CountSet(const std::string& setFolder, int& files, double& megabytes, int64_t& bytes) {
    files = 0;
    bytes = 0;
    for (const std::string& box : ListEntryNamesOf(setFolder)) {
        const std::string boxPath = JoinPath(setFolder, box);
        struct stat st {};
        // lstat does not follow links, so a link to a folder is skipped and nothing outside the
        // set is counted.
        if (::lstat(boxPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        for (const std::string& name : ListEntryNamesOf(boxPath)) {
            // Eight characters and ".dat" make a data file: "00000001.dat" is counted, "1.dat" is
            // not.
            if (name.size() != 12 || name.compare(8, 4, ".dat") != 0) {
                continue;
            }
            if (::lstat(JoinPath(boxPath, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                ++files;
                // Each file starts with a header of kHeaderSize bytes that did not come from the
                // device. A file shorter than that still counts as a file, with 0 bytes.
                bytes += std::max<int64_t>(st.st_size - static_cast<int64_t>(kHeaderSize), 0);
            }
        }
    }
    megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// A missing key and a value that does not start with a number both give 0.
int64_t CompletionNumber(const CIniFile& ini, const char* key) {
    std::string text;
    if (!ini.Get(kDescriptorSection, key, text)) {
        return 0;
    }
    return std::strtoll(text.c_str(), nullptr, 10);
}

// What the set's completion record counts: linked, downloaded, left out.
// A set written without linking counts every file as downloaded.
void ReadCompletion(CFleetBackup::Result& result) {
    CIniFile ini;
    // Without a readable record the counters stay as they were; the set itself still counts as
    // made.
    if (!ini.Load(JoinPath(result.setFolder, kDescriptorName))) {
        return;
    }
    std::string text;
    result.leftOut = CompletionNumber(ini, kKeyCompleteLeftOut);
    // The downloaded key tells whether the set was written with linking. The other branch copies
    // files and bytes, so CountSet has to run before this function.
    if (ini.Get(kDescriptorSection, kKeyCompleteDownloaded, text)) {
        result.linkedFiles = CompletionNumber(ini, kKeyCompleteLinked);
        result.linkedBytes = CompletionNumber(ini, kKeyCompleteLinkedBytes);
        result.downloadedFiles = CompletionNumber(ini, kKeyCompleteDownloaded);
        result.downloadedBytes = CompletionNumber(ini, kKeyCompleteDownloadedBytes);
    } else {
        result.downloadedFiles = result.files;
        result.downloadedBytes = result.bytes;
    }
}

int64_t WallClock() {
    return static_cast<int64_t>(std::time(nullptr));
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
    // Once sealed, the content can be neither resized nor rewritten, and the last seal stops the
    // seals from being changed. They are added after the writes, which they would otherwise block.
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    // The mode is set to 0600 to match what OpenPasswordFile demands of a real password file. The
    // || chain stops at the first failure, so errno still belongs to the call that failed.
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
    // An incomplete verdict with no reason behind it is a backup that ended with warnings; one
    // with a reason did not finish, and retention leaves it alone.
    return verdict == CSetInspector::kSetComplete ||
           (verdict == CSetInspector::kSetIncomplete &&
            CSetInspector::IncompleteReason(setFolder).empty());
}

// This process's environment, less a password a backup must never see there.
std::vector<std::string> EnvironmentWithoutPassword() {
    std::vector<std::string> env;
    // The "=" is part of the comparison so that a longer variable name with the same beginning is
    // kept.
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
    // The pointers lead into the strings' own buffers: adding to or changing the vector afterwards
    // would leave them dangling. The closing null is how execve finds the end.
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

// Works on the text of the error line because a backup's exit code is the same 1 for a refused
// connection as for a wrong password.
bool CFleetBackup::IsConnectionFailure(const std::string& errorLine) {
    const uint32_t code = TrailingCode(errorLine);
    return std::find(std::begin(kConnectionFailures), std::end(kConnectionFailures), code) !=
           std::end(kConnectionFailures);
}

CFleetBackup::CFleetBackup(const FleetOptions& options, const std::atomic<int>* interrupted)
    : m_options(options), m_interrupted(interrupted) {
    std::string pattern = GetSystemTempFolder() + "arkleto-fleet.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated buffer.
    // The folder it makes is open to this user only. On failure m_scratch stays empty, which Run
    // reports for every printer.
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) {
        m_scratch = buffer.data();
    }
}

CFleetBackup::~CFleetBackup() {
    // An empty path means no folder was made, so there is nothing to delete.
    if (!m_scratch.empty()) {
        DeleteFolderTree(m_scratch);
    }
}

// The index keeps parallel backups apart: printer 2 writes to 2.out and 2.err. A retry uses the
// same two names and truncates them.
std::string CFleetBackup::OutputPath(std::size_t index, const char* stream) const {
    return m_scratch + "/" + std::to_string(index) + "." + stream;
}

CUniqueFd CFleetBackup::OpenPasswordFile(const PrinterEntry& printer, std::string& problem) const {
    const std::string name = NameOf(printer);
    // The name becomes the last part of a path, so it must not lead out of the password folder.
    if (!IsPlainFileName(name)) {
        problem = "the printer name cannot name a password file";
        return CUniqueFd();
    }
    // Checked on the open descriptor that the backup then reads: no link is
    // followed and nothing swapped in after the check is read instead.
    const std::string path = JoinPath(m_options.passwordDir, name);
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the S_ISREG test
    // below then refuses it.
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsValid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "no password file " + path;
        return CUniqueFd();
    }
    // Any right for group or others is refused: 0600 & 077 is 0 and passes, 0640 & 077 is 040 and
    // does not.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        problem = "the password file " + path + " must be yours and mode 0600";
        return CUniqueFd();
    }
    // Above every number the child's start-up puts in place, so that none
    // of them replaces it.
    return CUniqueFd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, kPasswordFd + 1));
}

std::vector<std::string> CFleetBackup::ChildArguments(const PrinterEntry& printer) const {
    // The shared options have to stand before the word backup, the command's own after it. Opening
    // /proc/self/fd/3 as a path gives a regular file a fresh read position, so parallel backups
    // can each read the shared password from its start.
    std::vector<std::string> args = {"arkleto-cli", "--quiet", "--password-file",
                                     "/proc/self/fd/" + std::to_string(kPasswordFd)};
    // A negative value means the option was not given, and the backup then uses its own default. 0
    // is a real value and is passed on.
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
    if (m_options.allowNetworkFolder) {
        args.emplace_back("--allow-network-folder");
    }
    // full wins when both are set. Only an incremental backup gets --verify-linked, as only that
    // one links files.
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

// Starts one try for the printer. False means that no child exists and the result already holds
// the exit code and the error; RunAll does not try such a printer again.
bool CFleetBackup::Start(std::size_t index) {
    Result& result = m_results[index];
    // Counted before any check, so a try that is refused shows up in the count too.
    ++result.tries;
    // Declared out here so that the descriptor stays open until after the fork; this process
    // closes its copy on return.
    CUniqueFd passwordFile;
    int passwordFd = m_sharedPassword.Get();
    // With a password folder the printer's own file replaces the shared password, which Run does
    // not create in that case.
    if (!m_options.passwordDir.empty()) {
        passwordFile = OpenPasswordFile(result.printer, result.error);
        if (!passwordFile.IsValid()) {
            result.exitCode = kExitFailure;
            LogRefusal(result);
            return false;
        }
        passwordFd = passwordFile.Get();
    }
    // Arguments and environment are built before the fork, leaving the child nothing but plain
    // system calls between fork and execve.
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
        // dup2 clears close-on-exec on the copy, so descriptors 0 to 3 survive execve while the
        // originals opened with O_CLOEXEC close. The password's source number is above 3 because a
        // dup2 onto itself would leave that flag set. If execve fails, _exit(127) ends the child
        // without flushing stdio buffers copied from the parent, and Finish sees a failure.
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
    // Only a child that really exists enters m_running, so the list holds exactly the processes
    // still to be waited for.
    m_running.push_back(Running{index, pid, Now()});
    // Set again by each try, so a retried printer reports the start of its last one; seconds and
    // endedAt follow the same rule.
    result.startedAt = WallClock();
    if (!m_options.quiet) {
        std::fprintf(stderr, "%s: started\n", NameOf(result.printer).c_str());
    }
    return true;
}

void CFleetBackup::LogRefusal(const Result& result) const {
    // The printer's log says why this attempt never started, rather than
    // ending "completed successfully" from the night before. OpenLog never
    // writes through a link.
    if (!IsPlainFileName(NameOf(result.printer))) {
        // The name would become part of the log's path, so a printer with such a name gets no log
        // entry.
        return;
    }
    CBackupSet log;
    const std::string path = JoinPath(m_options.logFolder, NameOf(result.printer) + ".log");
    if (log.OpenLog(1, path) == 1) {
        LogStartFailure(log, result.printer, false, CErrorInfo(0, result.error, kStyleStop), false);
        log.CloseLog();
    }
}

void CFleetBackup::Finish(const Running& running, int status) {
    Result& result = m_results[running.index];
    result.seconds = Now() - running.start;
    result.endedAt = WallClock();
    // A backup killed by a signal has no exit code of its own and counts as a plain failure.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.exitCode = kExitFailure;
    }
    const std::string out = ReadText(OutputPath(running.index, "out"));
    const std::string err = ReadText(OutputPath(running.index, "err"));
    if (result.exitCode == kExitOk || result.exitCode == kExitWarnings) {
        // A backup that made a set prints its folder as the last line on stdout; everything
        // counted below is read from that folder.
        result.setFolder = LastLine(out);
        CountSet(result.setFolder, result.files, result.megabytes, result.bytes);
        ReadCompletion(result);
        if (result.exitCode == kExitWarnings) {
            result.error = LastLine(err);
        }
    } else {
        result.error = LastLine(err);
        // A child that died silently, for example with 127, still gets a text to show.
        if (result.error.empty()) {
            result.error = "the backup ended with code " + std::to_string(result.exitCode);
        }
    }
    // Decided before retention and the end message: a printer that will be tried again has not
    // ended yet.
    if (ScheduleRetry(running.index)) {
        return;
    }
    // Older sets go only once the new one stands.
    const bool stands = result.exitCode == kExitOk || result.exitCode == kExitWarnings;
    if (stands && m_options.keep > 0) {
        // IsFinishedSet decides which sets count towards keep, here and in PreviewRetention, so a
        // dry run judges sets by the same test.
        CSetRetention retention(IsFinishedSet);
        if (!retention.Apply(m_options.baseFolder, NameOf(result.printer), m_options.keep,
                             result.pruned, &result.kept)) {
            result.error = "an older set could not be deleted";
        }
    }
    SayEnd(result);
}

void CFleetBackup::SayEnd(const Result& result) const {
    // A warning or a failure reaches the journal at its priority, quiet or
    // not: under a timer that is where an admin looks.
    const std::string name = NameOf(result.printer);
    const std::string warnings = JournalPrefix(kJournalWarning);
    const std::string failures = JournalPrefix(kJournalError);
    // With quiet on, a line still goes out when its journal prefix is not empty. With quiet on and
    // both prefixes empty nothing is printed.
    if (result.exitCode == kExitWarnings && (!m_options.quiet || !warnings.empty())) {
        std::fprintf(stderr, "%s%s: ended with warnings (3): %s\n", warnings.c_str(), name.c_str(),
                     result.error.c_str());
    } else if (result.exitCode != kExitOk && (!m_options.quiet || !failures.empty())) {
        std::fprintf(stderr, "%s%s: failed (%d): %s\n", failures.c_str(), name.c_str(),
                     result.exitCode, result.error.c_str());
    } else if (!m_options.quiet) {
        std::fprintf(stderr, "%s: ended (%d)\n", name.c_str(), result.exitCode);
    }
}

// Queues another try and returns true, or returns false when the result is final.
bool CFleetBackup::ScheduleRetry(std::size_t index) {
    Result& result = m_results[index];
    const bool interrupted = m_interrupted != nullptr && m_interrupted->load() != 0;
    // tries already includes the one that just ended. With retries at 2, the first and second
    // failures are followed by another try and the third is final. A stop, warnings or a failure
    // that is not one of the connection ends it at once.
    if (interrupted || result.exitCode != kExitFailure || result.tries > m_options.retries ||
        !IsConnectionFailure(result.error)) {
        return false;
    }
    // The wait doubles with every try: 60 s, 120 s, 240 s, ...
    const double wait =
        m_options.retryWait * static_cast<double>(1u << std::min(result.tries - 1, 16));
    // The doubling stops after 16 steps, so the wait never exceeds 65536 times retryWait and the
    // shift stays in range. A waiting printer takes up no job slot.
    m_waiting.push_back(Waiting{index, Now() + wait});
    if (!m_options.quiet) {
        std::fprintf(stderr, "%s: %s; trying again in %.0f s (try %d of %d)\n",
                     NameOf(result.printer).c_str(), result.error.c_str(), wait, result.tries + 1,
                     m_options.retries + 1);
    }
    return true;
}

// Sends the stop once, however often RunAll passes here. That is enough because RunAll starts no
// backup after it has seen the stop.
void CFleetBackup::ForwardInterrupt() {
    if (m_forwarded) {
        return;
    }
    m_forwarded = true;
    // Every process listed is still unreaped, since RunAll removes an entry as soon as waitpid
    // returns it. Its number therefore cannot have passed to another process.
    for (const Running& running : m_running) {
        ::kill(running.pid, SIGINT);
    }
}

int CFleetBackup::FailAll(const std::string& problem) {
    for (Result& result : m_results) {
        // Set before LogRefusal, which writes this text to the printer's log.
        result.error = problem;
        result.exitCode = kExitFailure;
        LogRefusal(result);
    }
    return kExitFailure;
}

int CFleetBackup::Run(const std::vector<PrinterEntry>& printers, const char* password) {
    m_results.clear();
    for (const PrinterEntry& printer : printers) {
        Result result;
        result.printer = printer;
        // The list is complete before the first start and does not grow afterwards; the indexes in
        // m_running and m_waiting and the references held in Start and Finish depend on that.
        m_results.push_back(result);
    }
    // A folder that cannot be made fails each printer's log with its reason.
    (void)CreateFolderPath(m_options.logFolder);
    if (m_scratch.empty()) {
        return FailAll("no private temporary folder");
    }
    if (m_options.passwordDir.empty()) {
        std::string problem;
        // A null password becomes an empty first line. The descriptor is a member because each
        // start and each retry hands it on again.
        m_sharedPassword = SharedPassword(password != nullptr ? password : "", problem);
        if (!m_sharedPassword.IsValid()) {
            return FailAll(problem);
        }
    }
    RunAll();
    return Overall();
}

void CFleetBackup::StartDue(std::size_t jobs, std::size_t& next) {
    const double now = Now();
    // Retries first: their printers have waited longest.
    for (auto it = m_waiting.begin(); it != m_waiting.end() && m_running.size() < jobs;) {
        // The index is copied and the entry erased before Start, as the erase invalidates the
        // iterator's element. Start itself does not touch m_waiting, so the iterator stays good. A
        // retry not yet due is passed over and does not hold up those behind it.
        if (it->due <= now) {
            const std::size_t index = it->index;
            it = m_waiting.erase(it);
            // A printer that cannot start has its result filled in.
            (void)Start(index);
        } else {
            ++it;
        }
    }
    // A printer that fails to start takes no slot, so the loop goes straight on to the next one.
    while (next < m_results.size() && m_running.size() < jobs) {
        (void)Start(next++);
    }
}

void CFleetBackup::RunAll() {
    // At least one: with 0 nothing would ever start, and a negative number would turn into a huge
    // unsigned one.
    const std::size_t jobs = static_cast<std::size_t>(std::max(1, m_options.jobs));
    std::size_t next = 0;
    for (;;) {
        // Read once per pass, so that a signal arriving in between cannot make one pass both start
        // backups and forward the stop.
        const bool interrupted = m_interrupted != nullptr && m_interrupted->load() != 0;
        if (interrupted) {
            m_waiting.clear(); // a stop ends the waits for retries at once
        } else {
            StartDue(jobs, next);
        }
        // Without a stop, StartDue leaves both lists empty only when no printer is left to start.
        // After a stop, the loop ends here once the running backups have ended.
        if (m_running.empty() && m_waiting.empty()) {
            break;
        }
        // Polled, not blocking: a stop signal that lands just before a
        // blocking wait would reach the running backups only when one ends.
        if (interrupted) {
            ForwardInterrupt();
        }
        int status = 0;
        // Skipped when only retries are waiting: with no child waitpid would fail, and the loop
        // would end before those retries came due.
        const pid_t pid = m_running.empty() ? 0 : ::waitpid(-1, &status, WNOHANG);
        if (pid == 0 || (pid < 0 && errno == EINTR)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kChildPollMs));
            continue;
        }
        if (pid < 0) {
            break;
        }
        const auto found = std::find_if(m_running.begin(), m_running.end(),
                                        [pid](const Running& r) { return r.pid == pid; });
        // waitpid(-1) takes any child of this process, so one that is not a backup is ignored.
        if (found == m_running.end()) {
            continue;
        }
        // Copied because the erase invalidates found, and Finish still needs the index and the
        // start time.
        const Running running = *found;
        m_running.erase(found);
        Finish(running, status);
    }
}

// A stop outranks everything, even when all backups ended well. After that one failure outweighs
// any warnings: 0, 3, 1 gives 1, while 0, 3, 0 gives 3. A printer that never ran counts as failed.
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

// Shows what retention would delete without starting a backup or deleting a set.
int CFleetBackup::PreviewRetention(const std::vector<PrinterEntry>& printers,
                                   std::FILE* out) const {
    std::size_t doomedAll = 0;
    const CSetRetention retention(IsFinishedSet);
    for (const PrinterEntry& printer : printers) {
        const std::string name = NameOf(printer);
        int kept = 0;
        // The new set will be the newest kept one.
        const std::vector<std::string> doomed =
            m_options.keep > 0
                ? retention.Preview(m_options.baseFolder, name, m_options.keep - 1, &kept)
                : std::vector<std::string>{};
        // With keep at 3 the call above asks for two older sets beside the new one. With keep at 1
        // it asks for none, so the count of older sets kept is 0.
        if (m_options.keep == 1) {
            kept = 0;
        }
        doomedAll += doomed.size();
        for (const std::string& set : doomed) {
            // In JSON each set is a line of its own and the total goes to the summary; the line
            // with counts per printer is for the text form only.
            if (CCliJson::On()) {
                CCliJson::Line({{"type", "would_delete"}, {"printer", name}, {"set_folder", set}});
            } else {
                std::fprintf(out, "%-16s  would delete  %s\n", name.c_str(), set.c_str());
            }
        }
        if (!CCliJson::On()) {
            std::fprintf(out, "%-16s  would keep the new set and %d, delete %zu\n", name.c_str(),
                         kept, doomed.size());
        }
    }
    CCliJson::Summary()["dry_run"] = true;
    CCliJson::Summary()["sets_to_delete"] = doomedAll;
    return kExitOk;
}

// The one wording for both the table and the JSON lines. -1 marks a printer with no backup result;
// any code not listed reads as failed.
const char* CFleetBackup::ResultWord(int exitCode) {
    switch (exitCode) {
    case kExitOk:
        return "ok";
    case kExitWarnings:
        return "warnings";
    case kExitCancelled:
        return "cancelled";
    case -1:
        return "not run";
    default:
        return "failed";
    }
}

// The rows below repeat the column widths of this heading, so a width has to be changed in all of
// them together.
void CFleetBackup::PrintSummary(std::FILE* out) const {
    std::fprintf(out, "%-16s  %-9s  %6s  %9s  %8s  %5s  %s\n", "printer", "result", "files", "MB",
                 "seconds", "tries", "set folder or error");
    for (const Result& result : m_results) {
        const char* word = ResultWord(result.exitCode);
        const bool stands = result.exitCode == kExitOk || result.exitCode == kExitWarnings;
        // The last column shows the folder of a set that was made and otherwise the error. A set
        // with warnings shows both, the error in brackets.
        std::string detail = stands ? result.setFolder : result.error;
        if (result.exitCode == kExitWarnings && !result.error.empty()) {
            detail += "  (" + result.error + ")";
        }
        std::fprintf(out, "%-16s  %-9s  %6d  %9.2f  %8.1f  %5d  %s\n",
                     NameOf(result.printer).c_str(), word, result.files, result.megabytes,
                     result.seconds, result.tries, detail.c_str());
        // What an incremental night saved.
        if (stands && m_options.incremental && !m_options.full) {
            const std::string counts = "linked " + std::to_string(result.linkedFiles) + " files (" +
                                       std::to_string(result.linkedBytes) + " bytes), downloaded " +
                                       std::to_string(result.downloadedFiles) + " files (" +
                                       std::to_string(result.downloadedBytes) + " bytes)";
            std::fprintf(out, "%-16s  %-9s  %6s  %9s  %8s  %5s  %s\n", "", "linking", "", "", "",
                         "", counts.c_str());
        }
        for (const std::string& pruned : result.pruned) {
            std::fprintf(out, "%-16s  %-9s  %6s  %9s  %8s  %5s  %s\n", "", "deleted", "", "", "",
                         "", pruned.c_str());
        }
        // A negative count means that retention did not run for this printer. The empty strings
        // fill the number columns so that the text lands in the last one.
        if (result.kept >= 0) {
            const std::string counts = "sets kept: " + std::to_string(result.kept) +
                                       ", deleted: " + std::to_string(result.pruned.size());
            std::fprintf(out, "%-16s  %-9s  %6s  %9s  %8s  %5s  %s\n", "", "retention", "", "", "",
                         "", counts.c_str());
        }
    }
}

void CFleetBackup::PrintJson() const {
    int counts[4] = {}; // ok, warnings, failed, not run or cancelled
    for (const Result& result : m_results) {
        const bool stands = result.exitCode == kExitOk || result.exitCode == kExitWarnings;
        // Every printer gets the same keys, whatever its result, so a reader need not test for
        // them. set_folder is empty unless a set was made.
        nlohmann::ordered_json line = {{"type", "printer"},
                                       {"printer", NameOf(result.printer)},
                                       {"address", AddressOf(result.printer)},
                                       {"result", ResultWord(result.exitCode)},
                                       {"exit_code", result.exitCode},
                                       {"set_folder", stands ? result.setFolder : ""},
                                       {"error", result.error},
                                       {"files", result.files},
                                       {"bytes", result.bytes},
                                       {"files_linked", result.linkedFiles},
                                       {"bytes_linked", result.linkedBytes},
                                       {"files_downloaded", result.downloadedFiles},
                                       {"bytes_downloaded", result.downloadedBytes},
                                       {"files_left_out", result.leftOut},
                                       {"duration_seconds", result.seconds},
                                       {"tries", result.tries},
                                       {"started", result.startedAt},
                                       {"ended", result.endedAt},
                                       {"sets_kept", result.kept},
                                       {"sets_deleted", result.pruned}};
        CCliJson::Line(line);
        const int slot = result.exitCode == kExitOk         ? 0
                         : result.exitCode == kExitWarnings ? 1
                         : result.exitCode == kExitFailure  ? 2
                                                            : 3;
        // Each result adds to exactly one slot, so the four counts in the summary add up to
        // printers.
        ++counts[slot];
    }
    nlohmann::ordered_json& summary = CCliJson::Summary();
    summary["printers"] = m_results.size();
    summary["printers_ok"] = counts[0];
    summary["printers_with_warnings"] = counts[1];
    summary["printers_failed"] = counts[2];
    summary["printers_not_run"] = counts[3];
}
