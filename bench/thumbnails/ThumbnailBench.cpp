// Thumbnails of scanned pages: our reduced decodes to the 160-pixel rule
// against vipsthumbnail making 160-pixel thumbnails of the same files.
// Each side runs as its own process over the whole set, so wall time and
// peak memory (ru_maxrss) are measured the same way for both. The scans are
// drawn in a separate process too: a child's peak counts the memory of the
// process it was started from.
//
//   ark_thumbnail_bench [--files N] [--runs R] [--dir DIR]
//
// DIR keeps the generated scans between runs (default: a temporary folder
// removed afterwards). Goal: at most 1.0x vipsthumbnail's time and less
// memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Corpus.h"
#include "imaging/ImageThumbnail.h"

// POSIX leaves this declaration to the program. RunProcess passes the environment on, so both
// sides of the comparison run under the same settings.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The cost of one child process, or of several runs merged by Best. The numbers count only when ok
// is true: a child that could not be started or waited for leaves them at zero.
struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;
    // Linux gives ru_maxrss in KiB; Compare divides by 1024 to print MiB.
    long peakKiB = 0;
    bool ok = false;
};

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Starts args[0] with args as its command line and waits for it. The clock runs from before the
// spawn until the child is reaped, so process start-up is part of the time on both sides.
Measure RunProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        // The cast only fits the parameter type; spawning does not write to the strings. The
        // pointers lead into args, which must stay unchanged until the spawn is done.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    Measure m;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // A bare name such as vipsthumbnail is looked up in PATH, while a name with a slash, such as
    // our own path, is used as it stands.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return m;
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child alone. RUSAGE_CHILDREN would give the largest peak of
    // all children so far, the scan generator included.
    if (wait4(pid, &status, 0, &usage) != pid) {
        return m;
    }
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    m.peakKiB = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// The child: thumbnails of every file named, by extension.
int DecodeAll(int argc, char** argv) {
    int made = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string path = argv[i];
        ThumbnailResult result;
        const bool tiff = path.size() > 4 && path.compare(path.size() - 4, 4, ".tif") == 0;
        made += tiff ? MakeTiffThumbnail(path.c_str(), nullptr, result)
                     : MakeJpegThumbnail(path.c_str(), nullptr, result);
    }
    // One missing thumbnail fails the whole run through the exit status, which RunProcess turns
    // into ok = false. Otherwise skipped files would look like speed.
    if (made != argc) {
        std::fprintf(stderr, "only %d of %d thumbnails made\n", made, argc);
        return 1;
    }
    return 0;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Index 0 gives scan0001.jpg or scan0001.tif. The extension matters beyond the name, since
// DecodeAll picks the decoder by it.
std::string ScanPath(const std::string& dir, CorpusKind kind, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "scan%04d%s", index + 1,
                  kind == CorpusKind::Jpeg ? ".jpg" : ".tif");
    return dir + "/" + name;
}

// A4 pages at 300 dpi, each with its own text lines and chart.
std::vector<std::string> ScanPaths(const std::string& dir, CorpusKind kind, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(ScanPath(dir, kind, i));
    }
    return paths;
}

void WriteMissingScans(const std::string& dir, CorpusKind kind, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string path = ScanPath(dir, kind, i);
        const std::string name = fs::path(path).filename().string();
        // Only existence is checked, so a kept folder is topped up: with 100 scans present,
        // --files 120 draws numbers 101 to 120.
        if (!fs::exists(path)) {
            // A4 is 210 x 297 mm; 210 / 25.4 x 300 gives 2480 pixels across and 297 / 25.4 x 300
            // gives 3508 down.
            const CorpusFile file{"BENCH", name.c_str(),
                                  kind,    2480,
                                  3508,    kind == CorpusKind::Jpeg ? 3 : 1,
                                  1,       kind == CorpusKind::Jpeg ? 0 : 1,
                                  300,     0};
            std::vector<uint8_t> bytes;
            std::string error;
            if (!MakeCorpusFile(file, bytes, error) || !WriteBytes(path, bytes)) {
                std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
                std::exit(2);
            }
        }
    }
}

