/*
 * Recognises the given scans on several threads and prints the outcomes in the order the files
 * were named. Run checks the languages, divides the cores between files and pages, and starts
 * workers that take file numbers from a shared counter. RunFile turns one file into a FileReport,
 * which the worker stores under a lock. The calling thread waits for the reports one after
 * another, prints them and folds their codes into the exit code. The interrupt flag of CCliApp is
 * shared by the engine, the workers and the printing loop.
 */
#include "cli/commands/OcrCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "cli/CliApp.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"
#include "cli/StopSignals.h"
#include "ocr/OcrEngine.h"
#include "ocr/OcrErrors.h"
#include "ocr/SearchablePdf.h"
#include "ocr/TrainedData.h"
#include "util/ErrorInfo.h"

namespace {

// With 3 pages of which 2 were recognised, the text is "3 pages, 2 recognised"; pages that had
// text before are appended only when there are any.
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
    // Without --jobs the value stays 0, which the range check would refuse if typed; Run takes 0
    // as one job per core.
    m_command
        ->add_option("--jobs", m_options.jobs, "pages recognised at once (default: one per core)")
        ->check(CLI::Range(1, 256));
}

// Runs on a worker thread, so it prints nothing itself and leaves its lines in the report for Run
// to print in order.
COcrCommand::FileReport COcrCommand::RunFile(const std::string& file, int jobs) const {
    SOcrOptions options;
    options.languages = m_options.languages;
    options.jobs = jobs;
    // The engine gets the same flag the signal handling sets, so a stop also reaches a file that
    // is half done.
    options.cancel = &CCliApp::Interrupted();
    const std::string output =
        CSearchablePdf::OutputName(file, CSearchablePdf::KindOf(file), m_options.folder);
    SOcrResult result;
    CErrorInfo error;
    FileReport report;
    if (!COcrEngine::Make(file, output, options, result, error)) {
        // A cancelled file carries no error text: Run says "cancelled" once for the whole command.
        report.code = error.Code() == kOcrCancelled ? kExitCancelled : kExitFailure;
        if (report.code == kExitFailure)
            report.err = "arkleto-cli: " + file + ": " + error.Text() + "\n";
        return report;
    }
    report.out = "ocr\t" + OutputName(file.c_str()) + "\t" + OutputName(output.c_str()) + "\t" +
                 Summary(result) + "\n";
    // The code is still 0 here, the value FileReport starts with.
    if (result.unreadable.empty())
        return report;
    const bool one = result.unreadable.size() == 1;
    report.code = kExitWarnings;
    report.err =
        "arkleto-cli: warning: " + file + (one ? ": page " : ": pages ") +
        SOcrResult::PageList(result.unreadable) +
        (one ? " keeps no text: it cannot be read\n" : " keep no text: they cannot be read\n");
    return report;
}

int COcrCommand::Run() {
    // sigaction fails only for a signal number that does not exist.
    (void)CStopSignals::CatchStops(&CCliApp::Interrupted());
    std::vector<std::string> languages;
    CErrorInfo error;
    // Checked before a worker starts, so a bad language is told once and not again for each file.
    if (!CTrainedData::Check(m_options.languages, languages, error)) {
        Complain(error.Text());
        return kExitFailure;
    }
    // Most scans have a page or two: the cores go to several files at once.
    const int cores = m_options.jobs > 0
                          ? m_options.jobs
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int count = static_cast<int>(m_options.files.size());
    // Files come first, pages get what is left. 8 cores and 3 files give 3 workers with 8 / 3 = 2
    // page jobs each; 1 file gets all 8; 20 files give 8 workers with 1 page job each.
    const int fileWorkers = std::max(1, std::min(cores, count));
    const int pageJobs = std::max(1, cores / fileWorkers);
    std::vector<FileReport> reports(m_options.files.size());
    std::vector<char> done(m_options.files.size(), 0);
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<int> next{0};
    int exitCode = kExitOk;
    {
        // Declared inside the block and after what the threads use: the closing brace joins them
        // while the reports, the lock and the counter still exist.
        std::vector<std::jthread> workers;
        for (int i = 0; i < fileWorkers; ++i) {
            workers.emplace_back([&] {
                // The atomic increment hands each index to one worker; after a stop no further
                // file is begun.
                for (int at = next++; at < count && CCliApp::Interrupted() == 0; at = next++) {
                    FileReport report = RunFile(m_options.files[static_cast<size_t>(at)], pageJobs);
                    const std::lock_guard<std::mutex> guard(lock);
                    reports[static_cast<size_t>(at)] = std::move(report);
                    done[static_cast<size_t>(at)] = 1;
                    finished.notify_all();
                }
                // A worker that leaves because of a stop has no report to announce, so it wakes
                // the printing thread here. Taking the lock keeps the wake-up from falling between
                // that thread's test and its sleep.
                const std::lock_guard<std::mutex> guard(lock);
                finished.notify_all();
            });
        }
        for (size_t at = 0; at < reports.size(); ++at) {
            std::unique_lock<std::mutex> guard(lock);
            // Waits for this one file even if later ones are ready. After a stop, a report that is
            // already done is still printed, and the first one missing ends the loop.
            finished.wait(guard, [&] { return done[at] != 0 || CCliApp::Interrupted() != 0; });
            if (done[at] == 0)
                break;
            // Copied so that the lock is free during the printing and a slow terminal does not
            // hold up the workers.
            const FileReport report = reports[at];
            guard.unlock();
            std::fputs(report.out.c_str(), stdout);
            std::fflush(stdout);
            std::fputs(report.err.c_str(), stderr);
            if (report.code == kExitCancelled)
                break;
            // A failure outranks warnings.
            if (report.code == kExitFailure ||
                (report.code == kExitWarnings && exitCode == kExitOk))
                exitCode = report.code;
        }
    }
    if (CCliApp::Interrupted() != 0) {
        std::fprintf(stderr, "arkleto-cli: cancelled\n");
        return kExitCancelled;
    }
    return exitCode;
}
