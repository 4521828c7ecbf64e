// ark_copyto_bench [--megabytes N] [--runs R]: CopyTo of the file list
// model, from the cached copy of one file of N MiB (default 100) fetched
// from arkmfp at 127.0.0.1, to a new place on the same disk, against
// `cp` of the same file. Each figure is the median of R runs (default 5).
// CopyTo flushes the new file to the disk before it takes the target's
// name, so `cp` followed by `sync` of that file is timed as well.
// No goal: the ratios tell whether the copy loop needs work.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>

#include "MfpServer.h"
#include "app/AppEvents.h"
#include "cache/LocalCache.h"
#include "config/AppSettings.h"
#include "config/PrinterEntry.h"
#include "filelist/FileListHost.h"
#include "filelist/FileListModel.h"
#include "session/FtpSession.h"
#include "session/NotifyPump.h"
#include "util/BoxLogin.h"
#include "util/ResourceLibrary.h"

// Fetches one random file from a local printer server into the cache, then times three ways of
// copying it to the same target. main sets up the resources, the server, the session and the cache
// in that order, because the model's listing and fetch depend on them. CopyTo runs inside this
// process, while Run starts cp and sync as child processes. MedianMs times all three alike and
// reports a failure as a negative number.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Gives the model a real session, settings and cache, but drops its events and commands and
// reports them as accepted. The members are public so that main can set them up before the model
// uses them.
class CBenchHost : public IFileListHost {
public:
    CFtpSession& Session() override { return session; }
    CAppSettings& Settings() override { return settings; }
    CLocalCache& Cache() override { return cache; }
    int SendEvent(int, int, int) override { return 1; }
    bool PostCommand(unsigned) override { return true; }
    int BuildViewerEnvironment(std::vector<char>&) override { return 0; }

    CFtpSession session;
    CAppSettings settings;
    CLocalCache cache;
};

// Runs argv without a shell; true when it exited with 0.
bool Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawnp needs a null pointer at the end of the list. The other pointers borrow from
    // argv, which outlives the call.
    args.push_back(nullptr);
    pid_t pid = 0;
    // Returns an error number rather than -1, so anything but 0 means no child was started.
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteRandomFile(const std::string& path, int megabytes) {
    std::ofstream out(path, std::ios::binary);
    // The fixed seed gives the same bytes each time, and random data keeps a compressing file
    // system from making the copies cheaper.
    std::mt19937_64 random(42);
    // 131072 words of 8 bytes are 1 MiB, so each pass of the loop writes one megabyte.
    std::vector<uint64_t> block(1 << 17);
    for (int mb = 0; mb < megabytes; ++mb) {
        for (uint64_t& word : block)
            word = random();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * sizeof(uint64_t)));
    }
    // A failed write leaves the stream in a failed state, so one check after the loop covers all
    // the writes.
    return static_cast<bool>(out);
}

// Returns -1 as soon as a step fails, which no real time can be. The whole step is timed,
// including its removal of the old copy. runs must be at least 1, or the index below has nothing
// to point at.
template <typename Step> double MedianMs(int runs, Step step) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        if (!step())
            return -1;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int megabytes = 100;
    int runs = 5;
    // Options are read in pairs: an unknown one is skipped with its value, and a last one without
    // a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--megabytes") == 0)
            megabytes = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    CResourceLibrary resources;
    const std::string programDir = fs::path(CMfpServer::ProgramPath()).parent_path().string();
    if (!resources.Load(programDir + "/libarkres.so")) {
        std::fprintf(stderr, "no resource library in %s\n", programDir.c_str());
        return 1;
    }
    SetActiveResourceLibrary(&resources);

    CTempDir root;
    CTempDir work;
    root.MakeBox("BIG");
    // The file is in place before the server starts, so the listing finds exactly one entry.
    if (!WriteRandomFile(root.Path() + "/BIG/big.jpg", megabytes)) {
        std::fprintf(stderr, "cannot write the printer's file\n");
        return 1;
    }
    CMfpServer server;
    MfpServerOptions options;
    options.root = root.Path();
    options.maxSeconds = 600;
    if (!server.Start(options)) {
        std::fprintf(stderr, "arkmfp: %s\n", server.Error().c_str());
        return 1;
    }

    CBenchHost host;
    CNotifyPump pump;
    (void)host.session.Create(&pump);
    for (int which = 0; which < 5; ++which)
        host.session.SetTimeout(which, 30);
    host.session.SetTrace(0);
    host.session.SetDeviceType("ARKMFP-C1000");
    PrinterEntry printer{};
    std::strcpy(printer.name, "MFP1");
    // Copies at most one byte less than the field; the zeroed entry supplies the terminator.
    std::strncpy(printer.address, server.Address().c_str(), sizeof printer.address - 1);
    BoxLogin login;
    if (!MakeBoxLogin(login, "BIG", "box") || host.session.Login(printer, login) != 1) {
        std::fprintf(stderr, "login to box BIG failed\n");
        return 1;
    }
    fs::create_directories(work.Path() + "/cache");
    host.cache.SetFolder(work.Path() + "/cache");
    host.cache.SetCurrent("MFP1", "BIG");
    host.session.SetCacheSettings(&host.cache);

    CFileListModel model(host);
    std::vector<int> ids;
    int aborted = 0;
    bool toViews = false;
    // The order matters, and the chain stops at the first failure. The size check stands before
    // ids[0] is read, and Fetch brings the file into the cache as the source of the copies.
    if (model.OnEvent(kEventStartup, 0, 0, toViews) != 1 ||
        model.OnEvent(kEventConnected, 0, 0, toViews) != 1 || model.RefreshIds(ids, 0, 0, 1) != 1 ||
        ids.size() != 1 || model.Operations().Fetch(ids[0], aborted) != 1) {
        std::fprintf(stderr, "the file could not be listed and fetched\n");
        return 1;
    }
    const std::string source = model.ItemById(ids[0])->localPath;
    const std::string target = work.Path() + "/copy.jpg";

    const double copyTo = MedianMs(runs, [&] {
        // Removing the target first makes each run create a new file instead of overwriting one. A
        // target that is not there yet, as in the first run, is no error.
        fs::remove(target);
        return model.Operations().CopyTo(ids[0], target, aborted) == 1;
    });
    const double cp = MedianMs(runs, [&] {
        fs::remove(target);
        return Run({"cp", source, target});
    });
    const double cpSync = MedianMs(runs, [&] {
        fs::remove(target);
        // This figure includes starting two processes, and sync is skipped when cp fails.
        return Run({"cp", source, target}) && Run({"sync", target});
    });
    if (copyTo < 0 || cp < 0 || cpSync < 0) {
        std::fprintf(stderr, "a copy failed\n");
        return 1;
    }
    std::printf("file            %d MiB, median of %d runs\n", megabytes, runs);
    std::printf("CopyTo          %9.1f ms\n", copyTo);
    // A ratio above 1 means CopyTo was slower: 150 ms against 100 ms prints 1.50.
    std::printf("cp              %9.1f ms   CopyTo / cp      = %.2f\n", cp, copyTo / cp);
    std::printf("cp + sync       %9.1f ms   CopyTo / cp+sync = %.2f\n", cpSync, copyTo / cpSync);
    return 0;
}
