/*
 * Restores a backup set to a printer, or with --dry-run lists what a restore would do. Start reads
 * the inputs, opens the log, then the set, and launches the job; Finish drives the job to its end,
 * closes it and reports. Both work on the one CRestoreSet that Run owns, which carries the log,
 * the plan and the left-out documents from one to the other. Finish may only follow a Start that
 * returned kExitOk.
 */
#include "cli/commands/RestoreCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "backup/JobLaunch.h"
#include "backup/RestoreSet.h"
#include "backup/SetInspector.h"
#include "cli/CliApp.h"
#include "cli/CliJson.h"
#include "cli/CliOutput.h"
#include "cli/commands/JobLogSetup.h"
#include "util/WipedLogin.h"

namespace {

// Opens the set; false with the reason said.
bool OpenSet(CRestoreSet& set, const std::string& folder, const PrinterEntry& printer) {
    // The set's calls answer 1 for success, so the result is compared and not used as a truth
    // value.
    if (set.Open(folder, &printer) == 1) {
        return true;
    }
    CErrorInfo error;
    set.CopyError(error);
    // The set may have failed without recording an error; the person still gets a line naming the
    // folder.
    if (error.IsSet()) {
        ComplainInfo(error);
    } else {
        Complain("cannot open the backup set " + folder);
    }
    return false;
}

struct PlanWords {
    RestorePlanEntry::Action action;
    const char* text;
    const char* json;
};

// PrintPlan picks a row by the numeric value of the action and does not compare the action field,
// so the rows must stand in the order of the enumerators, starting at 0.
constexpr PlanWords kPlanWords[] = {
    {RestorePlanEntry::Action::kCreateBox, "would create box", "would_create_box"},
    {RestorePlanEntry::Action::kUpload, "would upload", "would_upload"},
    {RestorePlanEntry::Action::kReplace, "would replace", "would_replace"},
};

// The dry run's plan, one line a step.
void PrintPlan(const CRestoreSet& set) {
    // One counter per row of kPlanWords, with the same index: 0 boxes to create, 1 uploads, 2
    // replacements. A new action needs a row, a counter and a summary entry together.
    int counts[3] = {};
    for (const RestorePlanEntry& entry : set.Plan()) {
        const PlanWords& words = kPlanWords[static_cast<int>(entry.action)];
        ++counts[static_cast<int>(entry.action)];
        if (CCliJson::On()) {
            nlohmann::ordered_json line = {{"type", words.json}, {"box", entry.box}};
            // A box to create has no document, so its line carries neither name nor size.
            if (entry.action != RestorePlanEntry::Action::kCreateBox) {
                line["name"] = entry.name;
                line["size"] = entry.size;
            }
            CCliJson::Line(line);
        } else if (entry.action == RestorePlanEntry::Action::kCreateBox) {
            std::printf("%s %s\n", words.text, OutputName(entry.box.c_str()).c_str());
        } else {
            std::printf("%s %s/%s (%lld bytes)\n", words.text,
                        OutputName(entry.box.c_str()).c_str(),
                        OutputName(entry.name.c_str()).c_str(), static_cast<long long>(entry.size));
        }
    }
    // Filled whether or not JSON output is on.
    nlohmann::ordered_json& summary = CCliJson::Summary();
    summary["dry_run"] = true;
    summary["boxes_to_create"] = counts[0];
    summary["files_to_upload"] = counts[1];
    summary["files_to_replace"] = counts[2];
}

} // namespace

void CRestoreCommand::Register(CLI::App& app) {
    m_command = app.add_subcommand("restore", "restore a backup set to a printer");
    m_command->add_option("ADDRESS", m_options.address, "host or host:port")->required();
    m_command->add_option("--name", m_options.printerName, "the printer's name")->required();
    m_command->add_option("--from", m_options.setFolder, "the backup set folder")->required();
    auto* log = m_command->add_option("--log", m_options.logFile, "write the job log to this file");
    // The exclusion makes --log together with --no-log a usage error at parsing. --dry-run may
    // stand beside --log, but then no log is opened.
    m_command->add_flag("--no-log", m_options.noLog, "write no job log")->excludes(log);
    m_command->add_flag("--dry-run", m_options.dryRun,
                        "list the boxes it would create and the files it would upload or "
                        "replace; change nothing on the printer");
    AddJsonFlag();
}

