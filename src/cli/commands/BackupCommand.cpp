/*
 * Backs up one printer into a new set and reports how it went. Start collects the inputs, opens
 * the log, picks an earlier set to link from, creates the new set and launches the job; Finish
 * runs the job to its end, closes the set and turns the outcome into messages and an exit code.
 * Trouble with the link source only costs extra downloads, whereas a log or set that cannot be
 * made stops the command. The set folder goes to stdout or into the JSON summary, and the remarks
 * about log and links go to stderr.
 */
#include "cli/commands/BackupCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <vector>

#include "backup/BackupSet.h"
#include "backup/JobLaunch.h"
#include "backup/LinkSource.h"
#include "cli/CliApp.h"
#include "cli/CliJson.h"
#include "cli/CliOutput.h"
#include "cli/commands/JobLogSetup.h"
#include "util/Paths.h"
#include "util/WipedLogin.h"

namespace {

// How many documents came from the earlier set and how many were
// downloaded, and what went wrong with the links.
void SayLinking(const CBackupSet& set, const CLinkSource& links) {
    // Downloads are not counted on their own but are the total less the linked part: 120 files
    // with 100 linked are reported as 20 downloaded. The bytes work the same way.
    const long long linked = set.LinkedFiles();
    const long long linkedBytes = set.LinkedBytes();
    std::fprintf(stderr, "linked %lld files (%lld bytes), downloaded %lld files (%lld bytes)%s%s\n",
                 linked, linkedBytes, static_cast<long long>(set.DataFileCount()) - linked,
                 static_cast<long long>(set.DataBytes()) - linkedBytes,
                 links.IsOpen() ? " from " : "", links.IsOpen() ? links.Folder().c_str() : "");
    if (links.Refused() > 0) {
        Complain("warning: " + std::to_string(links.Refused()) +
                 " earlier copies could not be linked and were downloaded (see the log)");
    }
    if (links.Mismatches() > 0) {
        Complain(std::to_string(links.Mismatches()) +
                 " linked copies differ from the printer's files downloaded again; the "
                 "downloads are kept (see the log)");
    }
}

// What the set holds, for --json.
void SummariseSet(const CBackupSet& set, const std::string& setFolder, const std::string& log) {
    // The reference leads into the shared summary, so these assignments are the whole effect. The
    // copied figures are again the total less the linked ones, so copied and linked add up to
    // "files" and "bytes".
    nlohmann::ordered_json& summary = CCliJson::Summary();
    summary["set_folder"] = setFolder;
    summary["log"] = log;
    summary["files"] = set.DataFileCount();
    summary["bytes"] = set.DataBytes();
    summary["files_copied"] = set.DataFileCount() - set.LinkedFiles();
    summary["bytes_copied"] = set.DataBytes() - set.LinkedBytes();
    summary["files_linked"] = set.LinkedFiles();
    summary["bytes_linked"] = set.LinkedBytes();
    summary["files_left_out"] = set.LeftOutWarnings();
}

} // namespace

void CBackupCommand::Register(CLI::App& app) {
    m_command = app.add_subcommand("backup", "back up every box of a printer");
    m_command->add_option("ADDRESS", m_options.address, "host or host:port")->required();
    m_command->add_option("--name", m_options.printerName, "the printer's name (names the set)")
        ->required();
    m_command->add_option("--to", m_options.baseFolder, "base folder of the new backup set")
        ->required();
    // The option is kept in a variable because excludes needs it: giving both --log and --no-log
    // is refused while parsing.
    auto* log = m_command->add_option("--log", m_options.logFile, "write the job log to this file");
    m_command->add_flag("--no-log", m_options.noLog, "write no job log")->excludes(log);
    m_command->add_flag("--create-base", m_options.createBase, "create a missing base folder");
    m_command->add_option("--link-dest", m_options.linkDest,
                          "auto or SETDIR: hard-link the unchanged files from the newest complete "
                          "set of the printer in --to (auto) or from SETDIR");
    m_command->add_flag("--full", m_options.full, "download every file, even with --link-dest");
    m_command
        ->add_option("--verify-linked", m_options.verifyLinked,
                     "download N random linked files again and compare them with the links")
        ->check(CLI::Range(0, 1000000));
    m_command->add_flag("--allow-network-folder", m_options.allowNetworkFolder,
                        "make the set even on a network file system (NFS, CIFS, sshfs, ...)");
    AddJsonFlag();
}

// The set and the link source live here because the launch in Start is handed references to them
// and the job still runs in Finish. Declared inside Start they would be gone by then.
int CBackupCommand::Run(CCliApp& context) {
    context.AnswerYes(m_options.createBase);
    auto set = std::make_unique<CBackupSet>();
    CLinkSource links;
    const int started = Start(context, *set, links);
    if (started != kExitOk) {
        return started;
    }
    return Finish(context, *set, links);
}

