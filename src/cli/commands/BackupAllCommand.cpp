/*
 * Backs up the printers of an address book in one run and reports the result in the exit code, on
 * stdout and in monitoring files. Run works as a chain of gates: read the book, cut it down to a
 * shard, check the folders, and only then ask for a password and start the fleet runner. Each
 * helper says its own reason on failure, so Run just picks the exit code. Settings travel in a
 * copy of the fleet options, which the folder check rewrites and the shared options complete.
 */
#include "cli/commands/BackupAllCommand.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CliApp.h"
#include "cli/CliJson.h"
#include "cli/CliOutput.h"
#include "cli/FleetShard.h"
#include "cli/FleetStatus.h"
#include "config/SettingsPaths.h"
#include "util/FileSystem.h"
#include "util/Paths.h"
#include "util/UniqueFd.h"
#include "util/WipedLogin.h"

namespace {

// A book file for backup-all may list far more printers than a person's book.
constexpr int kMaxFleetPrinters = 10000;

// A regular file this process can open for reading; false with why.
bool IsReadableFile(const std::string& path, std::string& why) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that nobody writes to, and O_NOCTTY keeps a
    // terminal device from becoming the controlling one. The type is then asked of the open
    // descriptor, so the answer is about the file that was opened.
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsValid() || ::fstat(fd.Get(), &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    // A folder can be opened for reading too, so a successful open alone does not show that there
    // is a file to parse.
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    return true;
}

} // namespace

void CBackupAllCommand::Register(CLI::App& app) {
    // The parser keeps references to these fields and fills them while parsing, so this command
    // object has to stay in place until then. Values outside a Range are refused by the parser and
    // do not reach Run.
    FleetOptions& fleet = m_options.fleet;
    m_command = app.add_subcommand(
        "backup-all", "back up every printer of the address book, each into its own set");
    m_command->add_option("--to", fleet.baseFolder, "base folder of the new sets")->required();
    m_command->add_option("--book", m_options.bookFile, "address book file (default: your own)");
    m_command->add_option("--jobs", fleet.jobs, "printers backed up at once (default 2)")
        ->check(CLI::Range(1, 64));
    m_command
        ->add_option("--keep", fleet.keep,
                     "finished sets (warnings or not) kept per printer (default: all)")
        ->check(CLI::Range(1, 100000));
    m_command->add_option("--log-dir", fleet.logFolder,
                          "folder of the job logs, one NAME.log per printer");
    m_command->add_option("--password-dir", fleet.passwordDir,
                          "folder of password files named after the printers (mode 0600)");
    m_command->add_flag("--incremental", fleet.incremental,
                        "link each printer's unchanged files from its newest complete set");
    m_command->add_flag("--full", fleet.full, "download every file, even with --incremental");
    m_command->add_flag("--allow-network-folder", fleet.allowNetworkFolder,
                        "make the sets even on a network file system (NFS, CIFS, sshfs, ...)");
    m_command
        ->add_option("--verify-linked", fleet.verifyLinked,
                     "with --incremental: download N random linked files of each printer "
                     "again and compare them")
        ->check(CLI::Range(0, 1000000));
    m_command->add_option("--shard", fleet.shard,
                          "K/N: only the printers whose name hashes to shard K of N (auto/N: K "
                          "from JOB_COMPLETION_INDEX)");
    m_command
        ->add_option("--retries", fleet.retries,
                     "tries again after a refused, dropped or timed-out connection (default 2)")
        ->check(CLI::Range(0, 20));
    m_command
        ->add_option("--retry-wait", fleet.retryWait,
                     "seconds before the first retry, doubling with each (default 60)")
        ->check(CLI::Range(0.0, 86400.0));
    m_command->add_flag("--dry-run", m_options.dryRun,
                        "back up nothing: list the sets --keep would delete after tonight's");
    m_command->add_option("--status-file", fleet.statusFile,
                          "write each printer's last attempt and success here (JSON)");
    m_command->add_option("--metrics", fleet.metricsFile,
                          "write the run's metrics here (Prometheus text format, for "
                          "node_exporter's textfile collector)");
    AddJsonFlag();
}

// An unreadable or empty book gives kExitFailure, while a bad shard, folder or login gives
// kExitUsage. Past these checks the runner's own code is returned, unless the status files cannot
// be written.
int CBackupAllCommand::Run(CCliApp& context) {
    const CliOptions& shared = context.Options();
    std::vector<PrinterEntry> printers;
    if (!ReadBook(context, printers)) {
        return kExitFailure;
    }
    if (!KeepShard(shared.quiet, printers)) {
        return kExitUsage;
    }
    // A copy, because CheckFolders writes absolute paths into it; m_options keeps what was typed.
    FleetOptions fleet = m_options.fleet;
    if (!CheckFolders(fleet)) {
        return kExitUsage;
    }
    // The preview leaves before a password is asked for and before the status and metrics files
    // are written, so it needs no login and does not touch what monitoring reads.
    if (m_options.dryRun) {
        CFleetBackup preview(fleet, &CCliApp::Interrupted());
        return preview.PreviewRetention(printers, stdout);
    }
    CWipedLogin admin;
    // With a password folder no shared login is read, and the runner gets the password of the
    // login as it was constructed.
    if (fleet.passwordDir.empty() && !context.ReadAdminLogin(admin)) {
        return kExitUsage;
    }
    fleet.quiet = shared.quiet;
    fleet.pauseMs = shared.pauseMs;
    fleet.timeout = shared.timeout;
    CFleetBackup runner(fleet, &CCliApp::Interrupted());
    int code = runner.Run(printers, admin.Get().password);
    CFleetStatus status;
    // Collect gets the status file's path ahead of Write, while the file of the previous run is
    // still in place.
    status.Collect(runner.Results(), fleet.statusFile);
    std::string problem;
    if (!status.Write(fleet.statusFile, fleet.metricsFile, code, problem)) {
        // Monitoring would go on reading the last night's files.
        Complain(problem);
        // Replaces the code of a successful run too. Write was given the runner's own code before
        // this, and the results are still printed below.
        code = kExitFailure;
    }
    if (CCliJson::On()) {
        runner.PrintJson();
    } else {
        runner.PrintSummary(stdout);
    }
    return code;
}

