#include "cli/commands/OcrCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "cli/CliApp.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"
#include "cli/StopSignals.h"
#include "ocr/OcrErrors.h"
#include "ocr/SearchablePdf.h"
#include "ocr/TrainedData.h"
#include "util/ErrorInfo.h"

namespace {

std::string Summary(const SOcrResult& result) {
    std::string text = std::to_string(result.pages) + (result.pages == 1 ? " page, " : " pages, ") +
                       std::to_string(result.recognised) + " recognised";
    if (!result.withText.empty())
        text += ", with text already: " + SOcrResult::PageList(result.withText);
    return text;
}

} // namespace

void COcrCommand::Register(CLI::App& app) {
    m_command =
        app.add_subcommand("ocr", "make scans (JPEG, TIFF, image-only PDF) searchable PDFs");
    m_command->add_option("FILE", m_options.files, "the scans")->required();
    m_command
        ->add_option("-o,--output", m_options.folder, "target folder (default: beside each file)")
        ->check(CLI::ExistingDirectory);
    m_command->add_option("--ocr-lang", m_options.languages,
                          "Tesseract languages, joined by + (default: eng)");
    m_command
        ->add_option("--jobs", m_options.jobs, "pages recognised at once (default: one per core)")
        ->check(CLI::Range(1, 256));
}

int COcrCommand::RunFile(const std::string& file) const {
    SOcrOptions options;
    options.languages = m_options.languages;
    options.jobs = m_options.jobs;
    options.cancel = &CCliApp::Interrupted();
    const std::string output =
        CSearchablePdf::OutputName(file, CSearchablePdf::KindOf(file), m_options.folder);
    SOcrResult result;
    CErrorInfo error;
    if (!CSearchablePdf::Make(file, output, options, result, error)) {
        if (error.Code() == kOcrCancelled)
            return kExitCancelled;
        Complain(file + ": " + error.Text());
        return kExitFailure;
    }
    std::printf("ocr\t%s\t%s\t%s\n", OutputName(file.c_str()).c_str(),
                OutputName(output.c_str()).c_str(), Summary(result).c_str());
    if (result.unreadable.empty())
        return kExitOk;
    const bool one = result.unreadable.size() == 1;
    Complain("warning: " + file + (one ? ": page " : ": pages ") +
             SOcrResult::PageList(result.unreadable) +
             (one ? " keeps no text: it cannot be read" : " keep no text: they cannot be read"));
    return kExitWarnings;
}

int COcrCommand::Run() {
    CStopSignals::CatchStops(&CCliApp::Interrupted());
    std::vector<std::string> languages;
    CErrorInfo error;
    if (!CTrainedData::Check(m_options.languages, languages, error)) {
        Complain(error.Text());
        return kExitFailure;
    }
    int exitCode = kExitOk;
    for (const std::string& file : m_options.files) {
        const int code = RunFile(file);
        std::fflush(stdout);
        if (code == kExitCancelled || CCliApp::Interrupted() != 0) {
            std::fprintf(stderr, "arkleto-cli: cancelled\n");
            return kExitCancelled;
        }
        // A failure outranks warnings.
        if (code == kExitFailure || (code == kExitWarnings && exitCode == kExitOk))
            exitCode = code;
    }
    return exitCode;
}
