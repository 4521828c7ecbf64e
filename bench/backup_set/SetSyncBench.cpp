// Times the step that makes a written backup set durable, for three set
// shapes, with alternating runs and medians:
//   syncfs    one syncfs of the file system that holds the set
//   fsync     fsync of every data file, then every Local-Box folder and the
//             set folder
//   kick      as fsync, but each data file's write-back is started
//             (sync_file_range) when it is closed
// Each run writes a fresh set through CBackupSet (the same files a backup
// writes); the figure is the time of writing plus syncing, and of the sync
// alone.
//
//   ark_set_sync_bench FOLDER [RUNS]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backup/BackupSet.h"
#include "config/PrinterEntry.h"
#include "util/FileSystem.h"
#include "util/FolderTree.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/UniqueFd.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writes the same set of files under each sync strategy and prints the median times per shape. A
// Shape and a Strategy go into RunOnce, which builds the set, notes the paths of its files and
// folders, makes them durable and fills a Result. The fsync and kick strategies share
// SyncEachFile, which works from those paths, while syncfs leaves the work to the set itself. main
// collects the Results per strategy and reduces them with Median.
struct Shape {
    const char* name;
    int files;
    int64_t minBytes;
    int64_t maxBytes;
    int boxes;
};

// Equal bounds give a fixed size, so only "office" varies. Files are dealt to the boxes in turn:
// 25 per box for "office", 500 for "many".
constexpr Shape kShapes[] = {
    {"big", 1, 100 << 20, 100 << 20, 1},
    {"office", 200, 100 << 10, 3 << 20, 8},
    {"many", 2000, 16 << 10, 16 << 10, 4},
};

// The values index kStrategyNames and the results array in main, which also casts 0 to 2 back to a
// Strategy. Keep the order and the count in step in all three places.
enum class Strategy { Syncfs, Fsync, Kick };
constexpr const char* kStrategyNames[] = {"syncfs", "fsync", "kick"};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Syncs the files before the folders, in the order given, and stops at the first failure. A
// read-only descriptor is enough for fsync. The folders need their own fsync because syncing a
// file does not make its directory entry durable.
bool SyncEachFile(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
    for (const std::string& path : files) {
        const CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.IsValid() || ::fsync(fd.Get()) != 0)
            return false;
    }
    for (const std::string& path : folders) {
        const CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.IsValid() || ::fsync(fd.Get()) != 0)
            return false;
    }
    return true;
}

// Both in seconds. total includes sync, so the writing alone took total - sync.
struct Result {
    double total = 0;
    double sync = 0;
};

// Runs one strategy on a fresh set and deletes the set before returning the outcome of the sync.
// The result is filled only when the writing succeeded, and it counts only when this returns true.
bool RunOnce(const std::string& base, const Shape& shape, Strategy strategy, Result& result) {
    PrinterEntry printer{};
    std::strcpy(printer.name, "BENCH");
    std::strcpy(printer.address, "127.0.0.1");
    // Nothing else's dirty data is flushed on our clock.
    ::sync();
    const auto start = Clock::now();
    CBackupSet set;
    if (set.Create(base, &printer) != 1)
        return false;
    std::string setFolder;
    set.GetSetFolder(setFolder);
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<uint8_t> chunk(512, 0x42);
    // The seed starts afresh in each run, so all strategies and runs write the same sizes.
    uint32_t seed = 12345;
    for (int i = 0; i < shape.files; ++i) {
        const std::string box = "BOX" + std::to_string(i % shape.boxes);
        std::string localBox = JoinPath(setFolder, HexEncodeName(box));
        // The folder is made when its box first comes up, so it is listed once. With 8 boxes, file
        // 8 finds BOX0 already there.
        if (!IsFolder(localBox)) {
            (void)set.CreateLocalBox(box);
            folders.push_back(localBox);
        }
        seed = seed * 1103515245u + 12345u;
        // The upper bound itself is never reached. For the first "office" file the seed becomes
        // 3554416254; modulo 3043328 that is 2852478, plus 102400 gives 2954878 bytes.
        const int64_t size =
            shape.minBytes + (shape.maxBytes > shape.minBytes
                                  ? static_cast<int64_t>(seed % (shape.maxBytes - shape.minBytes))
                                  : 0);
        BackupFileEntry entry;
        std::snprintf(entry.name, sizeof entry.name, "scan%05d.pdf", i);
        entry.size = size;
        if (set.OpenDataFile(box, &entry) != 1)
            return false;
        for (int64_t left = size; left > 0; left -= 512)
            (void)set.WriteData(chunk.data(),
                                static_cast<std::size_t>(std::min<int64_t>(512, left)));
        if (set.CloseDataFile() != 1)
            return false;
        char name[32];
        // Data files are numbered from 1 in hex across the whole set, not per box: i = 9 gives
        // 0000000A.dat. The name must match the one the set chose, or SyncEachFile cannot open the
        // file.
        std::snprintf(name, sizeof name, "%08X.dat", static_cast<unsigned>(i + 1));
        files.push_back(JoinPath(localBox, name));
        if (strategy == Strategy::Kick) {
            // Offset 0 with length 0 means the whole file. The flag starts write-back without
            // waiting for it and promises no durability, so the fsync pass still follows.
            const CUniqueFd fd(::open(files.back().c_str(), O_RDONLY | O_CLOEXEC));
            ::sync_file_range(fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
    // The set folder goes last, after the box folders it contains.
    folders.push_back(setFolder);
    const auto synced = Clock::now();
    bool ok = true;
    if (strategy == Strategy::Syncfs)
        ok = set.SyncAll() == 1;
    else
        ok = SyncEachFile(files, folders);
    // Taken before DeleteAll, so removing the set is not timed.
    const auto end = Clock::now();
    result.total = Seconds(end - start);
    result.sync = Seconds(end - synced);
    set.DeleteAll();
    return ok;
}

// Sorts its own copy, so the caller's order stays. The list must not be empty, which main ensures
// with at least one run.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    std::string base;
    if (!MakeAbsoluteFolder(argv[1], base) || !CreateFolderPath(base)) {
        std::fprintf(stderr, "cannot use %s\n", argv[1]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::printf("%-7s %-7s %10s %10s\n", "shape", "sync", "total s", "sync s");
    for (const Shape& shape : kShapes) {
        std::vector<Result> results[3];
        for (int run = 0; run < runs; ++run) {
            // The strategies alternate within each run, so a slow drift of the disk touches all
            // three alike.
            for (int s = 0; s < 3; ++s) {
                Result result;
                if (!RunOnce(base, shape, static_cast<Strategy>(s), result)) {
                    std::fprintf(stderr, "run failed: %s %s\n", shape.name, kStrategyNames[s]);
                    return 1;
                }
                results[s].push_back(result);
            }
        }
        for (int s = 0; s < 3; ++s) {
            std::vector<double> totals;
            std::vector<double> syncs;
            for (const Result& r : results[s]) {
                totals.push_back(r.total);
                syncs.push_back(r.sync);
            }
            std::printf("%-7s %-7s %10.3f %10.3f\n", shape.name, kStrategyNames[s], Median(totals),
                        Median(syncs));
        }
    }
    return 0;
}
