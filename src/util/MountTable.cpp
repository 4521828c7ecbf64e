/*
 * Reads the Linux mount table, finds the mount holding a path and tells whether a block device is
 * removable. The table's text is parsed line by line into entries, and malformed lines are
 * skipped. FindMountFor then searches these entries in file order, which matters where mounts are
 * stacked.
 */
#include "util/MountTable.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

bool IsOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes a blank, tab, newline or backslash of a mount point as
// a backslash and three octal digits.
std::string UnescapeMountField(const std::string& field) {
    std::string result;
    for (size_t i = 0; i < field.size(); ++i) {
        // "\040" becomes (0 << 6) | (4 << 3) | 0 = 32, a blank. A backslash without three octal
        // digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) &&
            IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
            result += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                        (field[i + 3] - '0'));
            i += 3;
        } else {
            result += field[i];
        }
    }
    return result;
}

bool ReadSmallFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

} // namespace

bool IsRemovableBlockDevice(unsigned major, unsigned minor) {
    // Major 0 marks mounts without a block device of their own, such as tmpfs or nfs.
    if (major == 0)
        return false;
    const std::string base =
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::string flag;
    // A partition's flag lives on its disk, one level up.
    if (!ReadSmallFile(base + "/removable", flag) && !ReadSmallFile(base + "/../removable", flag))
        return false;
    return !flag.empty() && flag[0] == '1';
}

bool ReadMountTable(std::vector<MountEntry>& out) {
    std::string text;
    if (!ReadSmallFile("/proc/self/mountinfo", text) || text.empty())
        return false;
    out = ParseMountInfo(text);
    return !out.empty();
}

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superopts
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string field;
        // Splitting at blanks is sound before unescaping, since blanks inside a field are still
        // escaped here.
        while (fields >> field)
            parts.push_back(field);
        const auto dash = std::find(parts.begin(), parts.end(), "-");
        // Six fixed fields come before the separator, so its index is at least 6; type and source
        // must follow it.
        if (parts.size() < 6 || dash == parts.end() || dash - parts.begin() < 6 ||
            parts.end() - dash < 3)
            continue;
        MountEntry entry;
        unsigned major = 0;
        unsigned minor = 0;
        if (std::sscanf(parts[2].c_str(), "%u:%u", &major, &minor) != 2)
            continue;
        entry.major = major;
        entry.minor = minor;
        entry.mountPoint = UnescapeMountField(parts[4]);
        if (entry.mountPoint.empty() || entry.mountPoint.front() != '/')
            continue;
        // The root keeps its slash; elsewhere FindMountFor expects the point without one.
        if (entry.mountPoint.size() > 1 && entry.mountPoint.back() == '/')
            entry.mountPoint.pop_back();
        entry.fsType = *(dash + 1);
        entry.source = UnescapeMountField(*(dash + 2));
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

// The longest matching mount point wins. The result points into mounts and is valid only while
// that vector lives unchanged.
const MountEntry* FindMountFor(const std::vector<MountEntry>& mounts, const std::string& path) {
    if (path.empty() || path.front() != '/')
        return nullptr;
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        const std::string& point = mount.mountPoint;
        // For the point "/data", "/data/x" matches, but "/database" does not, as its next
        // character is 'b'.
        const bool matches =
            point == "/" || path == point ||
            (path.size() > point.size() && path.compare(0, point.size(), point) == 0 &&
             path[point.size()] == '/');
        // Later lines of an equal mount point are mounted over earlier ones.
        if (matches && (!best || point.size() >= best->mountPoint.size()))
            best = &mount;
    }
    return best;
}
