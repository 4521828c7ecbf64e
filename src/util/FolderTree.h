#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Walking and deleting folder trees without ever following a symbolic link:
// links are removed as links and their targets are never touched, so a
// delete stays inside the folder it was given.

// The names of the open folder's entries other than "." and "..", read at
// once so that the caller may delete while walking them.
std::vector<std::string> ListEntryNames(int dirFd);

// Which files PruneFolderAt deletes, and how it meets a failure.
struct PruneRule {
    // Files this many whole days old or older; 0 deletes every file. A
    // file's age runs from its status change (st_ctime): the moment it was
    // written or stamped here, whatever modification time it was given.
    int days = 0;
    // The clock reading ages are measured against (seconds since 1970).
    int64_t now = 0;
    // A folder (by its path built from folderPath) that is left alone with
    // everything under it; "" for none.
    std::string keep;
    // true: the first entry that cannot be deleted ends the walk with false.
    // false: what cannot be deleted stays and the walk goes on.
    bool stopAtFailure = false;
};

// Deletes the files and links of the open folder dirFd and of its
// sub-folders that the rule names, removing each sub-folder that became
// empty (one that still holds something stays). The folder itself stays.
// folderPath is the folder's path, used only to match rule.keep. True when
// nothing failed.
[[nodiscard]] bool PruneFolderAt(int dirFd, const std::string& folderPath, const PruneRule& rule);

// Removes the folder with everything in it, stopping at the first failure.
// A path that is not a real folder (missing, or a link) counts as deleted
// and is left alone.
bool DeleteFolderTree(const std::string& folder);

// True when path is keep or lies inside it (on a component boundary); false
// for an empty keep.
[[nodiscard]] bool IsSameOrUnder(const std::string& path, const std::string& keep);
