#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

#include "config/PrinterEntry.h"
#include "util/UniqueFd.h"

// What backup-all is told.
struct FleetOptions {
    std::string baseFolder;          // every set goes directly into it
    std::string logFolder;           // one log per printer: <folder>/<name>.log
    std::string passwordDir;         // <dir>/<name> holds the ADMIN password, mode 0600
    int jobs = 2;                    // printers backed up at once
    int keep = 0;                    // finished sets kept per printer; 0 keeps all
    std::string shard;               // "K/N" or "auto/N": only the printers of shard K of N
    bool incremental = false;        // each backup links unchanged files from the last set
    bool full = false;               // download everything (wins over incremental)
    bool allowNetworkFolder = false; // sets may be made on a network file system
    int verifyLinked = 0;            // linked files each backup downloads again to compare
    bool quiet = false;
    int pauseMs = -1;
    int timeout = -1;
    int retries = 2;         // further tries after a failure of the connection
    double retryWait = 60;   // seconds before the first retry; doubles each time
    std::string statusFile;  // JSON status for monitoring; empty: none
    std::string metricsFile; // Prometheus text format; empty: none
};

// Backs up every printer of a list, a few at a time. Each printer runs in a
// process of its own (`arkleto-cli backup`), so two backups share nothing:
// not a session, a worker, a cancel flag nor a log. Ctrl-C reaches every
// running backup, which cancels and deletes its set as a single backup does.
// A backup reads its password from a descriptor it inherits, never from its
// environment (which /proc/PID/environ shows).
class CFleetBackup {
public:
    // The outcome of one printer.
    struct Result {
        PrinterEntry printer;
        int exitCode = -1;               // of its backup: 0, 1, 3, 130; -1 not started
        std::string setFolder;           // on success
        std::string error;               // the last line its backup wrote to stderr
        std::vector<std::string> pruned; // older sets deleted by the retention
        int kept = -1;                   // complete sets the retention kept; -1 not run
        int files = 0;
        double megabytes = 0;
        double seconds = 0;
        int64_t bytes = 0;     // content bytes of the set's data files
        int64_t startedAt = 0; // seconds since 1970; 0 not started
        int64_t endedAt = 0;
        // From the set's completion record: what an incremental set linked
        // and downloaded (without --incremental everything is downloaded),
        // and the listed files it left out (warnings).
        int64_t linkedFiles = 0;
        int64_t linkedBytes = 0;
        int64_t downloadedFiles = 0;
        int64_t downloadedBytes = 0;
        int64_t leftOut = 0;
        int tries = 0; // backups started for the printer
    };

    CFleetBackup(const FleetOptions& options, const std::atomic<int>* interrupted);
    ~CFleetBackup();
    CFleetBackup(const CFleetBackup&) = delete;
    CFleetBackup& operator=(const CFleetBackup&) = delete;

    // Backs up every printer; the exit code of the whole: 0 all succeeded,
    // 3 some ended with warnings and none failed, 1 any failed, 130 when
    // interrupted. password is every printer's ADMIN password when there is
    // no password folder (else unused).
    [[nodiscard]] int Run(const std::vector<PrinterEntry>& printers, const char* password);
    const std::vector<Result>& Results() const { return m_results; }
    // True when a backup's last error line names a failure of the
    // connection (refused, dropped, timed out), which is tried again.
    [[nodiscard]] static bool IsConnectionFailure(const std::string& errorLine);
    // --dry-run: backs up nothing and lists, per printer, the finished sets
    // that --keep would delete once tonight's new set stands (it counts as
    // one of the kept). The exit code: 0.
    [[nodiscard]] int PreviewRetention(const std::vector<PrinterEntry>& printers,
                                       std::FILE* out) const;
    // The summary table.
    void PrintSummary(std::FILE* out) const;
    // One JSON object a printer, and the summary's fields (see CCliJson).
    void PrintJson() const;
    // The word the summary shows for a result's exit code.
    [[nodiscard]] static const char* ResultWord(int exitCode);

private:
    struct Running {
        std::size_t index = 0;
        pid_t pid = -1;
        double start = 0;
    };
    struct Waiting {
        std::size_t index = 0;
        double due = 0; // Now() when it may start again
    };
    // Every result failed with problem; kExitFailure.
    [[nodiscard]] int FailAll(const std::string& problem);
    // Starts and reaps the backups, at most jobs at once, until all ended or
    // an interrupt stopped the ones not yet started.
    void RunAll();
    // Starts the retries that are due and the printers not yet started, as
    // far as jobs allows.
    void StartDue(std::size_t jobs, std::size_t& next);
    // Queues another try of a printer whose connection failed, while tries
    // remain; true when queued.
    bool ScheduleRetry(std::size_t index);
    // The exit code of the whole from the results.
    [[nodiscard]] int Overall() const;
    [[nodiscard]] bool Start(std::size_t index);
    void Finish(const Running& running, int status);
    // Writes the printer's log for a backup that could not be started.
    void LogRefusal(const Result& result) const;
    // Says on stderr how a printer's backup ended.
    void SayEnd(const Result& result) const;
    void ForwardInterrupt();
    // The printer's password file, opened and checked (a regular file of
    // this account, mode 0600, not a link); invalid with the problem.
    CUniqueFd OpenPasswordFile(const PrinterEntry& printer, std::string& problem) const;
    std::string OutputPath(std::size_t index, const char* stream) const;
    std::vector<std::string> ChildArguments(const PrinterEntry& printer) const;

    FleetOptions m_options;
    const std::atomic<int>* m_interrupted;
    std::string m_scratch; // the children's captured output
    std::vector<Result> m_results;
    std::vector<Running> m_running;
    std::vector<Waiting> m_waiting;
    bool m_forwarded = false;
    // Without a password folder: the one password, for every backup to read.
    CUniqueFd m_sharedPassword;
};
