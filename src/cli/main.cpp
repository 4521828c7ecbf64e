// arkleto-cli: the command-line front end of Arkleto.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>

#include "cli/CliApp.h"

namespace {

void OnInterrupt(int) {
    CCliApp::Interrupted() = 1;
}

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Arkleto on the command line: list, fetch, back up and restore the document "
                 "boxes of a printer. Passwords come from --password-file, the environment "
                 "entry ARKLETO_PASSWORD or a prompt; never from the command line."};
    app.require_subcommand(1);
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

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kExitOk : kExitUsage;
    }

    if (unpack->parsed()) {
        return CCliApp::Unpack(setFolder, folder);
    }
    if (verify->parsed()) {
        return CCliApp::Verify(setFolder);
    }
    // Ctrl-C cancels a transfer or a job cleanly; the listings simply end.
    if (get->parsed() || backup->parsed() || restore->parsed()) {
        CatchInterrupt();
    }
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
        result = cli.Backup(address, printerName, folder, logFile, noLog);
    } else if (restore->parsed()) {
        result = cli.Restore(address, printerName, folder, logFile, noLog);
    }
    std::fflush(stdout);
    return result;
}
