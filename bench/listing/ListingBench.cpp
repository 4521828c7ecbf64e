// ark_listing_bench [LINES]: lists a box of LINES generated files (default
// 400,000) from arkmfp through CFtpClient, then walks the entries, and
// prints the time of the LIST (transfer and parse), of a parse of the same
// lines alone, and the peak memory the listing took (VmHWM over the
// resident size before it); then the same LIST walked without keeping the
// entries. Goal: under 1 s and 100 MB for 400,000 lines.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "MfpServer.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpListParser.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A field of /proc/self/status in kB, -1 when missing.
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::atol(line.c_str() + length + 1);
        }
    }
    return -1;
}

// Starts the peak resident size afresh (Linux 4.0 and later).
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main(int argc, char** argv) {
    const long long lines = argc > 1 ? std::atoll(argv[1]) : 400000;
    CTempDir root;
    root.MakeBox("BIG");
    CMfpServer server;
    MfpServerOptions options;
    options.root = root.Path();
    options.scenario = "when LIST always do manyfiles " + std::to_string(lines);
    options.maxSeconds = 300;
    if (!server.Start(options)) {
        std::fprintf(stderr, "arkmfp: %s\n", server.Error().c_str());
        return 1;
    }
    CFtpClient client;
    client.SetTrace(0);
    client.SetPauseMs(0);
    if (client.Connect("127.0.0.1", "ADMIN", EncodeTestPassword("admin").c_str(), server.Port()) !=
            1 ||
        client.ChangeDir("BIG") != 1 || client.SetType(kFtpTypeAscii) != 1) {
        std::fprintf(stderr, "connect: %s\n", client.LastError().Text().c_str());
        return 1;
    }

    ResetPeak();
    const long before = StatusKb("VmRSS");
    const auto start = Clock::now();
    if (client.List(nullptr, kFtpListKindFile) != 1) {
        std::fprintf(stderr, "LIST: %s\n", client.LastError().Text().c_str());
        return 1;
    }
    const double listSeconds = SecondsSince(start);
    long long entries = 0;
    long long bytes = 0;
    FtpListEntry entry;
    const auto walkStart = Clock::now();
    for (int more = client.ListCount() > 0; more; more = client.ListNext()) {
        client.ListGetEntry(entry);
        bytes += entry.size;
        ++entries;
    }
    const double walkSeconds = SecondsSince(walkStart);
    const long peak = StatusKb("VmHWM");
    client.ListClear();

    // The same listing walked as it arrives, nothing kept.
    ResetPeak();
    const long walkBefore = StatusKb("VmRSS");
    const auto streamStart = Clock::now();
    long long streamed = 0;
    if (client.ListWalk(nullptr, kFtpListKindFile,
                        [&streamed](const FtpListEntry&) { ++streamed; }) != 1) {
        std::fprintf(stderr, "LIST (walk): %s\n", client.LastError().Text().c_str());
        return 1;
    }
    const double streamSeconds = SecondsSince(streamStart);
    const long walkPeak = StatusKb("VmHWM");
    client.Disconnect(1);

    // The parser alone over the same lines, held in memory.
    std::vector<std::string> text;
    text.reserve(static_cast<std::size_t>(lines));
    for (long long i = 0; i < lines; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "01-15-04  09:30AM %20lld F%07lld.pdf", 1000 + i % 100000,
                      i);
        text.emplace_back(line);
    }
    const auto parseStart = Clock::now();
    long long parsed = 0;
    for (const std::string& line : text) {
        parsed += CFtpListParser::ParseLine(entry, line.c_str());
    }
    const double parseSeconds = SecondsSince(parseStart);

    std::printf("lines %lld, entries %lld (parser alone: %lld), %lld bytes listed\n", lines,
                entries, parsed, bytes);
    std::printf("LIST with transfer and parse: %.3f s; walk: %.3f s; parse alone: %.3f s\n",
                listSeconds, walkSeconds, parseSeconds);
    std::printf("peak memory of the listing: %.1f MB (%.0f bytes an entry)\n",
                static_cast<double>(peak - before) / 1024.0,
                entries > 0
                    ? static_cast<double>(peak - before) * 1024.0 / static_cast<double>(entries)
                    : 0.0);
    std::printf("LIST walked as it arrives: %lld entries, %.3f s, peak %.1f MB\n", streamed,
                streamSeconds, static_cast<double>(walkPeak - walkBefore) / 1024.0);
    return entries == lines && streamed == lines ? 0 : 1;
}
