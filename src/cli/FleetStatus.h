#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FleetBackup.h"

// What monitoring reads after a backup-all run: a status file (JSON, per
// printer the last attempt and the last success, its exit code, counts,
// bytes, duration and error) and a metrics file in the Prometheus text
// format for node_exporter's textfile collector. Both are replaced
// atomically, so a reader never sees half a file. The last success of a
// printer that failed this time comes from the status file the run before
// wrote; a backup that wrote its set (exit 0 or 3) is a success.
class CFleetStatus {
public:
    // One printer as the files describe it.
    struct Entry {
        std::string printer;
        std::string address;
        std::string result;
        int exitCode = -1;
        int64_t lastAttempt = 0; // seconds since 1970; 0 never
        int64_t lastSuccess = 0;
        std::string setFolder;
        std::string error;
        int64_t files = 0;
        int64_t bytes = 0;
        int64_t filesLinked = 0;
        int64_t filesDownloaded = 0;
        int64_t filesLeftOut = 0;
        double seconds = 0;
        int tries = 0;
    };

    // The entries of this run; statusFile's earlier content (when readable)
    // gives the last success of the printers that did not succeed now.
    void Collect(const std::vector<CFleetBackup::Result>& results, const std::string& statusFile);
    const std::vector<Entry>& Entries() const { return m_entries; }

    [[nodiscard]] std::string StatusText(int exitCode, int64_t now) const;
    [[nodiscard]] std::string MetricsText() const;
    // A label value of the text format: backslash, double quote and line
    // feed escaped.
    [[nodiscard]] static std::string LabelValue(const std::string& text);

    // Writes the files that are named (empty: not asked for); false with
    // the problem.
    [[nodiscard]] bool Write(const std::string& statusFile, const std::string& metricsFile,
                             int exitCode, std::string& problem) const;

private:
    std::vector<Entry> m_entries;
};
