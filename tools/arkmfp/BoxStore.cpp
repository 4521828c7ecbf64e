/*
 * Maps box and file names onto a two-level folder tree below one root, tells whether they exist
 * and lists what they hold. The existence checks test the names before touching the disk, while
 * the path builders only join strings, so their callers must have checked the names. FormatLine
 * turns an entry from ListItems into listing text.
 */
#include "BoxStore.h"

#include <algorithm>
#include <cstdio>

#include <dirent.h>
#include <sys/stat.h>

bool CBoxStore::IsValidName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    // The explicit length 5 keeps the NUL in the set; without it the literal would end there and
    // CR and LF would get through.
    return name.find_first_of(std::string("/\\\0\r\n", 5)) == std::string::npos;
}

std::string CBoxStore::BoxPath(const std::string& box) const {
    return m_root + "/" + box;
}

std::string CBoxStore::FilePath(const std::string& box, const std::string& name) const {
    return m_root + "/" + box + "/" + name;
}

bool CBoxStore::BoxExists(const std::string& box) const {
    struct stat st {};
    return IsValidName(box) && ::stat(BoxPath(box).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CBoxStore::FileExists(const std::string& box, const std::string& name) const {
    struct stat st {};
    return IsValidName(box) && IsValidName(name) && ::stat(FilePath(box, name).c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

bool CBoxStore::ListItems(const std::string& box, std::vector<Item>& items) const {
    items.clear();
    std::string folder = box.empty() ? m_root : BoxPath(box);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // The prefix hides the temporary files OnStor writes inside a box.
        if (name == "." || name == ".." || name.rfind(".arkmfp-", 0) == 0)
            continue;
        struct stat st {};
        std::string path = folder;
        path += '/';
        path += name;
        if (::stat(path.c_str(), &st) != 0)
            continue;
        bool isDir = S_ISDIR(st.st_mode);
        // The root shows only folders and a box only regular files.
        if (box.empty() ? !isDir : !S_ISREG(st.st_mode))
            continue;
        items.push_back({name, isDir, isDir ? 0 : static_cast<int64_t>(st.st_size), st.st_mtime});
    }
    ::closedir(dir);
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.name < b.name; });
    return true;
}

std::string CBoxStore::FormatLine(const Item& item, int64_t sizeDelta) {
    std::tm tm{};
    ::localtime_r(&item.modified, &tm);
    // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d-%02d  %02d:%02d%s", tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_year % 100, hour12, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");
    char line[600];
    if (item.isBox)
        std::snprintf(line, sizeof line, "%s       <DIR>          %s", stamp, item.name.c_str());
    else
        std::snprintf(line, sizeof line, "%s %20lld %s", stamp,
                      static_cast<long long>(item.size) + sizeDelta, item.name.c_str());
    return line;
}
