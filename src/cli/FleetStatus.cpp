/*
 * Turns the results of a finished backup-all run into two texts for monitoring, one JSON and one
 * in the Prometheus format, and writes them to disk. Collect must run before Write: it reads the
 * status file of the run before to carry over each failed printer's last success, and Write then
 * replaces that file. Both texts are built from the entries Collect left behind, so they describe
 * the same run. The status file is thus output and memory at once, and it has to stay at the same
 * path from run to run for a last success to survive a failure.
 */
#include "cli/FleetStatus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/ExitCodes.h"
#include "util/AtomicFile.h"
#include "util/JsonText.h"

namespace {

// Written into the status file, but EarlierSuccesses does not look at it: if the keys it reads are
// renamed, the last successes in files of the older form are lost.
constexpr int kStatusVersion = 1;
// Read by node_exporter, which runs under an account of its own.
constexpr unsigned kReadableMode = 0644;

// One gauge of the metrics file: its name, help text and value.
struct Metric {
    const char* name;
    const char* help;
    // A plain function pointer; the table's lambdas capture nothing and so convert to it, which
    // lets the whole table be constexpr.
    double (*value)(const CFleetStatus::Entry&);
};

// MetricsText walks this table, so a new gauge needs only a new row here. The names are what
// queries and alerts refer to, and renaming one starts a new series.
constexpr Metric kMetrics[] = {
    {"arkleto_backup_last_success_timestamp_seconds",
     "When the printer's last backup that wrote a set (exit code 0 or 3) ended; 0 never.",
     [](const CFleetStatus::Entry& e) { return static_cast<double>(e.lastSuccess); }},
    {"arkleto_backup_last_attempt_timestamp_seconds",
     "When the printer's last backup ended; 0 not run.",
     [](const CFleetStatus::Entry& e) { return static_cast<double>(e.lastAttempt); }},
    {"arkleto_backup_exit_code",
     "Exit code of the printer's last backup: 0 ok, 3 warnings, 1 failed, 130 cancelled, -1 not "
     "run.",
     [](const CFleetStatus::Entry& e) { return static_cast<double>(e.exitCode); }},
    {"arkleto_backup_bytes", "Content bytes of the set the printer's last backup wrote.",
     [](const CFleetStatus::Entry& e) { return static_cast<double>(e.bytes); }},
    {"arkleto_backup_files", "Documents in the set the printer's last backup wrote.",
     [](const CFleetStatus::Entry& e) { return static_cast<double>(e.files); }},
    {"arkleto_backup_files_left_out",
     "Listed documents the printer's last set does not hold (warnings).",
     [](const CFleetStatus::Entry& e) { return static_cast<double>(e.filesLeftOut); }},
    {"arkleto_backup_duration_seconds", "How long the printer's last backup took.",
     [](const CFleetStatus::Entry& e) { return e.seconds; }},
};

// The name is a fixed-size array; strnlen stops at its end, so a name that fills it without a
// terminating zero is still read within bounds.
std::string NameOf(const PrinterEntry& printer) {
    return std::string(printer.name, strnlen(printer.name, sizeof printer.name));
}

std::string AddressOf(const PrinterEntry& printer) {
    return std::string(printer.address, strnlen(printer.address, sizeof printer.address));
}

// Each printer's last success as the earlier status file names it.
std::map<std::string, int64_t> EarlierSuccesses(const std::string& statusFile) {
    // Stays empty when the file is absent, as on a first run, or does not parse; a printer without
    // an entry then reports 0, never.
    std::map<std::string, int64_t> successes;
    std::ifstream in(statusFile, std::ios::binary);
    if (!in) {
        return successes;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, malformed text gives a discarded value, which is_object() below
    // rejects, so a damaged file costs the history but not the run.
    const nlohmann::json status = nlohmann::json::parse(text.str(), nullptr, false);
    if (!status.is_object() || !status.contains("printers") || !status["printers"].is_array()) {
        return successes;
    }
    for (const nlohmann::json& printer : status["printers"]) {
        // The null default makes a missing key fail the type test just as a value of the wrong
        // type does, so one odd entry is skipped and the others still count.
        if (printer.is_object() && printer.value("printer", nlohmann::json()).is_string() &&
            printer.value("last_success", nlohmann::json()).is_number_integer()) {
            successes[printer["printer"].get<std::string>()] =
                printer["last_success"].get<int64_t>();
        }
    }
    return successes;
}

std::string Number(double value) {
    char text[64];
    // Whole values are printed without a fraction and in full digits, which keeps timestamps exact
    // to the second: 1700000000 stays "1700000000", while a duration of 12.5 becomes "12.500".
    if (value == static_cast<double>(static_cast<int64_t>(value))) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(text, sizeof text, "%.3f", value);
    }
    return text;
}

} // namespace

