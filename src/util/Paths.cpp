/*
 * Composes, splits and normalises '/' paths and finds the program, temporary, home and mount root
 * folders. Most functions work on the text alone; MakeAbsolutePath also reads the working folder,
 * and MakeAbsoluteFolder builds on it and resolves links. GetRootFolder takes that result to the
 * mount table. The folder getters return a trailing '/', which lets callers append a name
 * directly. The only shared state is the program folder override, which is guarded by a mutex.
 */
#include "util/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <strings.h>
#include <vector>

#include "util/MountTable.h"
#include "util/Names.h"

namespace {

std::mutex g_programFolderMutex;
std::string g_programFolderOverride;

// An empty path stays empty instead of becoming "/", so callers can still recognise a failed
// lookup.
std::string WithTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// readlink writes no terminating NUL, so the string is built from the returned length. The last
// '/' is kept: "/opt/x/tool" gives "/opt/x/".
std::string ExecutableFolder() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    std::string exe(buffer.data(), static_cast<size_t>(length));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    return exe.substr(0, slash + 1);
}

size_t LastComponentStart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

} // namespace

void SetProgramFolderOverride(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_programFolderMutex);
    g_programFolderOverride = folder.empty() ? std::string() : WithTrailingSlash(folder);
}

bool GetProgramFolder(std::string& out) {
    {
        // The override is copied under the lock, so a concurrent SetProgramFolderOverride cannot
        // change it halfway; the slower lookups below run unlocked.
        std::lock_guard<std::mutex> lock(g_programFolderMutex);
        if (!g_programFolderOverride.empty()) {
            out = g_programFolderOverride;
            return true;
        }
    }
    const char* env = std::getenv("ARKLETO_PROGRAM_DIR");
    // An entry that is set but empty counts as unset.
    std::string folder = env && *env ? WithTrailingSlash(env) : ExecutableFolder();
    if (folder.empty())
        return false;
    out = folder;
    return true;
}

std::string GetProgramFolder() {
    std::string folder;
    (void)GetProgramFolder(folder); // empty when it fails
    return folder;
}

bool GetViewerPath(std::string& out) {
    std::string folder;
    if (!GetProgramFolder(folder))
        return false;
    out = JoinPath(folder, "viewlet");
    return !out.empty();
}

// An empty folder gives "" rather than a path under the root. Only one '/' is dropped from b, so
// "/a" and "//b" give "/a//b".
std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return {};
    std::string result = WithTrailingSlash(a);
    result += b.front() == '/' ? b.substr(1) : b;
    return result;
}

// Unlike WithTrailingSlash, an empty path becomes "/" when on is true. With on false, "/" becomes
// empty.
std::string SetTrailingSlash(const std::string& path, bool on) {
    if (on)
        return path.empty() || path.back() != '/' ? path + '/' : path;
    if (!path.empty() && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

bool GetFolderPart(const std::string& path, std::string& out) {
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos)
        return false;
    out = path.substr(0, slash + 1);
    return true;
}

std::string GetFileName(const std::string& path) {
    return path.substr(LastComponentStart(path));
}

// Cuts at the last dot: "a.tar.gz" gives "a.tar", and ".profile" gives an empty stem.
std::string GetFileStem(const std::string& path) {
    const std::string name = GetFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool GetExtension(const std::string& path, bool withDot, std::string& out) {
    if (path.empty())
        return false;
    // Searching only the last component keeps a dot in a folder name out: "/a.b/c" has no
    // extension.
    const std::string name = GetFileName(path);
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    if (withDot) {
        if (!extension.empty() && extension.front() != '.')
            extension.insert(extension.begin(), '.');
    } else if (!extension.empty() && extension.front() == '.') {
        extension.erase(extension.begin());
    }
    out = extension;
    return true;
}

// Splits the path at each '/' and rebuilds it from a stack of components. In the working folder
// "/home/u", "../b/./c/" leaves home, b and c on the stack and gives "/home/b/c/".
bool MakeAbsolutePath(const std::string& path, std::string& out) {
    std::string full = path;
    if (full.empty() || full.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return false;
        full = path.empty() ? std::string(cwd) : std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t pos = 0;
    // pos may equal the size after a trailing '/'; that yields one empty part, which is dropped,
    // and the next step ends the loop.
    while (pos <= full.size()) {
        size_t next = full.find('/', pos);
        if (next == std::string::npos)
            next = full.size();
        const std::string part = full.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    // The root is handled first so that it does not get a second '/'.
    if (result.empty())
        result = "/";
    else if (full.back() == '/')
        result += '/';
    // PATH_MAX includes the terminating NUL, so the longest result is one character shorter.
    if (result.size() >= PATH_MAX)
        return false;
    out = result;
    return true;
}

// ".." is removed as text before links are resolved, so "link/.." means the folder that holds the
// link, not the parent of its target.
bool MakeAbsoluteFolder(const std::string& path, std::string& out) {
    std::string absolute;
    if (!MakeAbsolutePath(path, absolute))
        return false;
    // The root keeps its only '/', which would otherwise leave an empty path.
    if (absolute.size() > 1)
        absolute = SetTrailingSlash(absolute, false);
    // With a null buffer realpath allocates the result, which must be freed here. When it fails,
    // as for a folder that does not exist yet, the unresolved form is kept.
    if (char* real = realpath(absolute.c_str(), nullptr)) {
        absolute = real;
        std::free(real);
    }
    out = absolute;
    return true;
}

// Links are resolved before the lookup, so a link into another file system yields the mount of its
// target.
bool GetRootFolder(const std::string& path, std::string& out) {
    std::string absolute;
    if (path.empty() || path.front() != '/' || !MakeAbsoluteFolder(path, absolute))
        return false;
    std::vector<MountEntry> mounts;
    if (!ReadMountTable(mounts))
        return false;
    const MountEntry* mount = FindMountFor(mounts, absolute);
    if (!mount)
        return false;
    out = WithTrailingSlash(mount->mountPoint);
    return true;
}

int GetFileTypeCode(const std::string& path) {
    // The index is the returned code, so the order of the entries must not change.
    static constexpr const char* kExtensions[] = {".jpg", ".tif", ".pdf"};
    const std::string trimmed = TrimWhiteSpace(path, kWideWhiteSpace);
    const size_t dot = trimmed.rfind('.');
    if (dot == std::string::npos)
        return -1;
    const std::string extension = trimmed.substr(dot);
    for (int code = 0; code < 3; ++code) {
        if (strcasecmp(extension.c_str(), kExtensions[code]) == 0)
            return code;
    }
    return -1;
}

// A relative TMPDIR is passed over as well, so the result always starts with '/'.
std::string GetSystemTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return WithTrailingSlash(tmp && *tmp == '/' ? tmp : "/tmp");
}

// A HOME that is not absolute falls through to the password database, whose entry must pass the
// same test. Its strings live in buffer, so the path is copied before returning.
std::string GetHomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return WithTrailingSlash(home);
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir == '/')
        return WithTrailingSlash(found->pw_dir);
    return "/";
}
