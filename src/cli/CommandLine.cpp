/*
 * Sets up the argument parser, lets it pick at most one command and runs that one. The constructor
 * binds the shared options to m_options and has each command register itself, so parsing fills
 * objects that already exist. Run relies on a successful Parse: it looks for the parsed command in
 * two lists, running a local one directly and a printer one with stop signals caught and a CCliApp
 * context initialised.
 */
#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/CliJson.h"
#include "cli/CliOutput.h"
#include "cli/StopSignals.h"
#include "cli/commands/BackupAllCommand.h"
#include "cli/commands/BackupCommand.h"
#include "cli/commands/BoxesCommand.h"
#include "cli/commands/FilesCommand.h"
#include "cli/commands/GetCommand.h"
#include "cli/commands/OcrCommand.h"
#include "cli/commands/RestoreCommand.h"
#include "cli/commands/SyncCommand.h"
#include "cli/commands/UnpackCommand.h"
#include "cli/commands/VerifyCommand.h"

CCommandLine::CCommandLine(const std::string& versionText)
    : m_app(std::make_unique<CLI::App>(
          "Arkleto on the command line: list, fetch, back up and restore the document "
          "boxes of a printer, and make scans searchable. Passwords come from --password-file, the "
          "environment "
          "entry ARKLETO_PASSWORD or a prompt; never from the command line.")) {
    // Zero commands pass the parser so that Parse can answer a bare call with the whole help; two
    // are a usage error.
    m_app->require_subcommand(0, 1);
    // Usage errors in the one form of every error line.
    m_app->failure_message([](const CLI::App*, const CLI::Error& error) {
        return std::string(kErrorLead) + error.what() + " (see --help)\n";
    });
    m_app->set_version_flag("--version", versionText);
    RegisterSharedOptions();
    // The call order sets the order in the help, while the list passed decides whether Run gives
    // the command a printer context.
    Add<CBoxesCommand>(m_printerCommands);
    Add<CFilesCommand>(m_printerCommands);
    Add<CGetCommand>(m_printerCommands);
    Add<CBackupCommand>(m_printerCommands);
    Add<CRestoreCommand>(m_printerCommands);
    Add<CUnpackCommand>(m_localCommands);
    Add<CVerifyCommand>(m_localCommands);
    Add<CBackupAllCommand>(m_printerCommands);
    Add<CSyncCommand>(m_printerCommands);
    Add<COcrCommand>(m_localCommands);
}

// Defined here because deleting the unique_ptr members needs the complete types, which the header
// only forward-declares.
CCommandLine::~CCommandLine() = default;

template <typename TCommand, typename TList> void CCommandLine::Add(TList& list) {
    auto command = std::make_unique<TCommand>();
    command->Register(*m_app);
    list.push_back(std::move(command));
}

void CCommandLine::RegisterSharedOptions() {
    CLI::App& app = *m_app;
    app.add_option("--password-file", m_options.passwordFile,
                   "read the password from the first line of this file");
    app.add_flag("-q,--quiet", m_options.quiet, "no progress bar");
    app.add_flag("--trace", m_options.trace, "write the FTP trace to stderr (as FTP.Trace=1)");
    app.add_option("--pause-ms", m_options.pauseMs, "pause around FTP commands (FTP.Pause.Ms)")
        ->check(CLI::Range(0, 1000));
    app.add_option("--timeout", m_options.timeout, "every FTP time-out, in seconds")
        ->check(CLI::Range(1, 3600));
}

bool CCommandLine::Parse(int argc, char** argv, int& exitCode) {
    try {
        m_app->parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 throws for --help and --version too; exit prints the text and returns 0 for those.
        // Its many other codes all become 2.
        exitCode = m_app->exit(error) == 0 ? kExitOk : kExitUsage;
        return false;
    }
    if (m_app->get_subcommands().empty()) {
        std::fprintf(stderr, "%s", m_app->help().c_str());
        exitCode = kExitUsage;
        return false;
    }
    return true;
}

int CCommandLine::Run() {
    for (const auto& command : m_localCommands) {
        if (command->Parsed()) {
            BeginJson(*command);
            const int result = command->Run();
            CCliJson::End(result);
            return result;
        }
    }
    for (const auto& command : m_printerCommands) {
        if (command->Parsed()) {
            BeginJson(*command);
            // The result already has a stop turned into 130, so the JSON end and the process
            // report the same code.
            const int result = RunPrinterCommand(*command);
            CCliJson::End(result);
            return result;
        }
    }
    return kExitUsage;
}

void CCommandLine::BeginJson(const ICliCommand& command) {
    // sync has a --json of its own: its event lines, and no summary.
    if (command.Json()) {
        CCliJson::Begin(command.Name().c_str());
    }
}

int CCommandLine::RunPrinterCommand(IPrinterCommand& command) {
    // A stop signal cancels whatever talks to the printer: waits end at once
    // and the command ends with 130 (a job's partial set deleted first).
    // sigaction fails only for a signal number that does not exist.
    (void)CStopSignals::CatchStops(&CCliApp::Interrupted());
    CCliApp context(m_options);
    if (!context.Init()) {
        return kExitFailure;
    }
    int result = command.Run(context);
    // Flushed so that buffered output comes before the cancelled line on stderr.
    std::fflush(stdout);
    // Whatever failed after a stop signal failed because of it.
    if (CCliApp::Interrupted() != 0 && result != kExitOk && result != kExitWarnings) {
        result = kExitCancelled;
    }
    // Also covers a command that returned 130 by itself. A command that finished with 0 or 3
    // despite a late signal keeps its code.
    if (result == kExitCancelled) {
        std::fprintf(stderr, "arkleto-cli: cancelled\n");
    }
    return result;
}
