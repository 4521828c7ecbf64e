#pragma once

#include <string>
#include <vector>

#include "cli/commands/LocalCommand.h"

struct OcrCommandOptions {
    std::vector<std::string> files;
    std::string folder; // empty: beside each file
    std::string languages = "eng";
    int jobs = 0;
};

// ocr FILE... [-o DIR]: makes each scan searchable, NAME.pdf for a JPEG or
// TIFF and NAME.ocr.pdf for a PDF; one line per file on stdout, in the order
// given. Several files are recognised at once when there are more cores than
// pages to share them. Exit 0 when every page was read, 3 when some pages
// keep no text, 1 when a file could not be made searchable, 130 on a stop
// signal.
class COcrCommand : public ILocalCommand {
public:
    void Register(CLI::App& app) override;
    [[nodiscard]] int Run() override;

    // What one file said, printed in the order of the files.
    struct FileReport {
        int code = 0;
        std::string out;
        std::string err;
    };

private:
    FileReport RunFile(const std::string& file, int jobs) const;

    OcrCommandOptions m_options;
};