// Forks, draws the missing scans of both kinds in the child and reports whether it exited with 0.
// WriteMissingScans ends the child with 2 on the first scan it cannot write.
bool GenerateInChild(const std::string& dir, int count) {
    const pid_t pid = fork();
    if (pid == 0) {
        WriteMissingScans(dir, CorpusKind::Jpeg, count);
        WriteMissingScans(dir, CorpusKind::Tiff, count);
        // Leaves without exit handlers or a flush of stdio buffers, both of which are copies of
        // the parent's.
        std::_Exit(0);
    }
    int status = 0;
    // A failed fork gives -1, and waitpid would take that as "any child", so pid is tested first.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Merges the runs of one side; runs must not be empty. Wall and CPU time come from the same
// fastest run, the peak is the highest of all runs, and one failed run makes the result not ok.
Measure Best(const std::vector<Measure>& runs) {
    Measure best = runs.front();
    for (const auto& r : runs) {
        best.ok = best.ok && r.ok;
        // A run that never started has 0 seconds and wins here, but ok is then false and Compare
        // stops before using the time.
        if (r.seconds < best.seconds) {
            best.seconds = r.seconds;
            best.cpuSeconds = r.cpuSeconds;
        }
        best.peakKiB = std::max(best.peakKiB, r.peakKiB);
    }
    return best;
}

bool Compare(const char* label, const std::vector<std::string>& files, const std::string& self,
             const std::string& outDir, int runs) {
    std::vector<std::string> ours = {self, "--decode"};
    ours.insert(ours.end(), files.begin(), files.end());
    // vipsthumbnail replaces %s with the base name of each input, so its thumbnails land in
    // outDir, which main creates beforehand.
    std::vector<std::string> vips = {"vipsthumbnail", "-s", "160", "-o", outDir + "/%s.jpg"};
    vips.insert(vips.end(), files.begin(), files.end());
    std::vector<Measure> ourRuns, vipsRuns;
    // The two sides take turns, so a slow change in the load of the machine falls on both.
    for (int i = 0; i < runs; ++i) {
        ourRuns.push_back(RunProcess(ours));
        vipsRuns.push_back(RunProcess(vips));
    }
    const Measure a = Best(ourRuns), b = Best(vipsRuns);
    if (!a.ok || !b.ok) {
        std::fprintf(stderr, "%s: a run failed (ours %s, vipsthumbnail %s)\n", label,
                     a.ok ? "ok" : "failed", b.ok ? "ok" : "failed");
        return false;
    }
    const double n = static_cast<double>(files.size());
    std::printf("%-5s ours  %7.3f s (%5.1f ms/file, cpu %6.3f s)  peak %7.1f MiB\n", label,
                a.seconds, 1000 * a.seconds / n, a.cpuSeconds, a.peakKiB / 1024.0);
    std::printf("%-5s vips  %7.3f s (%5.1f ms/file, cpu %6.3f s)  peak %7.1f MiB\n", label,
                b.seconds, 1000 * b.seconds / n, b.cpuSeconds, b.peakKiB / 1024.0);
    // The ratios are only printed; missing the goal does not change the return value.
    std::printf(
        "%-5s time ratio ours/vips %.2fx (goal <= 1.0x), memory ratio %.2fx (goal < 1.0x)\n", label,
        a.seconds / b.seconds, static_cast<double>(a.peakKiB) / b.peakKiB);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Compare starts this same program with --decode, so this test comes before the options are
    // read and no scans are generated in the measured process.
    if (argc >= 2 && std::strcmp(argv[1], "--decode") == 0) {
        return DecodeAll(argc - 2, argv + 2);
    }
    int files = 100;
    int runs = 3;
    std::string dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--files") {
            // atoi gives 0 for text that is no number, which becomes 1 here. At least one file
            // keeps the per-file division in Compare defined, and at least one run gives Best a
            // first element.
            files = std::max(1, std::atoi(argv[i + 1]));
        } else if (opt == "--runs") {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (opt == "--dir") {
            dir = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: %s [--files N] [--runs R] [--dir DIR]\n", argv[0]);
            return 2;
        }
    }
    const bool temporary = dir.empty();
    if (temporary) {
        // mkdtemp replaces the six X in place, hence a writable string that holds the real folder
        // name afterwards.
        std::string pattern = (fs::temp_directory_path() / "ark-thumbbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 2;
        }
        dir = pattern;
    }
    const std::string outDir = dir + "/vips-out";
    fs::create_directories(outDir);
    std::printf("generating %d A4 300-dpi JPEG and %d G4 TIFF scans in %s ...\n", files, files,
                dir.c_str());
    // Text still buffered at the fork would exist in both processes and be printed twice if the
    // child leaves through std::exit.
    std::fflush(stdout);
    if (!GenerateInChild(dir, files)) {
        std::fprintf(stderr, "the scans could not be written\n");
        return 2;
    }
    const auto jpegs = ScanPaths(dir, CorpusKind::Jpeg, files);
    const auto tiffs = ScanPaths(dir, CorpusKind::Tiff, files);
    // argv[0] may be relative or a bare name; the link gives the full path of the running program.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::printf("best wall time of %d runs each; peak resident memory of the process\n", runs);
    // A failed JPEG comparison skips the TIFF one.
    const bool ok =
        Compare("JPEG", jpegs, self, outDir, runs) && Compare("TIFF", tiffs, self, outDir, runs);
    if (temporary) {
        // With an error code instead of an exception, a folder that cannot be removed does not
        // change the result of the benchmark.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    return ok ? 0 : 1;
}
