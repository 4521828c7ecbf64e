#include "cli/commands/VerifyCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "backup/SetInspector.h"
#include "cli/CliOutput.h"

namespace {

void PrintFile(const SetCheckReport::File& file) {
    switch (file.state) {
    case SetCheckReport::FileState::kSound:
        if (file.listed >= 0) {
            std::printf("ok\t%s\t%s\t%lld\t(listed as %lld bytes)\n", file.box.c_str(),
                        file.name.c_str(), static_cast<long long>(file.size),
                        static_cast<long long>(file.listed));
        } else {
            std::printf("ok\t%s\t%s\t%lld\n", file.box.c_str(), file.name.c_str(),
                        static_cast<long long>(file.size));
        }
        break;
    case SetCheckReport::FileState::kUnfinished:
        std::printf("unfinished\t%s\t%s\t%s\n", file.box.c_str(), file.path.c_str(),
                    file.problem.c_str());
        break;
    case SetCheckReport::FileState::kBad:
        std::printf("BAD\t%s\t%s\t%s\n", file.box.c_str(), file.path.c_str(), file.problem.c_str());
        break;
    }
}

void PrintTotals(const SetCheckReport& report) {
    if (report.bad > 0) {
        std::printf("%zu data files, some unsound\n", report.dataFiles);
    } else if (report.unfinished > 0) {
        std::printf("%zu data files, %d unfinished, the others sound\n", report.dataFiles,
                    report.unfinished);
    } else {
        std::printf("%zu data files, all sound\n", report.dataFiles);
    }
}

void PrintOutcome(const SetCheckReport& report) {
    using Outcome = SetCheckReport::Outcome;
    switch (report.outcome) {
    case Outcome::kRefused:
        break;
    case Outcome::kDamaged:
        std::printf("damaged: %s\n", report.why.c_str());
        break;
    case Outcome::kIncomplete:
        std::printf("incomplete: %s\n", report.why.c_str());
        break;
    case Outcome::kCompleteWithWarnings:
        std::printf("complete with warnings: %s\n", report.why.c_str());
        break;
    case Outcome::kComplete:
        std::printf("complete: %lld data files, %lld bytes, finished %s\n",
                    static_cast<long long>(report.completeFiles),
                    static_cast<long long>(report.completeBytes), report.completeDate.c_str());
        break;
    }
}

} // namespace

void CVerifyCommand::Register(CLI::App& app) {
    m_command = app.add_subcommand("verify", "check every data file of a backup set");
    m_command->add_option("SETDIR", m_options.setFolder, "the backup set folder")->required();
}

// The inspector's verdicts are the exit codes.
int CVerifyCommand::Run() {
    CSetInspector inspector;
    SetCheckReport report;
    const int verdict = inspector.Verify(m_options.setFolder, report);
    Print(report);
    if (verdict != CSetInspector::kSetComplete) {
        Complain(report.why);
    }
    return verdict;
}

void CVerifyCommand::Print(const SetCheckReport& report) {
    if (report.outcome == SetCheckReport::Outcome::kRefused) {
        return;
    }
    for (const SetCheckReport::File& file : report.files) {
        PrintFile(file);
    }
    PrintTotals(report);
    for (const LeftOutEntry& entry : report.leftOut) {
        std::printf("left out\t%s\t%s\t%s\n", entry.box.c_str(), entry.name.c_str(),
                    entry.reason.c_str());
    }
    PrintOutcome(report);
}
