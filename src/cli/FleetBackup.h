#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>
#include <vector>

#include "config/PrinterEntry.h"
#include "util/UniqueFd.h"

// What backup-all is told.
struct FleetOptions {
    std::string baseFolder;   // every set goes directly into it
    std::string logFolder;    // one log per printer: <folder>/<name>.log
    std::string passwordDir;  // <dir>/<name> holds the ADMIN password, mode 0600
    int jobs = 2;             // printers backed up at once
    int keep = 0;             // finished sets kept per printer; 0 keeps all
    std::string shard;        // "K/N" or "auto/N": only the printers of shard K of N
    bool incremental = false; // each backup links unchanged files from the last set
    bool full = false;        // download everything (wins over incremental)
    int verifyLinked = 0;     // linked files each backup downloads again to compare
    bool quiet = false;
    int pauseMs = -1;
    int timeout = -1;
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
    // The summary table.
    void PrintSummary(std::FILE* out) const;

private:
    struct Running {
        std::size_t index = 0;
        pid_t pid = -1;
        double start = 0;
    };
    // Every result failed with problem; kExitFailure.
    [[nodiscard]] int FailAll(const std::string& problem);
    // Starts and reaps the backups, at most jobs at once, until all ended or
    // an interrupt stopped the ones not yet started.
    void RunAll();
    // The exit code of the whole from the results.
    [[nodiscard]] int Overall() const;
    [[nodiscard]] bool Start(std::size_t index);
    void Finish(const Running& running, int status);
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
    bool m_forwarded = false;
    // Without a password folder: the one password, for every backup to read.
    CUniqueFd m_sharedPassword;
};
