/*
 * Turns the logon cleaning setting into the presence or absence of one desktop file. Update picks
 * Write or Remove, and these two and Exists take the location from EntryPath, so they agree on the
 * file. Write sends the program path through EntryText and QuoteExecArgument before it stores the
 * result.
 */
#include "config/AutostartEntry.h"

#include <unistd.h>

#include <cerrno>

#include "config/SettingsPaths.h"
#include "util/AtomicFile.h"
#include "util/FileSystem.h"
#include "util/Paths.h"

namespace {

// An Exec argument: quoted, with the reserved characters escaped, then the
// general string escape of desktop entries (a backslash is written twice)
// and field codes neutralised.
std::string QuoteExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The second pass also doubles the backslashes added by the first: a$b becomes a\$b and then
    // a\\$b, and one backslash in the path ends up as four.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '%')
            escaped += "%%";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

std::string CAutostartEntry::EntryPath() {
    return GetXdgConfigHome() + "autostart/arkleto-clean.desktop";
}

bool CAutostartEntry::Exists() {
    return IsFile(EntryPath());
}

std::string CAutostartEntry::EntryText(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Arkleto Clean\n"
           "Comment=Cleans up the local cache and temporary folders of Arkleto at logon\n"
           "Exec=" +
           QuoteExecArgument(program) +
           " /clean\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool CAutostartEntry::Write(const std::string& program) {
    // A line break would end the Exec line and turn the rest of the path into lines of its own.
    if (program.empty() || program.find_first_of("\r\n") != std::string::npos)
        return false;
    const std::string path = EntryPath();
    std::string folder;
    // The temporary file is made in the same folder as the entry, so the folder must exist before
    // the write.
    if (!GetFolderPart(path, folder) || !CreateFolderPath(folder))
        return false;
    return WriteFileAtomically(path, EntryText(program), 0644);
}

bool CAutostartEntry::Remove() {
    const std::string path = EntryPath();
    // ENOENT counts as success, so Remove can be repeated.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool CAutostartEntry::Update(bool autoDelete, const std::string& program) {
    return autoDelete ? Write(program) : Remove();
}
