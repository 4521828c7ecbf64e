/*
 * Settles the real target path and its mode first, then fills a temporary file and renames it into
 * place. Failures after that file exists meet in one cleanup branch that unlinks it.
 */
#include "util/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "util/UniqueFd.h"

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // Gives "." for "name", "/" for "/name" and "a" for "a/name".
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool WriteFileAtomically(const std::string& linkOrPath, const std::string& data, unsigned newMode) {
    if (linkOrPath.empty() || linkOrPath.back() == '/')
        return false;
    // A settings file kept elsewhere behind a link stays there: the rename
    // replaces the file the link names, not the link.
    std::string path = linkOrPath;
    struct stat link {};
    if (::lstat(linkOrPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* target = ::realpath(linkOrPath.c_str(), nullptr);
        if (target == nullptr)
            return false;
        path = target;
        std::free(target);
    }
    mode_t mode = static_cast<mode_t>(newMode & 07777);
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return false;
        mode = existing.st_mode & 07777;
    }
    // The temporary file is a sibling of the target because rename can't cross file systems.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    CUniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.IsValid())
        return false;
    const std::string temp(name.data());
    // mkostemp creates the file with mode 0600, so the wanted bits are set explicitly. The data
    // must be on disk before the rename makes it visible under the target name.
    bool ok = WriteAll(fd.Get(), data.data(), data.size()) && ::fchmod(fd.Get(), mode) == 0 &&
              ::fsync(fd.Get()) == 0;
    // Close comes first in the expression so that it also runs after an earlier failure.
    ok = fd.Close() && ok;
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself must reach the disk too.
    const CUniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new content is already in place, so a folder that can't be opened or synced doesn't turn
    // success into failure.
    if (folder.IsValid())
        ::fsync(folder.Get());
    return true;
}
