/*
 * Checks the data files of a backup set and prints the findings without changing the verdict. Run
 * lets CSetInspector::Verify fill a SetCheckReport, prints it and returns the verdict as the exit
 * code. Print chooses between JSON and plain text; the plain form goes from the files to the
 * totals, the left-out documents and the outcome. Findings go to stdout, while the reason for
 * anything less than a complete set is also given through Complain.
 */
#include "cli/commands/VerifyCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "backup/SetInspector.h"
#include "cli/CliJson.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"

namespace {

// Tab-separated fields: state, box, then name and size for a sound file, or path and problem for
// another.
void PrintFile(const SetCheckReport::File& file) {
    switch (file.state) {
    case SetCheckReport::FileState::kSound:
        // A size of 0 or more is one the printer listed differently. 900 bytes listed as 1000 is
        // still "ok", with "(listed as 1000 bytes)" as an extra field.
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

// Bad files outrank unfinished ones. Of 5 files, 2 unfinished and none bad gives "5 data files, 2
// unfinished, the others sound"; with 1 bad as well it is "5 data files, some unsound", and the
// unfinished ones are not counted in the line.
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
    // Nothing on stdout for a refused set; Run gives the reason through Complain.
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

// Both tables are indexed by the numeric values of their enums, so a new enumerator needs its name
// at the same position.
constexpr const char* kFileStateNames[] = {"ok", "unfinished", "bad"};
constexpr const char* kOutcomeNames[] = {"refused", "damaged", "incomplete",
                                         "complete_with_warnings", "complete"};

nlohmann::ordered_json FileJson(const SetCheckReport::File& file) {
    nlohmann::ordered_json line = {{"type", "file"},
                                   {"state", kFileStateNames[static_cast<int>(file.state)]},
                                   {"box", file.box}};
    // Only a sound file has a name and size to give; the others are told by path and problem.
    if (file.state == SetCheckReport::FileState::kSound) {
        line["name"] = file.name;
        line["size"] = file.size;
        // Null when there is no differing size, so the key is present for each sound file.
        line["listed_size"] = file.listed >= 0 ? nlohmann::ordered_json(file.listed) : nullptr;
    } else {
        line["path"] = file.path;
        line["problem"] = file.problem;
    }
    return line;
}

void PrintJson(const SetCheckReport& report) {
    for (const SetCheckReport::File& file : report.files) {
        CCliJson::Line(FileJson(file));
    }
    for (const LeftOutEntry& entry : report.leftOut) {
        CCliJson::Line({{"type", "left_out"},
                        {"box", entry.box},
                        {"name", entry.name},
                        {"reason", entry.reason}});
    }
    // The summary has the same keys for every outcome, so the completion fields are written even
    // for a set that is not complete.
    nlohmann::ordered_json& summary = CCliJson::Summary();
    summary["outcome"] = kOutcomeNames[static_cast<int>(report.outcome)];
    summary["why"] = report.why;
    summary["data_files"] = report.dataFiles;
    summary["bad"] = report.bad;
    summary["unfinished"] = report.unfinished;
    summary["differing"] = report.differing;
    summary["files_left_out"] = report.leftOut.size();
    summary["complete_files"] = report.completeFiles;
    summary["complete_bytes"] = report.completeBytes;
    summary["finished"] = report.completeDate;
}

} // namespace

void CVerifyCommand::Register(CLI::App& app) {
    m_command = app.add_subcommand("verify", "check every data file of a backup set");
    m_command->add_option("SETDIR", m_options.setFolder, "the backup set folder")->required();
    AddJsonFlag();
}

// The inspector's verdicts are the exit codes.
int CVerifyCommand::Run() {
    CSetInspector inspector;
    SetCheckReport report;
    // The report is filled for failures too; the printing and the complaints below rely on its
    // outcome and reason.
    const int verdict = inspector.Verify(m_options.setFolder, report);
    CCliJson::Summary()["set_folder"] = m_options.setFolder;
    Print(report);
    // The verdict can be compared with an exit code because the two share their values. Warnings
    // get the prefix "warning: ", other shortcomings the bare reason.
    if (verdict == kExitWarnings) {
        Complain("warning: " + report.why);
    } else if (verdict != CSetInspector::kSetComplete) {
        Complain(report.why);
    }
    return verdict;
}

void CVerifyCommand::Print(const SetCheckReport& report) {
    // Tested before the refusal, so that with JSON on even a refused set gets its outcome and
    // reason into the summary.
    if (CCliJson::On()) {
        PrintJson(report);
        return;
    }
    // A refused set gets no totals: a count of its files followed by "all sound" would mislead.
    if (report.outcome == SetCheckReport::Outcome::kRefused) {
        return;
    }
    for (const SetCheckReport::File& file : report.files) {
        PrintFile(file);
    }
    PrintTotals(report);
    // On stdout as part of the findings, in the same tab-separated form as the files.
    for (const LeftOutEntry& entry : report.leftOut) {
        std::printf("left out\t%s\t%s\t%s\n", entry.box.c_str(), entry.name.c_str(),
                    entry.reason.c_str());
    }
    PrintOutcome(report);
}
