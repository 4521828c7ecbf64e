/*
 * Walks folder trees through open descriptors and deletes what a PruneRule selects. PruneFolderAt
 * takes a snapshot of the names, then recurses into each sub-folder before trying to remove it, so
 * contents go before their folder. Entries are addressed relative to the parent's descriptor, and
 * path strings serve only to match the kept folder. DeleteFolderTree runs the same walk with a
 * rule that spares nothing and then removes the top folder.
 */
#include "util/FolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "util/Paths.h"
#include "util/UniqueFd.h"

namespace {

// O_NOFOLLOW together with O_DIRECTORY makes the open fail if a folder was replaced by a link
// after it was examined.
constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int64_t kSecondsPerDay = 86400;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsOldEnough(const struct stat& st, const PruneRule& rule) {
    if (rule.days <= 0)
        return true;
    // The division drops part days: with days = 2, an age of 172799 seconds counts as 1 and the
    // file stays, while 172800 counts as 2 and it goes. A status change later than now never
    // reaches the limit.
    const int64_t age = (rule.now - static_cast<int64_t>(st.st_ctime)) / kSecondsPerDay;
    return age >= rule.days;
}

} // namespace

std::vector<std::string> ListEntryNames(int dirFd) {
    std::vector<std::string> names;
    // A descriptor of its own: readdir moves the position it reads from.
    CUniqueFd listFd(::openat(dirFd, ".", kOpenFolderFlags));
    if (!listFd.IsValid())
        return names;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listFd.Get()));
    if (!dir)
        return names;
    listFd.Release(); // the DIR owns it now
    while (const dirent* item = ::readdir(dir.get())) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.emplace_back(item->d_name);
    }
    return names;
}

bool PruneFolderAt(int dirFd, const std::string& folderPath, const PruneRule& rule) {
    bool ok = true;
    for (const std::string& name : ListEntryNames(dirFd)) {
        struct stat st {};
        // Without following links, a link to a folder does not pass S_ISDIR and is unlinked like a
        // file.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone meanwhile is as good as deleted; otherwise its age is unknown.
            if (errno == ENOENT)
                continue;
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            const std::string childPath = JoinPath(folderPath, name);
            // Parents of the kept folder are still entered. With keep "/a/b/c", a walk of "/a"
            // prunes inside "b" and skips "c", whose presence then prevents the removal of "b".
            if (IsSameOrUnder(childPath, rule.keep))
                continue;
            const CUniqueFd child(::openat(dirFd, name.c_str(), kOpenFolderFlags));
            const bool emptied = child.IsValid() && PruneFolderAt(child.Get(), childPath, rule);
            // Succeeds only when the folder became empty.
            const bool removed = ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
            if (!child.IsValid() || (rule.stopAtFailure && !(emptied && removed)))
                ok = false;
        } else if (IsOldEnough(st, rule)) {
            // The unlink stands before "&& ok" so that it is still attempted after an earlier
            // failure.
            ok = ::unlinkat(dirFd, name.c_str(), 0) == 0 && ok;
        }
        if (!ok && rule.stopAtFailure)
            return false;
    }
    return ok;
}

bool DeleteFolderTree(const std::string& folder) {
    if (folder.empty())
        return true;
    // A trailing slash would make lstat follow a link and report its target as a real folder.
    const std::string bare = folder.size() > 1 ? SetTrailingSlash(folder, false) : folder;
    struct stat st {};
    if (::lstat(bare.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return true;
    {
        const CUniqueFd dirFd(::open(bare.c_str(), kOpenFolderFlags));
        PruneRule everything;
        everything.stopAtFailure = true;
        if (!dirFd.IsValid() || !PruneFolderAt(dirFd.Get(), bare, everything))
            return false;
    }
    return ::rmdir(bare.c_str()) == 0;
}

bool IsSameOrUnder(const std::string& path, const std::string& keep) {
    if (keep.empty())
        return false;
    // The slashes on both sides keep "/a/bc" from matching keep "/a/b", while "/a/b" itself still
    // matches.
    const std::string a = SetTrailingSlash(path, true);
    const std::string b = SetTrailingSlash(keep, true);
    return a.compare(0, b.size(), b) == 0;
}
