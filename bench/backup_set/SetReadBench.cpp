// Reads one data file of SIZE_MB through CRestoreSet in 512-byte blocks, as
// the restore job does, and prints the time per run and the median. Run it
// under `strace -c -e trace=read` to count the reads that reach the system.
//
//   ark_set_read_bench FOLDER [SIZE_MB] [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backup/BackupSet.h"
#include "backup/RestoreSet.h"
#include "config/PrinterEntry.h"
#include "util/FileSystem.h"
#include "util/Paths.h"

// Writes one backup set with a single data file, then reads that file back several times and times
// only the reading. The set is written once; each run opens it with a fresh CRestoreSet, so
// reading starts at the beginning of the file. The printer entry that creates the set also opens
// it. The clock covers the ReadData loop alone, and the set is deleted only after the last run.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [SIZE_MB] [RUNS]\n", argv[0]);
        return 2;
    }
    std::string base;
    if (!MakeAbsoluteFolder(argv[1], base) || !CreateFolderPath(base)) {
        std::fprintf(stderr, "cannot use %s\n", argv[1]);
        return 2;
    }
    // The cast comes before the shift, so a size of 2048 or more does not overflow an int. The
    // default 100 gives 104857600 bytes, and text that is no number counts as 1.
    const int64_t size = static_cast<int64_t>(argc > 2 ? std::max(1, std::atoi(argv[2])) : 100)
                         << 20;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    PrinterEntry printer{};
    std::strcpy(printer.name, "BENCH");
    std::strcpy(printer.address, "127.0.0.1");
    CBackupSet set;
    BackupFileEntry entry;
    std::strcpy(entry.name, "big.pdf");
    entry.size = size;
    std::vector<uint8_t> chunk(64 * 1024, 0x42);
    if (set.Create(base, &printer) != 1 || set.CreateLocalBox("BOX") != 1 ||
        set.OpenDataFile("BOX", &entry) != 1) {
        std::fprintf(stderr, "cannot write the set\n");
        return 1;
    }
    // 100 MiB takes 1600 chunks of 64 KiB; min() trims a last chunk that would pass the size.
    for (int64_t left = size; left > 0; left -= static_cast<int64_t>(chunk.size()))
        (void)set.WriteData(chunk.data(), static_cast<std::size_t>(std::min<int64_t>(
                                              left, static_cast<int64_t>(chunk.size()))));
    set.CloseDataFile();
    std::string folder;
    set.GetSetFolder(folder);

    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        CRestoreSet restore;
        if (restore.Open(folder, &printer) != 1 ||
            restore.OpenDataFile("BOX", "00000001.dat") != 1) {
            std::fprintf(stderr, "cannot open the set\n");
            return 1;
        }
        uint8_t block[512];
        int64_t total = 0;
        const auto start = std::chrono::steady_clock::now();
        // ReadData returns the bytes it delivered, and zero or less ends the loop. An error
        // therefore looks like an early end, which the comparison with size below reports. 100 MiB
        // takes 204800 full blocks.
        for (int n; (n = restore.ReadData(block, sizeof block)) > 0;)
            total += n;
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (total != size) {
            std::fprintf(stderr, "read %lld of %lld bytes\n", static_cast<long long>(total),
                         static_cast<long long>(size));
            return 1;
        }
        std::printf("run %d: %.3f s\n", run + 1, seconds.back());
    }
    std::sort(seconds.begin(), seconds.end());
    // With an even number of runs this is the upper middle value: of 4 sorted times, index 2, the
    // third.
    std::printf("median %.3f s for %lld MiB in 512-byte blocks\n", seconds[seconds.size() / 2],
                static_cast<long long>(size >> 20));
    set.DeleteAll();
    return 0;
}
