#include "cli/commands/RestoreCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "backup/JobLaunch.h"
#include "backup/RestoreSet.h"
#include "backup/SetInspector.h"
#include "cli/CliApp.h"
#include "cli/CliOutput.h"
#include "cli/commands/JobLogSetup.h"
#include "util/WipedLogin.h"

namespace {

// Opens the set; false with the reason said.
bool OpenSet(CRestoreSet& set, const std::string& folder, const PrinterEntry& printer) {
    if (set.Open(folder, &printer) == 1) {
        return true;
    }
    CErrorInfo error;
    set.CopyError(error);
    if (error.IsSet()) {
        ComplainInfo(error);
    } else {
        Complain("cannot open the backup set " + folder);
    }
    return false;
}

} // namespace

void CRestoreCommand::Register(CLI::App& app) {
    m_command = app.add_subcommand("restore", "restore a backup set to a printer");
    m_command->add_option("ADDRESS", m_options.address, "host or host:port")->required();
    m_command->add_option("--name", m_options.printerName, "the printer's name")->required();
    m_command->add_option("--from", m_options.setFolder, "the backup set folder")->required();
    auto* log = m_command->add_option("--log", m_options.logFile, "write the job log to this file");
    m_command->add_flag("--no-log", m_options.noLog, "write no job log")->excludes(log);
}

int CRestoreCommand::Run(CCliApp& context) {
    auto set = std::make_unique<CRestoreSet>();
    const int started = Start(context, *set);
    if (started != kExitOk) {
        return started;
    }
    return Finish(context, *set);
}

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
    if (!OpenJobLog(set, m_options.logFile, m_options.noLog, settings.GetRestoreLog(),
                    settings.GetRestoreLogFileName())) {
        return kExitFailure;
    }
    NoteLogRedirect(set);
    if (!OpenSet(set, folder, printer)) {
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

int CRestoreCommand::Finish(CCliApp& context, CRestoreSet& set) {
    CJobRunner& jobs = context.Jobs();
    const int code = jobs.Run();
    std::string logPath;
    if (EndRestore(context.Session(), set, code, logPath) != 1) {
        return jobs.ExitCodeFor(code);
    }
    if (!logPath.empty() && !context.Options().quiet) {
        std::fprintf(stderr, "log: %s\n", logPath.c_str());
    }
    for (const LeftOutEntry& entry : set.Rule().LeftOut()) {
        std::fprintf(stderr, "left out by the backup: %s/%s (%s)\n", entry.box.c_str(),
                     entry.name.c_str(), entry.reason.c_str());
    }
    if (jobs.Warnings() > 0) {
        Complain("completed with warnings: " + std::to_string(jobs.Warnings()) +
                 " (files the backup left out or whose size differs from the printer's file "
                 "list, or an incomplete set; see the log)");
        return kExitWarnings;
    }
    return kExitOk;
}
