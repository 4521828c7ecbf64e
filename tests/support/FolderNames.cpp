/*
 * Reads a folder with readdir, whose order is unspecified, and sorts the names so that tests can
 * compare whole lists.
 */
#include "FolderNames.h"

#include <dirent.h>

#include <algorithm>

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    // A failed opendir leaves the list empty.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}