// The book comes from one of three places: the file of --book, the user's settings file, or the
// settings already loaded when that file is absent. The printers are handed over only on success;
// on failure the caller's list stays as it was.
bool CBackupAllCommand::ReadBook(CCliApp& context, std::vector<PrinterEntry>& printers) const {
    CPrinterAddressBook book;
    const std::string& bookFile = m_options.bookFile;
    std::vector<std::string> missing;
    std::string where = "your address book";
    if (!bookFile.empty()) {
        where = "the address book " + bookFile;
        std::string why;
        // The reason is filled only when the file cannot be opened or is not a regular one. If
        // Load fails afterwards it is still empty, and the message ends after the name of the
        // book.
        if (!IsReadableFile(bookFile, why) ||
            !book.Load(bookFile, "MFP", kMaxFleetPrinters, &missing)) {
            Complain("cannot read " + where + (why.empty() ? "" : ": " + why));
            return false;
        }
    } else {
        // Read again, with the book's own limit, to learn what it lacks.
        std::string userPath;
        if (GetUserSettingsPath(userPath) && IsFile(userPath)) {
            book.Load(userPath, "MFP", kMaxPrinters, &missing);
        } else {
            book.CopyFrom(context.Settings().AddressBook());
        }
    }
    // Under a timer a book that names nobody would succeed every night
    // without backing anything up: what it promises and lacks is an error.
    if (!missing.empty()) {
        // Joined without a leading separator: the items A and B become "A; B".
        std::string list;
        for (const std::string& item : missing) {
            list += (list.empty() ? "" : "; ") + item;
        }
        Complain(where + " does not hold what it promises: " + list);
        return false;
    }
    if (book.GetCount() == 0) {
        Complain(where + " holds no printer (no MFP.Count, or MFP.Count=0)");
        return false;
    }
    printers = book.Entries();
    return true;
}

// Without --shard the whole list stays. A shard that holds none of the printers is no error here:
// the list ends up empty and the result is still true.
bool CBackupAllCommand::KeepShard(bool quiet, std::vector<PrinterEntry>& printers) const {
    if (m_options.fleet.shard.empty()) {
        return true;
    }
    CFleetShard shard;
    std::string why;
    // getenv gives null when the variable is not set, and Parse receives that null as it is.
    if (!shard.Parse(m_options.fleet.shard, std::getenv(CFleetShard::kIndexEntry), why)) {
        Complain(why);
        return false;
    }
    // Taken before the erase, so that the note can say for instance "3 of 10 printers".
    const std::size_t all = printers.size();
    // erase_if removes what the predicate accepts, hence the negation. The name is a fixed array,
    // and strnlen stops at its end should no zero byte terminate it.
    std::erase_if(printers, [&shard](const PrinterEntry& printer) {
        return !shard.Holds(std::string(printer.name, strnlen(printer.name, sizeof printer.name)));
    });
    if (!quiet) {
        std::fprintf(stderr, "shard %u/%u: %zu of %zu printers\n", shard.Index(), shard.Count(),
                     printers.size(), all);
    }
    return true;
}

bool CBackupAllCommand::CheckFolders(FleetOptions& fleet) {
    std::string base;
    if (!MakeAbsoluteFolder(fleet.baseFolder, base) || !IsFolder(base)) {
        Complain("not a folder: " + fleet.baseFolder);
        return false;
    }
    fleet.baseFolder = base;
    // The name is appended without a separator, so the job log folder has to bring its own.
    if (fleet.logFolder.empty()) {
        fleet.logFolder = GetJobLogFolder() + "backup-all";
    } else if (!MakeAbsoluteFolder(fleet.logFolder, fleet.logFolder)) {
        Complain("not a usable folder: " + fleet.logFolder);
        return false;
    }
    if (!fleet.passwordDir.empty() && !IsFolder(fleet.passwordDir)) {
        Complain("not a folder: " + fleet.passwordDir);
        return false;
    }
    // Checked before any printer is backed up: at the end it is too late.
    for (std::string* file : {&fleet.statusFile, &fleet.metricsFile}) {
        std::string folder;
        // Empty means the file was not asked for. The loop runs over pointers so that the absolute
        // path lands in the caller's options and not in a copy.
        if (file->empty()) {
            continue;
        }
        // Only the folder has to exist, since the file itself may be written for the first time by
        // this run.
        if (!MakeAbsolutePath(*file, *file) || !GetFolderPart(*file, folder) || !IsFolder(folder)) {
            Complain("not in an existing folder: " + *file);
            return false;
        }
    }
    return true;
}
