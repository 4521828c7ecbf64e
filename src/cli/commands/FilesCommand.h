#pragma once

#include <string>

#include "cli/commands/PrinterCommand.h"

struct FilesOptions {
    std::string address;
    std::string box;
};

// files ADDRESS BOX: the documents of a box, one a line: name, size, time.
class CFilesCommand : public IPrinterCommand {
public:
    void Register(CLI::App& app) override;
    [[nodiscard]] int Run(CCliApp& context) override;

private:
    FilesOptions m_options;
};
