// ark_sync_bench [DOCUMENTS] [POLLS]: the folder sync against arkmfp on
// 127.0.0.1, at pauses 0.
//  1. A box of DOCUMENTS (default 2000) already in the folder: time and
//     bytes of one poll (one LIST, nothing fetched). Goal: well under 1 s.
//  2. arkleto-cli sync --watch --interval 1: a new 3 MB scan appears in the
//     box; time until it is in the folder under its final name, five times.
//     Goal: under 2 s.
//  3. POLLS polls (default 10,000) of a 50-document box in one process:
//     resident memory before, after and at its peak. Goal: flat, < 10 MiB.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "MfpServer.h"
#include "TestBytes.h"
#include "config/PrinterEntry.h"
#include "session/FtpSession.h"
#include "session/NotifyPump.h"
#include "sync/SyncRunner.h"
#include "util/BoxLogin.h"
#include "util/Paths.h"
#include "util/ResourceLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures the folder sync against a local simulator that serves three boxes from a temporary
// folder. main fills BIG and SMALL, starts the server and sets up one session; PollFigures and
// MemoryFigures log that session in by turns and drive a CSyncRunner directly, each logging out at
// its end, while WatchFigures starts arkleto-cli as a child process and watches its target folder.
// Each measurement syncs into a folder of its own. The figures are printed and not compared with
// the goals, so the exit code is 1 only when some part of the setup fails.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A field of a /proc/self file ("VmHWM" in status, "rchar" in io), -1 when
// missing.
long long ProcField(const char* file, const char* field) {
    std::ifstream in(std::string("/proc/self/") + file);
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(in, line)) {
        // The colon must follow at once, or a field would also match a longer name that begins
        // with it. atoll skips the padding and stops at the unit: "VmHWM:   5120 kB" gives 5120.
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::atoll(line.c_str() + length + 1);
        }
    }
    return -1;
}