// The order matters: the log is opened before the set is created, so that a failed creation can be
// recorded in it, and the link source is chosen between the two.
int CBackupCommand::Start(CCliApp& context, CBackupSet& set, CLinkSource& links) const {
    PrinterEntry printer;
    std::string base;
    CWipedLogin admin;
    if (!context.ReadJobInputs(m_options.address, m_options.printerName, m_options.baseFolder,
                               printer, base, admin)) {
        return kExitUsage;
    }
    CFtpSession& session = context.Session();
    CAppSettings& settings = context.Settings();
    PrepareJobSession(session);
    if (!OpenJobLog(set, m_options.logFile, m_options.noLog, settings.GetBackupLog(),
                    settings.GetBackupLogFileName())) {
        return kExitFailure;
    }
    NoteLogRedirect(set);
    // Chosen before the new set exists, so that it is never its own source.
    OpenLinkSource(base, context.Options().quiet, links);
    // Either the option or the setting is enough; leaving out the option does not overrule a
    // setting of 1.
    set.AllowNetworkFolder(m_options.allowNetworkFolder || settings.GetAllowNetworkFolder() == 1);
    if (!CreateSet(set, base, printer)) {
        return kExitFailure;
    }
    // Called even when no source could be opened, with an empty name, so that a run asked to link
    // still counts its downloads.
    if (Linking()) {
        set.CountLinks(links.IsOpen() ? GetFileName(links.Folder()) : std::string());
    }
    // Null stands for no source: linking was not asked for, or the earlier set could not be
    // opened.
    CLinkSource* source = links.IsOpen() ? &links : nullptr;
    if (LaunchBackup(session, settings, set, printer, admin.Get().password, source) != 1) {
        return kExitFailure;
    }
    return kExitOk;
}

int CBackupCommand::Finish(CCliApp& context, CBackupSet& set, const CLinkSource& links) const {
    CJobRunner& jobs = context.Jobs();
    const int code = jobs.Run();
    std::string logPath;
    // Fetched before EndBackup, which is handed the settings this path comes from.
    const std::string setFolder = context.Settings().GetCurrentBackupSetFolder();
    // When the end fails, nothing is printed on stdout, so a script does not take the folder for a
    // finished set. The exit code is derived from the job's code.
    if (EndBackup(context.Session(), context.Settings(), set, code, logPath) != 1) {
        return jobs.ExitCodeFor(code);
    }
    if (!logPath.empty() && !context.Options().quiet) {
        std::fprintf(stderr, "log: %s\n", logPath.c_str());
    }
    if (CCliJson::On()) {
        SummariseSet(set, setFolder, logPath);
    } else {
        std::printf("%s\n", setFolder.c_str());
    }
    // Said even if no source was opened; the line then shows the downloads and leaves out the
    // "from" part.
    if (Linking()) {
        SayLinking(set, links);
    }
    if (jobs.Warnings() > 0) {
        Complain("completed with warnings: " + std::to_string(jobs.Warnings()) +
                 " file(s) differ from the printer's file list, were left out or differ from "
                 "their linked copy (see the log)");
        return kExitWarnings;
    }
    return kExitOk;
}

// Returns nothing because no outcome here stops the backup. The caller asks links.IsOpen()
// afterwards to learn whether there is a source.
void CBackupCommand::OpenLinkSource(const std::string& base, bool quiet, CLinkSource& links) const {
    if (!Linking()) {
        return;
    }
    links.SetVerifyCount(m_options.verifyLinked);
    const std::string& printerName = m_options.printerName;
    std::string why;
    if (m_options.linkDest != "auto") {
        std::string folder;
        // If the path cannot be made absolute, the text as typed goes on to Open, so the user gets
        // the one warning with its reason.
        if (!MakeAbsoluteFolder(m_options.linkDest, folder)) {
            folder = m_options.linkDest;
        }
        if (!links.Open(folder, printerName, base, why)) {
            Complain("warning: --link-dest " + m_options.linkDest +
                     " cannot be linked from: " + why + "; every file is downloaded");
        }
        return;
    }
    std::vector<std::string> passedOver;
    const std::string newest = CLinkSource::FindNewest(base, printerName, base, passedOver);
    // A newer set that cannot be used is worth a look, quiet or not.
    for (const std::string& line : passedOver) {
        Complain("warning: not linking from " + line);
    }
    // A first backup normally ends here, so this is only a note and --quiet drops it, unlike the
    // warnings above.
    if (newest.empty()) {
        if (!quiet) {
            Complain("note: no earlier complete set of " + printerName + " in " + base +
                     "; every file is downloaded");
        }
        return;
    }
    if (!links.Open(newest, printerName, base, why)) {
        Complain("warning: " + newest + " cannot be linked from: " + why +
                 "; every file is downloaded");
    }
}

// Create answers 1 for success and a negative number for a missing base folder; any other value
// means the set itself holds the error, which is copied out of it.
bool CBackupCommand::CreateSet(CBackupSet& set, const std::string& base,
                               const PrinterEntry& printer) {
    const int created = set.Create(base, &printer);
    if (created == 1) {
        return true;
    }
    CErrorInfo error;
    if (created < 0) {
        const std::string text =
            "the base folder does not exist (--create-base creates it): " + base;
        Complain(text);
        // The same text goes into the error record, so that the log entry below gives the reason
        // shown on the terminal.
        error.Set(0, text.c_str(), kStyleStop);
    } else {
        set.CopyError(error);
        ComplainInfo(error);
    }
    // The log of this attempt says why, in place of the last night's.
    LogStartFailure(set, printer, false, error, false);
    return false;
}