int CRestoreCommand::Run(CCliApp& context) {
    // Owned here because the set must outlive Start: the job launched there still works on it
    // while Finish waits.
    auto set = std::make_unique<CRestoreSet>();
    const int started = Start(context, *set);
    if (started != kExitOk) {
        return started;
    }
    return Finish(context, *set);
}

// The order matters: the log is opened before the set, so that a set that fails to open can be
// recorded in it, and the job is launched last, when nothing else can refuse.
int CRestoreCommand::Start(CCliApp& context, CRestoreSet& set) const {
    PrinterEntry printer;
    std::string folder;
    CWipedLogin admin;
    if (!context.ReadJobInputs(m_options.address, m_options.printerName, m_options.setFolder,
                               printer, folder, admin)) {
        return kExitUsage;
    }
    CFtpSession& session = context.Session();
    CAppSettings& settings = context.Settings();
    PrepareJobSession(session);
    // A dry run writes no log: the last restore's log stays as it was.
    set.SetDryRun(m_options.dryRun);
    // A dry run is passed on as "no log", so the path in --log or in the settings is neither
    // opened nor tested for being a symbolic link.
    if (!OpenJobLog(set, m_options.logFile, m_options.noLog || m_options.dryRun,
                    settings.GetRestoreLog(), settings.GetRestoreLogFileName())) {
        return kExitFailure;
    }
    NoteLogRedirect(set);
    CCliJson::Summary()["set_folder"] = folder;
    // OpenSet has already told the person; what follows is for the log.
    if (!OpenSet(set, folder, printer)) {
        CErrorInfo error;
        set.CopyError(error);
        // The log entry needs a text too, so an unset error gets the same words OpenSet put on the
        // console.
        if (!error.IsSet()) {
            error.Set(0, ("cannot open the backup set " + folder).c_str(), kStyleStop);
        }
        LogStartFailure(set, printer, false, error, false);
        return kExitFailure;
    }
    // A set without its completion record may lack files; what it holds is
    // still restored.
    const std::string incomplete = CSetInspector::IncompleteReason(folder);
    if (!incomplete.empty()) {
        Complain("warning: " + incomplete + "; restoring what it holds");
    }
    if (LaunchRestore(session, settings, set, printer, admin.Get().password) != 1) {
        return kExitFailure;
    }
    return kExitOk;
}

// Runs the job to its end and hands its code to EndRestore, which settles whether the restore
// succeeded and gives the path of the log.
int CRestoreCommand::Finish(CCliApp& context, CRestoreSet& set) {
    CJobRunner& jobs = context.Jobs();
    const int code = jobs.Run();
    std::string logPath;
    // On failure or cancellation this returns at once: no plan, no left-out list and no log line
    // are printed, and the runner translates the code.
    if (EndRestore(context.Session(), set, code, logPath) != 1) {
        return jobs.ExitCodeFor(code);
    }
    // The path is empty when there is no log to point to; --quiet drops this line but not the
    // summary entry below.
    if (!logPath.empty() && !context.Options().quiet) {
        std::fprintf(stderr, "log: %s\n", logPath.c_str());
    }
    if (set.DryRun()) {
        PrintPlan(set);
    }
    // With JSON on, each left-out document is reported twice, as a JSON line and as the plain line
    // on stderr.
    for (const LeftOutEntry& entry : set.Rule().LeftOut()) {
        if (CCliJson::On()) {
            CCliJson::Line({{"type", "left_out"},
                            {"box", entry.box},
                            {"name", entry.name},
                            {"reason", entry.reason}});
        }
        std::fprintf(stderr, "left out by the backup: %s/%s (%s)\n", entry.box.c_str(),
                     entry.name.c_str(), entry.reason.c_str());
    }
    CCliJson::Summary()["log"] = logPath;
    CCliJson::Summary()["files_left_out"] = set.Rule().LeftOut().size();
    // Checked last, so the plan, the left-out list and the summary are complete even when the exit
    // code is kExitWarnings.
    if (jobs.Warnings() > 0) {
        Complain("completed with warnings: " + std::to_string(jobs.Warnings()) +
                 " (files the backup left out or whose size differs from the printer's file "
                 "list, or an incomplete set; see the log)");
        return kExitWarnings;
    }
    return kExitOk;
}
