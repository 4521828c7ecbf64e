/*
 * Lists the documents of one box with size and time, as tab-separated lines or JSON objects.
 * ListBox does the login and the listing, and Run then prints the entries, names what was left
 * out, fills the summary and logs out. Gaps in the listing turn the exit code into kExitWarnings.
 */
#include "cli/commands/FilesCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/CliApp.h"
#include "cli/CliJson.h"
#include "cli/CliOutput.h"
#include "util/TerminalText.h"

void CFilesCommand::Register(CLI::App& app) {
    m_command = app.add_subcommand("files", "list the files of a box: name, size, time");
    m_command->add_option("ADDRESS", m_options.address, "host or host:port")->required();
    m_command->add_option("BOX", m_options.box, "box name")->required();
    AddJsonFlag();
}

int CFilesCommand::Run(CCliApp& context) {
    std::vector<BoxFileEntry> entries;
    // ListBox's own exit code is passed on unchanged; this early return does no logout, which is
    // left to the path after a successful listing.
    if (const int listed = context.ListBox(m_options.address, m_options.box, entries);
        listed != kExitOk) {
        return listed;
    }
    CFtpSession& session = context.Session();
    int64_t bytes = 0;
    for (const BoxFileEntry& entry : entries) {
        // Adds up the listed documents only; names that were left out do not count towards
        // "bytes".
        bytes += entry.size;
        if (CCliJson::On()) {
            CCliJson::Line(
                {{"type", "file"},
                 {"name", std::string(entry.name, strnlen(entry.name, sizeof entry.name))},
                 {"size", entry.size},
                 {"time", entry.time},
                 {"local_time", LocalTime(entry.time)}});
        } else {
            std::printf("%s\t%lld\t%s\n", OutputName(entry.name).c_str(),
                        static_cast<long long>(entry.size), LocalTime(entry.time).c_str());
        }
    }
    // The printer listed these, but they are no box documents (a name too
    // long, another extension): said on stderr so the list is not taken for
    // the whole box; the exit code stays that of the list.
    const std::vector<std::string>& leftOut = session.LastListingGaps().leftOut;
    // leftOut refers to data inside the session, so it is used up, including its size for the
    // summary, before the logout below.
    for (const std::string& name : leftOut) {
        std::fprintf(stderr, "arkleto-cli: note: %s is not listed: %s\n",
                     EscapeForTerminal(name).c_str(), CFtpSession::LeftOutReason(name));
    }
    CCliJson::Summary()["box"] = m_options.box;
    CCliJson::Summary()["files_listed"] = entries.size();
    CCliJson::Summary()["files_not_listed"] = leftOut.size();
    CCliJson::Summary()["bytes"] = bytes;
    const bool gaps = WarnListingGaps(session.LastListingGaps(),
                                      "the file list of box " + EscapeForTerminal(m_options.box));
    session.Logout();
    return gaps ? kExitWarnings : kExitOk;
}
