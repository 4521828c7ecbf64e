/*
 * Copies the documents a folder lacks out of a printer's box, once or by polling. Register binds
 * the options straight into the SyncOptions that CSyncRunner takes, and Run completes a copy of
 * them with the absolute folder, the address and the box. The runner then does the work in two
 * steps, Prepare and Run, with the login made in between. Its outcome is turned into an exit code
 * by a table.
 */
#include "cli/commands/SyncCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/CliApp.h"
#include "cli/CliOutput.h"
#include "sync/SyncReport.h"
#include "util/Paths.h"
#include "util/WipedLogin.h"

namespace {

// The runner's ends and the exit codes.
constexpr struct {
    SyncOutcome outcome;
    int code;
} kSyncExits[] = {{SyncOutcome::kOk, kExitOk},
                  {SyncOutcome::kWarnings, kExitWarnings},
                  {SyncOutcome::kFailed, kExitFailure},
                  {SyncOutcome::kCancelled, kExitCancelled}};

// An outcome without a row counts as a failure, so a new SyncOutcome cannot pass for success by
// being forgotten in the table.
int ExitCodeFor(SyncOutcome outcome) {
    for (const auto& row : kSyncExits) {
        if (row.outcome == outcome) {
            return row.code;
        }
    }
    return kExitFailure;
}

} // namespace

void CSyncCommand::Register(CLI::App& app) {
    SyncOptions& sync = m_options.sync;
    m_command = app.add_subcommand(
        "sync", "copy the documents of a box that a folder lacks into it, once or watching");
    m_command->add_option("ADDRESS", m_options.address, "host or host:port")->required();
    m_command->add_option("BOX", m_options.box, "box name")->required();
    m_command->add_option("--to", sync.folder, "the folder the documents go to")->required();
    auto* watch =
        m_command->add_flag("--watch", sync.watch, "keep running and poll the box until stopped");
    // From one second to one day (86400 seconds). Given without --watch it is refused at parsing,
    // as a single pass has no interval.
    m_command
        ->add_option("--interval", sync.intervalSeconds,
                     "seconds between two polls with --watch (default 5)")
        ->check(CLI::Range(1, 86400))
        ->needs(watch);
    auto* removeAfterCopy =
        m_command->add_flag("--remove-after-copy", sync.removeAfterCopy,
                            "delete a document on the printer once its copy is safely on disk");
    // Tied to --remove-after-copy: without a delete there is nothing to verify before it.
    m_command
        ->add_flag("--remove-verify", sync.removeVerify,
                   "before each delete, download the document again and compare it with its copy")
        ->needs(removeAfterCopy);
    m_command->add_flag("--dry-run", sync.dryRun,
                        "list what would be fetched or removed; change nothing");
    m_command->add_flag("--json", m_options.json, "one JSON object per action on standard output");
    m_command->add_flag("--rebuild-state", sync.rebuildState,
                        "rebuild a missing or damaged state from the folder's files");
    auto* ocr = m_command->add_flag(
        "--ocr", sync.ocr,
        "beside each new document a searchable PDF (NAME.pdf; NAME.ocr.pdf for a PDF)");
    m_command
        ->add_option("--ocr-lang", sync.ocrLanguages,
                     "Tesseract languages for --ocr, joined by + (default: eng)")
        ->needs(ocr);
}

int CSyncCommand::Run(CCliApp& context) {
    // A copy, so the folder as it was typed stays in m_options for the message below.
    SyncOptions options = m_options.sync;
    if (!MakeAbsoluteFolder(m_options.sync.folder, options.folder)) {
        Complain("not a usable folder: " + m_options.sync.folder);
        return kExitFailure;
    }
    options.printer = m_options.address;
    options.box = m_options.box;
    // The report and the options are declared before the runner that works with them, and so are
    // destroyed after it.
    CSyncReport report(m_options.json, context.Options().quiet, stdout, stderr);
    CSyncRunner runner(context.Session(), options, report, &CCliApp::Interrupted());
    // Comes before the login, so a run that cannot be prepared ends without one being made.
    if (!runner.Prepare()) {
        return kExitFailure;
    }
    PrinterEntry printer;
    CWipedLogin login;
    // The context knows why there is no login, so it also chooses the exit code.
    if (!context.MakeLogin(m_options.address, m_options.box, printer, login)) {
        return context.LoginFailureCode();
    }
    // The login stays alive in this function until the runner returns, which with --watch may be a
    // long time.
    return ExitCodeFor(runner.Run(printer, login.Get()));
}
