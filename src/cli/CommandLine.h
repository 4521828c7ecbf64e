#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/CliApp.h"

namespace CLI {
class App;
}
class ICliCommand;
class IPrinterCommand;
class ILocalCommand;

// arkleto-cli's command line: the options every command shares and one
// unit per command (cli/commands/), each declaring its own options. It
// parses the arguments and runs the command they name, on a shared context
// when the command talks to a printer.
class CCommandLine {
public:
    // versionText: what --version prints.
    explicit CCommandLine(const std::string& versionText);
    ~CCommandLine();
    CCommandLine(const CCommandLine&) = delete;
    CCommandLine& operator=(const CCommandLine&) = delete;

    // False when the program ends here (help, version, a usage error), with
    // the exit code in exitCode.
    [[nodiscard]] bool Parse(int argc, char** argv, int& exitCode);
    // Runs the command named; the program's exit code.
    [[nodiscard]] int Run();

private:
    void RegisterSharedOptions();
    // Declares the command, in the order the help lists them.
    template <typename TCommand, typename TList> void Add(TList& list);
    [[nodiscard]] int RunPrinterCommand(IPrinterCommand& command);
    // Turns --json on when the command was given it.
    static void BeginJson(const ICliCommand& command);

    std::unique_ptr<CLI::App> m_app;
    CliOptions m_options;
    std::vector<std::unique_ptr<IPrinterCommand>> m_printerCommands;
    std::vector<std::unique_ptr<ILocalCommand>> m_localCommands;
};
