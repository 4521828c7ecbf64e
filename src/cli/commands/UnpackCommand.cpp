/*
 * Unpacks a backup set into a target folder and tells what became of each file. Run loads the
 * message texts, makes the folder and lets CSetInspector::Unpack do the decoding and fill a
 * SetUnpackReport. The report is then printed either as JSON lines by PrintJson or as plain text
 * by Print. The inspector's verdict is returned unchanged as the exit code.
 */
#include "cli/commands/UnpackCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "backup/SetInspector.h"
#include "cli/CliJson.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"
#include "config/AppSettings.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"
#include "util/Paths.h"
#include "util/ResourceLibrary.h"

namespace {

// Leaves no text lookup pointing at a library that is about to go.
struct CTextsInUse {
    CTextsInUse() = default;
    // Not copyable: the destructor of a copy would clear the active library while the original
    // still stands for its use.
    CTextsInUse(const CTextsInUse&) = delete;
    CTextsInUse& operator=(const CTextsInUse&) = delete;
    ~CTextsInUse() { SetActiveResourceLibrary(nullptr); }
};

void PrintFile(const SetUnpackReport::File& file) {
    switch (file.state) {
    case SetUnpackReport::FileState::kWritten:
        std::printf("%s/%s\n", file.box.c_str(), file.name.c_str());
        // A size of 0 or more means the printer's list disagreed: 900 bytes received and 1000
        // listed gives "900 bytes kept, the printer listed 1000". A negative value means there is
        // nothing to warn of.
        if (file.listed >= 0) {
            std::fprintf(stderr, "warning: %s/%s: %lld bytes kept, the printer listed %lld\n",
                         file.box.c_str(), file.name.c_str(), static_cast<long long>(file.received),
                         static_cast<long long>(file.listed));
        }
        break;
    case SetUnpackReport::FileState::kUnfinished:
        // Files that were not written are named by their path in the set, with the problem, and go
        // to stderr so that stdout lists only written documents.
        std::fprintf(stderr, "unfinished %s: %s\n", file.path.c_str(), file.problem.c_str());
        break;
    case SetUnpackReport::FileState::kSkipped:
        std::fprintf(stderr, "skipped %s: %s\n", file.path.c_str(), file.problem.c_str());
        break;
    }
}

// Indexed by the numeric value of FileState, so the names must keep the order of its enumerators.
constexpr const char* kFileStateNames[] = {"written", "unfinished", "skipped"};

void PrintJson(const SetUnpackReport& report, const std::string& target) {
    for (const SetUnpackReport::File& file : report.files) {
        nlohmann::ordered_json line = {{"type", "file"},
                                       {"state", kFileStateNames[static_cast<int>(file.state)]},
                                       {"box", file.box}};
        // A written file has name and sizes, the others path and problem; a reader of the JSON
        // must look at the state first.
        if (file.state == SetUnpackReport::FileState::kWritten) {
            line["name"] = file.name;
            line["size"] = file.received;
            // Null stands for "no differing size". The explicit JSON value is needed because a
            // number and nullptr share no type for the conditional.
            line["listed_size"] = file.listed >= 0 ? nlohmann::ordered_json(file.listed) : nullptr;
        } else {
            line["path"] = file.path;
            line["problem"] = file.problem;
        }
        CCliJson::Line(line);
    }
    for (const LeftOutEntry& entry : report.leftOut) {
        CCliJson::Line({{"type", "left_out"},
                        {"box", entry.box},
                        {"name", entry.name},
                        {"reason", entry.reason}});
    }
    nlohmann::ordered_json& summary = CCliJson::Summary();
    summary["target"] = target;
    summary["files_written"] = report.written;
    summary["differing"] = report.differing;
    summary["files_left_out"] = report.leftOut.size();
}

} // namespace

void CUnpackCommand::Register(CLI::App& app) {
    m_command = app.add_subcommand("unpack", "decode a backup set into DIR/BOX/NAME");
    m_command->add_option("SETDIR", m_options.setFolder, "the backup set folder")->required();
    m_command->add_option("--to", m_options.toFolder, "target folder")->required();
    AddJsonFlag();
}

int CUnpackCommand::Run() {
    // The texts, so that a full disk is said as a backup says it; without
    // them the system's own words stand.
    CAppSettings texts;
    // Missing texts do not stop the unpacking, so the message the failed load left pending is
    // dropped.
    if (!texts.LoadResourceLibrary()) {
        PendingMessage().Clear();
    }
    // Declared after the texts so that it is destroyed before them on every return: the lookup is
    // reset first, then the library goes.
    const CTextsInUse inUse;
    std::string target;
    // The target is made absolute and created before the set is touched; if either step fails,
    // nothing is unpacked.
    if (!MakeAbsoluteFolder(m_options.toFolder, target) || !CreateFolderPath(target)) {
        Complain("cannot create " + m_options.toFolder);
        return kExitFailure;
    }
    // An incomplete set is unpacked as far as it goes, with a warning; the
    // inspector's verdicts are the exit codes, as for verify.
    CSetInspector inspector;
    SetUnpackReport report;
    const int verdict = inspector.Unpack(m_options.setFolder, target, report);
    CCliJson::Summary()["set_folder"] = m_options.setFolder;
    // Both branches print the report whatever the verdict, so files written before a problem are
    // still listed.
    if (CCliJson::On()) {
        if (!report.warning.empty()) {
            Complain("warning: " + report.warning + "; unpacking what it holds");
        }
        PrintJson(report, target);
    } else {
        Print(report);
    }
    // Every verdict but a complete set adds the reason last, after the file lines.
    if (verdict != CSetInspector::kSetComplete) {
        Complain(report.error);
    }
    return verdict;
}

// Follows the order of the report: the warning about the set, its files, then the documents the
// backup itself had left out.
void CUnpackCommand::Print(const SetUnpackReport& report) {
    if (!report.warning.empty()) {
        std::fprintf(stderr, "warning: %s; unpacking what it holds\n", report.warning.c_str());
    }
    for (const SetUnpackReport::File& file : report.files) {
        PrintFile(file);
    }
    for (const LeftOutEntry& entry : report.leftOut) {
        std::fprintf(stderr, "left out by the backup: %s/%s (%s)\n", entry.box.c_str(),
                     entry.name.c_str(), entry.reason.c_str());
    }
}