void ResetPeak() {
    // Writing 5 makes Linux set VmHWM back to the current resident size. The temporary stream is
    // closed at the end of the statement, so the reset has happened when the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A document appears in the box at once, as a printer's finished scan does.
void PutScan(const CTempDir& printer, const std::string& box, const std::string& name,
             const std::string& bytes) {
    // Staged in the server's root, outside the box, and then renamed: within one file system that
    // is atomic, so a listing of the box cannot show a half-written scan.
    const std::string staged = printer.WriteFile(".staged-" + name, bytes);
    std::rename(staged.c_str(), (printer.Path() + "/" + box + "/" + name).c_str());
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Members are destroyed in reverse order, so the session goes before the pump it was given and the
// text library goes last. Init must succeed before the session is used.
struct SessionSetUp {
    CResourceLibrary texts;
    CNotifyPump pump;
    CFtpSession session;
    bool Init() {
        // Set before anything is loaded, so that the program folder is the build's own.
        SetProgramFolderOverride(ARK_PROGRAM_DIR);
        if (!texts.Load(std::string(ARK_PROGRAM_DIR) + "/libarkres.so")) {
            return false;
        }
        SetActiveResourceLibrary(&texts);
        if (session.Create(&pump) != 1) {
            return false;
        }
        for (int which = 0; which < 5; ++which) {
            session.SetTimeout(which, 10);
        }
        session.SetPauseMs(0);
        session.SetTrace(0);
        session.SetDeviceType("ARKMFP-C1000");
        return true;
    }
};

// The result of mkdir is not checked; the path is returned either way. Callers pass different
// names, so each sync begins with an empty folder.
std::string MakeFolder(const CTempDir& home, const std::string& name) {
    const std::string path = home.Path() + "/" + name;
    mkdir(path.c_str(), 0700);
    return path;
}

// A runner for box of the server, logged in and kept so, as when watching.
struct LoggedInRunner {
    // Declared before runner so that it outlives the runner that was given it.
    CSyncReport report{false, true, stdout, stderr};
    std::unique_ptr<CSyncRunner> runner;

    bool Start(SessionSetUp& setup, const CMfpServer& server, const std::string& folder,
               const char* box) {
        SyncOptions options;
        options.folder = folder;
        options.printer = server.Address();
        options.box = box;
        runner = std::make_unique<CSyncRunner>(setup.session, options, report, nullptr);
        PrinterEntry printer{};
        BoxLogin login{};
        // Evaluated in order, stopping at the first failure: the folder is prepared and both
        // records are filled before Login uses them. Only a Login result of 1 counts as success.
        return runner->Prepare() && MakeEntry(printer, "BENCH", server.Address().c_str()) &&
               MakeBoxLogin(login, box, "box") && setup.session.Login(printer, login) == 1;
    }
};

int PollFigures(SessionSetUp& setup, CMfpServer& server, const CTempDir& home, int documents) {
    LoggedInRunner logged;
    if (!logged.Start(setup, server, MakeFolder(home, "poll"), "BIG")) {
        std::fprintf(stderr, "cannot set the poll up\n");
        return 1;
    }
    CSyncRunner& runner = *logged.runner;
    int count = 0;
    std::vector<BoxFileEntry> listing;
    auto start = Clock::now();
    (void)setup.session.GetFileList(count, listing);
    // The folder is still empty, so this pass copies the whole box; the later polls then have
    // nothing to fetch.
    const CSyncRunner::PassResult first = runner.Pass(listing, true);
    std::printf("first copy of %d documents: %.2f s (%d fetched)\n", documents, SecondsSince(start),
                first.fetched);
    constexpr int kPolls = 20;
    std::vector<double> times;
    std::size_t commands = 0;
    for (int i = 0; i < kPolls; ++i) {
        // Cleared before the clock starts, so the count taken below covers one poll only; the
        // value printed is that of the last poll.
        server.ClearTranscript();
        start = Clock::now();
        (void)setup.session.GetFileList(count, listing);
        const CSyncRunner::PassResult pass = runner.Pass(listing, true);
        times.push_back(SecondsSince(start));
        // A fetch means the poll was not idle and its time is not comparable; it is reported, but
        // the run goes on.
        if (pass.fetched != 0) {
            std::fprintf(stderr, "a poll fetched %d\n", pass.fetched);
        }
        commands = server.Transcript().size();
    }
    // The listing's bytes as the simulator writes its lines: time stamp,
    // size in 20 columns, name, CR LF.
    std::size_t listingBytes = 0;
    // Calculated from the entries, not counted on the wire. A name such as D000001.tif takes 17 +
    // 1 + 20 + 1 + 11 + 2 = 52 bytes, so 2000 documents make 104,000. strnlen keeps the read
    // inside the fixed name array.
    for (const BoxFileEntry& entry : listing) {
        listingBytes += 17 + 1 + std::max<std::size_t>(20, std::to_string(entry.size).size()) + 1 +
                        strnlen(entry.name, sizeof entry.name) + 2;
    }
    std::sort(times.begin(), times.end());
    // With 20 sorted times, index 10 is the upper of the two middle values.
    std::printf("one poll, %d documents, nothing new: median %.1f ms, max %.1f ms; %zu commands "
                "(TYPE, PASV, LIST), %zu bytes of listing data\n",
                documents, times[kPolls / 2] * 1000, times.back() * 1000, commands, listingBytes);
    // Frees the session for MemoryFigures, which logs in to another box with it.
    setup.session.Logout();
    return 0;
}

int WatchFigures(const CMfpServer& server, const CTempDir& printer, const CTempDir& home) {
    const std::string folder = MakeFolder(home, "watch");
    const std::string cli = std::string(ARK_PROGRAM_DIR) + "/arkleto-cli";
    // Text still in the buffer would be copied into the child by fork and written a second time.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string log = home.Path() + "/watch.log";
        if (freopen(log.c_str(), "w", stdout) == nullptr ||
            freopen(log.c_str(), "a", stderr) == nullptr) {
            _exit(127);
        }
        // Set in the child only, so the parent's environment stays as it is. The password is the
        // one LoggedInRunner uses, and the home and XDG folders keep the client away from the
        // user's own settings.
        setenv("ARKLETO_PASSWORD", "box", 1);
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home.Path() + "/state").c_str(), 1);
        execl(cli.c_str(), cli.c_str(), "--pause-ms", "0", "-q", "sync", server.Address().c_str(),
              "NEW", "--to", folder.c_str(), "--watch", "--interval", "1", nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent.
        _exit(127);
    }
    // A fixed head start for the client to log in and begin polling; nothing checks that it has.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> times;
    // The clock starts before the 3 MB (3 << 20 = 3,145,728 bytes) are generated and written, so
    // each time includes that work. Waiting ends after about 30 s, which is then the time recorded
    // for a scan that never arrives. The growing pauses of 370, 740, 1110, 1480 and 1850 ms move
    // each scan to another point of the 1 s interval.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "SCAN" + std::to_string(i) + ".pdf";
        const auto start = Clock::now();
        PutScan(printer, "NEW", name, Binary(3 << 20, i + 1));
        while (!Exists(folder + "/" + name) && SecondsSince(start) < 30) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        times.push_back(SecondsSince(start));
        // Scans at different moments of the poll cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(370 * (i + 1)));
    }
    // Read while the child is alive: once it has ended, its status no longer has the memory lines.
    // The peak stays "?" when the line is not found.
    std::ifstream childStatus("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    std::string peak = "?";
    while (std::getline(childStatus, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            peak = line.substr(6);
            peak.erase(0, peak.find_first_not_of(" \t"));
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    // Collects the child so that no zombie remains; an exit of -1 in the output means a signal
    // ended it instead of a normal exit.
    waitpid(pid, &status, 0);
    std::printf("new 3 MB scan while watching at 1 s: until on disk");
    for (const double t : times) {
        std::printf(" %.2f", t);
    }
    // Sorted only after the times were printed in the order the scans were made.
    std::sort(times.begin(), times.end());
    std::printf(" s (max %.2f s); arkleto-cli peak resident %s; exit %d after SIGTERM\n",
                times.back(), peak.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

int MemoryFigures(SessionSetUp& setup, const CMfpServer& server, const CTempDir& home, int polls) {
    LoggedInRunner logged;
    if (!logged.Start(setup, server, MakeFolder(home, "memory"), "SMALL")) {
        std::fprintf(stderr, "cannot set the memory run up\n");
        return 1;
    }
    CSyncRunner& runner = *logged.runner;
    int count = 0;
    std::vector<BoxFileEntry> listing;
    (void)setup.session.GetFileList(count, listing);
    // Fetches the box once before the baseline is read, so the copying and first-time allocations
    // are not counted as growth.
    runner.Pass(listing, true);
    const long long before = ProcField("status", "VmRSS");
    // Comes after the first pass, so the peak printed at the end belongs to the polls alone.
    ResetPeak();
    const auto start = Clock::now();
    long long middle = 0;
    int failed = 0;
    int fetched = 0;
    for (int i = 0; i < polls; ++i) {
        failed += setup.session.GetFileList(count, listing) == 1 ? 0 : 1;
        fetched += runner.Pass(listing, true).fetched;
        // With 10,000 polls this is read after the 5001st. Growth in both halves points to a leak,
        // growth only in the first to buffers that settle. With 0 polls it stays 0.
        if (i == polls / 2) {
            middle = ProcField("status", "VmRSS");
        }
    }
    std::printf("%d polls of a %zu-document box in %.1f s (%d failed, %d fetched): resident %lld "
                "kB before, %lld kB halfway, %lld kB after, peak %lld kB\n",
                polls, listing.size(), SecondsSince(start), failed, fetched, before, middle,
                ProcField("status", "VmRSS"), ProcField("status", "VmHWM"));
    setup.session.Logout();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // atoi turns text that is no number into 0, which gives an empty box or no polls.
    const int documents = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int polls = argc > 2 ? std::atoi(argv[2]) : 10000;
    // Declared before the server and the session, so the folders are destroyed last, after their
    // users are gone.
    CTempDir printer;
    CTempDir home;
    printer.MakeBox("BIG");
    printer.MakeBox("NEW");
    printer.MakeBox("SMALL");
    for (int i = 0; i < documents; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "BIG/D%06d.tif", i);
        // Sizes run from 200 to 899 bytes, small enough that listing, not copying, dominates the
        // work.
        printer.WriteFile(name, Binary(200 + i % 700, i));
    }
    for (int i = 0; i < 50; ++i) {
        printer.WriteFile("SMALL/S" + std::to_string(i) + ".jpg", Binary(300, i));
    }
    CMfpServer server;
    MfpServerOptions serverOptions;
    serverOptions.root = printer.Path();
    serverOptions.maxSeconds = 3600;
    if (!server.Start(serverOptions)) {
        std::fprintf(stderr, "arkmfp: %s\n", server.Error().c_str());
        return 1;
    }
    SessionSetUp setup;
    if (!setup.Init()) {
        std::fprintf(stderr, "cannot set the session up\n");
        return 1;
    }
    // Runs strictly in this order, and a failed setup skips the measurements after it.
    if (PollFigures(setup, server, home, documents) != 0 ||
        WatchFigures(server, printer, home) != 0 ||
        MemoryFigures(setup, server, home, polls) != 0) {
        return 1;
    }
    return 0;
}
