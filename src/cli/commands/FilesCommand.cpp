#include "cli/commands/FilesCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <vector>

#include "cli/CliApp.h"
#include "cli/CliOutput.h"
#include "util/MessageReport.h"
#include "util/TerminalText.h"

void CFilesCommand::Register(CLI::App& app) {
    m_command = app.add_subcommand("files", "list the files of a box: name, size, time");
    m_command->add_option("ADDRESS", m_options.address, "host or host:port")->required();
    m_command->add_option("BOX", m_options.box, "box name")->required();
}

int CFilesCommand::Run(CCliApp& context) {
    if (!context.LoginBox(m_options.address, m_options.box)) {
        return context.LoginFailureCode();
    }
    CFtpSession& session = context.Session();
    int count = 0;
    std::vector<BoxFileEntry> entries;
    if (session.GetFileList(count, entries) != 1) {
        ShowMessage();
        session.Logout();
        return kExitFailure;
    }
    for (const BoxFileEntry& entry : entries) {
        std::printf("%s\t%lld\t%s\n", OutputName(entry.name).c_str(),
                    static_cast<long long>(entry.size), LocalTime(entry.time).c_str());
    }
    const bool gaps = WarnListingGaps(session.LastListingGaps(),
                                      "the file list of box " + EscapeForTerminal(m_options.box));
    session.Logout();
    return gaps ? kExitWarnings : kExitOk;
}
