/*
 * Downloads the named files of a box into a folder. Run checks the folder, lists the box once and
 * hands that listing to Fetch for each name, so a name is fetched only if the printer listed it.
 * One name's failure does not stop the others, but a cancel ends the loop. The paths of the files
 * kept go to stdout.
 */
#include "cli/commands/GetCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "cli/CliApp.h"
#include "cli/CliOutput.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/ReplacingFile.h"

namespace {

// The entry the listing gives for name (the last, should it list it twice).
const BoxFileEntry* FindListed(const std::vector<BoxFileEntry>& entries, const std::string& name) {
    const BoxFileEntry* found = nullptr;
    for (const BoxFileEntry& entry : entries) {
        if (name == entry.name) {
            found = &entry;
        }
    }
    return found;
}

} // namespace

void CGetCommand::Register(CLI::App& app) {
    m_command = app.add_subcommand("get", "download files of a box");
    m_command->add_option("ADDRESS", m_options.address, "host or host:port")->required();
    m_command->add_option("BOX", m_options.box, "box name")->required();
    m_command->add_option("NAME", m_options.names, "file names")->required();
    m_command->add_option("-o,--output", m_options.folder,
                          "target folder (default: the current folder)");
}

int CGetCommand::Run(CCliApp& context) {
    const std::string folder = m_options.folder.empty() ? std::string(".") : m_options.folder;
    // Checked before the printer is contacted, so a mistyped folder costs no connection.
    if (!std::filesystem::is_directory(folder)) {
        Complain("not a folder: " + folder);
        return kExitUsage;
    }
    std::vector<BoxFileEntry> entries;
    if (const int listed = context.ListBox(m_options.address, m_options.box, entries);
        listed != kExitOk) {
        return listed;
    }
    CFtpSession& session = context.Session();
    // A failure outweighs warnings; the other names are still fetched.
    int result = kExitOk;
    for (const std::string& name : m_options.names) {
        const int fetched = Fetch(context, entries, name, folder);
        if (fetched == kExitCancelled) {
            session.Logout();
            return kExitCancelled;
        }
        // The worst result wins whatever the order: warnings then failure gives failure, and
        // failure then warnings stays failure, because warnings only replace kExitOk.
        if (fetched == kExitFailure || (fetched == kExitWarnings && result == kExitOk)) {
            result = fetched;
        }
    }
    session.Logout();
    return result;
}

int CGetCommand::Fetch(CCliApp& context, const std::vector<BoxFileEntry>& entries,
                       const std::string& name, const std::string& folder) const {
    const BoxFileEntry* found = FindListed(entries, name);
    // The name becomes the last part of a local path below, so one that is not a plain file name
    // is refused even if the printer lists it.
    if (found == nullptr || !IsPlainFileName(name)) {
        Complain("no such file in box " + m_options.box + ": " + name);
        return kExitFailure;
    }
    const std::string path = (std::filesystem::path(folder) / name).string();
    // What an earlier get of this name left when it was killed.
    CReplacingFile::RemoveStale(path);
    int cancelled = 0;
    CFtpSession::SizeOutcome outcome;
    // An existing file of that name is replaced only by a complete copy
    // whose size is the listed one.
    if (context.Session().DownloadToFile(*found, path, cancelled, true, &outcome) != 1) {
        ShowMessage();
        return kExitFailure;
    }
    // A cancel is reported through the flag while the call itself returns 1, so the flag has to be
    // looked at before the copy counts as done.
    if (cancelled == 1) {
        return kExitCancelled;
    }
    int result = kExitOk;
    // A differing size is a warning, not a failure. The message depends on whether the received
    // bytes were kept or an existing file was left in place.
    if (outcome.sizeDiffers) {
        const std::string sizes = name + ": received " + std::to_string(outcome.received) +
                                  " bytes, the printer listed " + std::to_string(found->size);
        Complain(outcome.kept ? sizes + "; the received bytes are kept in " + path
                              : sizes + "; the existing " + path +
                                    " was left as it was and the received bytes dropped");
        result = kExitWarnings;
    }
    // Printed only when the path holds the received bytes, which includes a kept copy of differing
    // size.
    if (outcome.kept && !context.Options().quiet) {
        std::printf("%s\n", path.c_str());
    }
    return result;
}