void CFleetStatus::Collect(const std::vector<CFleetBackup::Result>& results,
                           const std::string& statusFile) {
    const std::map<std::string, int64_t> earlier = EarlierSuccesses(statusFile);
    m_entries.clear();
    for (const CFleetBackup::Result& result : results) {
        Entry entry;
        entry.printer = NameOf(result.printer);
        entry.address = AddressOf(result.printer);
        entry.result = CFleetBackup::ResultWord(result.exitCode);
        entry.exitCode = result.exitCode;
        entry.lastAttempt = result.endedAt;
        // Exit code 3 counts as well: a backup that ended with warnings still wrote its set.
        const bool stands = result.exitCode == kExitOk || result.exitCode == kExitWarnings;
        if (stands) {
            entry.lastSuccess = result.endedAt;
            entry.setFolder = result.setFolder;
        } else if (const auto found = earlier.find(entry.printer); found != earlier.end()) {
            entry.lastSuccess = found->second;
        }
        entry.error = result.error;
        entry.files = result.files;
        entry.bytes = result.bytes;
        entry.filesLinked = result.linkedFiles;
        entry.filesDownloaded = result.downloadedFiles;
        entry.filesLeftOut = result.leftOut;
        entry.seconds = result.seconds;
        entry.tries = result.tries;
        m_entries.push_back(entry);
    }
}

std::string CFleetStatus::StatusText(int exitCode, int64_t now) const {
    // The ordered variant keeps the keys in the order they are assigned here instead of sorting
    // them.
    nlohmann::ordered_json status;
    status["version"] = kStatusVersion;
    status["updated"] = now;
    status["exit_code"] = exitCode;
    // Set before the loop so that a run without printers still writes an empty array, which
    // EarlierSuccesses accepts, rather than no key.
    status["printers"] = nlohmann::ordered_json::array();
    for (const Entry& e : m_entries) {
        status["printers"].push_back({{"printer", e.printer},
                                      {"address", e.address},
                                      {"result", e.result},
                                      {"exit_code", e.exitCode},
                                      {"last_attempt", e.lastAttempt},
                                      {"last_success", e.lastSuccess},
                                      {"set_folder", e.setFolder},
                                      {"error", e.error},
                                      {"files", e.files},
                                      {"bytes", e.bytes},
                                      {"files_linked", e.filesLinked},
                                      {"files_downloaded", e.filesDownloaded},
                                      {"files_left_out", e.filesLeftOut},
                                      {"duration_seconds", e.seconds},
                                      {"tries", e.tries}});
    }
    return JsonLineText(status) + "\n";
}

std::string CFleetStatus::LabelValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // One pass over the input, so an added backslash is not escaped a second time: a"b becomes
        // a\"b, and a single backslash becomes two.
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string CFleetStatus::MetricsText() const {
    std::string text;
    // Metrics outside, printers inside: the text format wants all samples of a metric together
    // below its HELP and TYPE lines. Two printers give four lines for each metric.
    for (const Metric& metric : kMetrics) {
        text += std::string("# HELP ") + metric.name + " " + metric.help + "\n";
        text += std::string("# TYPE ") + metric.name + " gauge\n";
        for (const Entry& e : m_entries) {
            text += std::string(metric.name) + "{printer=\"" + LabelValue(e.printer) + "\"} " +
                    Number(metric.value(e)) + "\n";
        }
    }
    return text;
}

bool CFleetStatus::Write(const std::string& statusFile, const std::string& metricsFile,
                         int exitCode, std::string& problem) const {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The status file goes first, and if it cannot be written the metrics file is left as it was.
    if (!statusFile.empty() &&
        !WriteFileAtomically(statusFile, StatusText(exitCode, now), kReadableMode)) {
        problem = "cannot write the status file " + statusFile + ": " + std::strerror(errno);
        return false;
    }
    if (!metricsFile.empty() && !WriteFileAtomically(metricsFile, MetricsText(), kReadableMode)) {
        problem = "cannot write the metrics file " + metricsFile + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
