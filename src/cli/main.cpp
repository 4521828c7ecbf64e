// arkleto-cli: the command-line front end of Arkleto.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/CliApp.h"
#include "cli/StopSignals.h"
#include "util/VersionInfo.h"
#include "util/VersionReader.h"

ARK_VERSION_BLOCK(arkleto_cli_version_block, ARKLETO_VERSION, "Ark Toolkit command line");

namespace {

std::string OwnProductVersion() {
    std::string version;
    return GetOwnVersionString("ProductVersion", version) ? version : std::string("unknown");
}

} // namespace

int main(int argc, char** argv) {
    CStopSignals::IgnoreBrokenPipe();
    CLI::App app{"Arkleto on the command line: list, fetch, back up and restore the document "
                 "boxes of a printer. Passwords come from --password-file, the environment "
                 "entry ARKLETO_PASSWORD or a prompt; never from the command line."};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", "arkleto-cli " + OwnProductVersion());
    CliOptions options;
    app.add_option("--password-file", options.passwordFile,
                   "read the password from the first line of this file");
    app.add_flag("-q,--quiet", options.quiet, "no progress bar");
    app.add_flag("--trace", options.trace, "write the FTP trace to stderr (as FTP.Trace=1)");
    app.add_option("--pause-ms", options.pauseMs, "pause around FTP commands (FTP.Pause.Ms)")
        ->check(CLI::Range(0, 1000));
    app.add_option("--timeout", options.timeout, "every FTP time-out, in seconds")
        ->check(CLI::Range(1, 3600));

    std::string address;
    std::string box;
    std::vector<std::string> names;
    std::string folder;
    std::string printerName;
    std::string logFile;
    bool noLog = false;

    auto* boxes = app.add_subcommand("boxes", "list the boxes of a printer");
    boxes->add_option("ADDRESS", address, "host or host:port")->required();

    auto* files = app.add_subcommand("files", "list the files of a box: name, size, time");
    files->add_option("ADDRESS", address, "host or host:port")->required();
    files->add_option("BOX", box, "box name")->required();

    auto* get = app.add_subcommand("get", "download files of a box");
    get->add_option("ADDRESS", address, "host or host:port")->required();
    get->add_option("BOX", box, "box name")->required();
    get->add_option("NAME", names, "file names")->required();
    get->add_option("-o,--output", folder, "target folder (default: the current folder)");

    auto* backup = app.add_subcommand("backup", "back up every box of a printer");
    backup->add_option("ADDRESS", address, "host or host:port")->required();
    backup->add_option("--name", printerName, "the printer's name (names the set)")->required();
    backup->add_option("--to", folder, "base folder of the new backup set")->required();
    auto* backupLog = backup->add_option("--log", logFile, "write the job log to this file");
    backup->add_flag("--no-log", noLog, "write no job log")->excludes(backupLog);
    backup->add_flag("--create-base", options.createBase, "create a missing base folder");
    BackupLinkOptions linking;
    backup->add_option("--link-dest", linking.linkDest,
                       "auto or SETDIR: hard-link the unchanged files from the newest complete "
                       "set of the printer in --to (auto) or from SETDIR");
    backup->add_flag("--full", linking.full, "download every file, even with --link-dest");
    backup
        ->add_option("--verify-linked", linking.verifyLinked,
                     "download N random linked files again and compare them with the links")
        ->check(CLI::Range(0, 1000000));

    auto* restore = app.add_subcommand("restore", "restore a backup set to a printer");
    restore->add_option("ADDRESS", address, "host or host:port")->required();
    restore->add_option("--name", printerName, "the printer's name")->required();
    restore->add_option("--from", folder, "the backup set folder")->required();
    auto* restoreLog = restore->add_option("--log", logFile, "write the job log to this file");
    restore->add_flag("--no-log", noLog, "write no job log")->excludes(restoreLog);

    std::string setFolder;
    auto* unpack = app.add_subcommand("unpack", "decode a backup set into DIR/BOX/NAME");
    unpack->add_option("SETDIR", setFolder, "the backup set folder")->required();
    unpack->add_option("--to", folder, "target folder")->required();

    auto* verify = app.add_subcommand("verify", "check every data file of a backup set");
    verify->add_option("SETDIR", setFolder, "the backup set folder")->required();

    FleetOptions fleet;
    std::string book;
    auto* backupAll = app.add_subcommand(
        "backup-all", "back up every printer of the address book, each into its own set");
    backupAll->add_option("--to", fleet.baseFolder, "base folder of the new sets")->required();
    backupAll->add_option("--book", book, "address book file (default: your own)");
    backupAll->add_option("--jobs", fleet.jobs, "printers backed up at once (default 2)")
        ->check(CLI::Range(1, 64));
    backupAll
        ->add_option("--keep", fleet.keep,
                     "finished sets (warnings or not) kept per printer (default: all)")
        ->check(CLI::Range(1, 100000));
    backupAll->add_option("--log-dir", fleet.logFolder,
                          "folder of the job logs, one NAME.log per printer");
    backupAll->add_option("--password-dir", fleet.passwordDir,
                          "folder of password files named after the printers (mode 0600)");
    backupAll->add_flag("--incremental", fleet.incremental,
                        "link each printer's unchanged files from its newest complete set");
    backupAll->add_flag("--full", fleet.full, "download every file, even with --incremental");
    backupAll
        ->add_option("--verify-linked", fleet.verifyLinked,
                     "with --incremental: download N random linked files of each printer "
                     "again and compare them")
        ->check(CLI::Range(0, 1000000));
    backupAll->add_option("--shard", fleet.shard,
                          "K/N: only the printers whose name hashes to shard K of N (auto/N: K "
                          "from JOB_COMPLETION_INDEX)");

    CliSyncOptions sync;
    auto* syncCommand = app.add_subcommand(
        "sync", "copy the documents of a box that a folder lacks into it, once or watching");
    syncCommand->add_option("ADDRESS", address, "host or host:port")->required();
    syncCommand->add_option("BOX", box, "box name")->required();
    syncCommand->add_option("--to", sync.sync.folder, "the folder the documents go to")->required();
    auto* watch = syncCommand->add_flag("--watch", sync.sync.watch,
                                        "keep running and poll the box until stopped");
    syncCommand
        ->add_option("--interval", sync.sync.intervalSeconds,
                     "seconds between two polls with --watch (default 5)")
        ->check(CLI::Range(1, 86400))
        ->needs(watch);
    auto* removeAfterCopy =
        syncCommand->add_flag("--remove-after-copy", sync.sync.removeAfterCopy,
                              "delete a document on the printer once its copy is safely on disk");
    syncCommand
        ->add_flag("--remove-verify", sync.sync.removeVerify,
                   "before each delete, download the document again and compare it with its copy")
        ->needs(removeAfterCopy);
    syncCommand->add_flag("--dry-run", sync.sync.dryRun,
                          "list what would be fetched or removed; change nothing");
    syncCommand->add_flag("--json", sync.json, "one JSON object per action on standard output");
    syncCommand->add_flag("--rebuild-state", sync.sync.rebuildState,
                          "rebuild a missing or damaged state from the folder's files");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kExitOk : kExitUsage;
    }

    if (app.get_subcommands().empty()) {
        std::fprintf(stderr, "%s", app.help().c_str());
        return kExitUsage;
    }
    if (unpack->parsed()) {
        return CCliApp::Unpack(setFolder, folder);
    }
    if (verify->parsed()) {
        return CCliApp::Verify(setFolder);
    }
    // A stop signal cancels whatever talks to the printer: waits end at once
    // and the command ends with 130 (a job's partial set deleted first).
    // sigaction fails only for a signal number that does not exist.
    (void)CStopSignals::CatchStops(&CCliApp::Interrupted());
    CCliApp cli(options);
    if (!cli.Init()) {
        return kExitFailure;
    }
    int result = kExitUsage;
    if (boxes->parsed()) {
        result = cli.Boxes(address);
    } else if (files->parsed()) {
        result = cli.Files(address, box);
    } else if (get->parsed()) {
        result = cli.Get(address, box, names, folder);
    } else if (backup->parsed()) {
        result = cli.Backup(address, printerName, folder, logFile, noLog, linking);
    } else if (restore->parsed()) {
        result = cli.Restore(address, printerName, folder, logFile, noLog);
    } else if (backupAll->parsed()) {
        result = cli.BackupAll(fleet, book);
    } else if (syncCommand->parsed()) {
        result = cli.Sync(address, box, sync);
    }
    std::fflush(stdout);
    // Whatever failed after a stop signal failed because of it.
    if (CCliApp::Interrupted() != 0 && result != kExitOk && result != kExitWarnings) {
        result = kExitCancelled;
    }
    if (result == kExitCancelled) {
        std::fprintf(stderr, "arkleto-cli: cancelled\n");
    }
    return result;
}
