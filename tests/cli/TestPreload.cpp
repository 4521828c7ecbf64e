// Loaded into arkleto-cli by the end-to-end tests (LD_PRELOAD) to show what
// cannot be seen from outside the process, and to make a name's look-up
// slow without a name server. Only a test loads it; the program knows
// nothing of it.
//
// - getaddrinfo of the name kSlowHost takes kSlowSeconds and does not
//   end early for a signal, as a look-up stuck on a name server does (a
//   numeric-only one, AI_NUMERICHOST, fails at once as the real one does).
// - With ARK_TEST_PROBE_DIR set, every process writes there PID.env (its
//   environment as the kernel handed it over, entries ended by NUL),
//   PID.lookup when the slow look-up starts, and PID.dumpable ("0" or "1",
//   what PR_GET_DUMPABLE says) whenever it receives SIGUSR1.
// - With ARK_TEST_MOUNTINFO set, /proc/self/mountinfo is read from that
//   file instead: a test names the file systems the program sees (an NFS
//   mount, a RAM disk) without mounting one.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kSlowHost = "slow-lookup.invalid";
constexpr int kSlowSeconds = 12;

char g_probeDir[512] = "";

// Writes data to the probe folder's PID.suffix; async-signal-safe.
void WriteProbe(const char* suffix, const char* data, std::size_t size) {
    if (g_probeDir[0] == '\0')
        return;
    char path[600];
    std::snprintf(path, sizeof path, "%s/%d.%s", g_probeDir, static_cast<int>(::getpid()), suffix);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] ssize_t written = ::write(fd, data, size);
    ::close(fd);
}

void OnProbe(int) {
    const int saved = errno;
    const char state = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? '0' : '1';
    WriteProbe("dumpable", &state, 1);
    errno = saved;
}

__attribute__((constructor)) void StartProbe() {
    const char* dir = std::getenv("ARK_TEST_PROBE_DIR");
    if (dir == nullptr || std::strlen(dir) >= sizeof g_probeDir)
        return;
    std::strcpy(g_probeDir, dir);
    char block[16384];
    std::size_t used = 0;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::size_t size = std::strlen(*entry) + 1;
        if (used + size > sizeof block)
            break;
        std::memcpy(block + used, *entry, size);
        used += size;
    }
    WriteProbe("env", block, used);
    struct sigaction action {};
    action.sa_handler = OnProbe;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

void SleepThroughSignals(int seconds) {
    timespec left{seconds, 0};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace

extern "C" int getaddrinfo(const char* host, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    // A numeric-only look-up never asks a name server.
    const bool numericOnly = hints != nullptr && (hints->ai_flags & AI_NUMERICHOST) != 0;
    if (host != nullptr && !numericOnly && std::strcmp(host, kSlowHost) == 0) {
        WriteProbe("lookup", "", 0);
        SleepThroughSignals(kSlowSeconds);
        return EAI_NONAME;
    }
    return real != nullptr ? real(host, service, hints, result) : EAI_SYSTEM;
}

namespace {

constexpr const char* kMountInfo = "/proc/self/mountinfo";

// The file to open for path: the test's mount table in place of the real.
const char* MountInfoFor(const char* path) {
    const char* replacement = std::getenv("ARK_TEST_MOUNTINFO");
    return replacement != nullptr && path != nullptr && std::strcmp(path, kMountInfo) == 0
               ? replacement
               : path;
}

} // namespace

extern "C" FILE* fopen(const char* path, const char* mode) {
    using Real = FILE* (*)(const char*, const char*);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fopen"));
    return real != nullptr ? real(MountInfoFor(path), mode) : nullptr;
}

extern "C" FILE* fopen64(const char* path, const char* mode) {
    using Real = FILE* (*)(const char*, const char*);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fopen64"));
    return real != nullptr ? real(MountInfoFor(path), mode) : nullptr;
}
