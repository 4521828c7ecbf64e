#include "backup/SetInspector.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/BackupFormat.h"
#include "backup/RestoreSet.h"
#include "util/FileSystem.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/UniqueFd.h"

void CSetInspector::Check(Item& item) {
    CRestoreSet reader;
    BackupFileEntry entry;
    if (reader.ReadHeader(item.path, &entry) != 1) {
        item.problem = "not a data file (header rejected)";
        return;
    }
    item.name = entry.name;
    item.time = entry.time;
    item.size = entry.size;
    struct stat st {};
    if (::stat(item.path.c_str(), &st) != 0) {
        item.problem = std::strerror(errno);
        return;
    }
    const int64_t content = static_cast<int64_t>(st.st_size) - static_cast<int64_t>(kHeaderSize);
    if (entry.size < 0 || content != entry.size) {
        item.problem = "content holds " + std::to_string(content) + " bytes, header says " +
                       std::to_string(entry.size);
        return;
    }
    if (!IsPlainFileName(item.name)) {
        item.problem = "file name in the header is not a plain name";
        return;
    }
    item.sound = true;
}

bool CSetInspector::Scan(const std::string& setFolder, std::vector<Item>& items,
                         std::string& error) {
    items.clear();
    std::vector<std::string> folders;
    if (ListSubfolders(setFolder, nullptr, folders) < 0) {
        error = "not a folder: " + setFolder;
        return false;
    }
    for (const std::string& folder : folders) {
        std::string box;
        int code = 0;
        if (!HexDecodeName(folder, box) || !CheckBoxName(box.c_str(), code)) {
            continue;
        }
        std::vector<std::string> files;
        ListFiles(JoinPath(setFolder, folder), nullptr, files);
        for (const std::string& path : files) {
            Item item;
            item.box = box;
            item.path = path;
            Check(item);
            items.push_back(item);
        }
    }
    return true;
}

bool CSetInspector::Verify(const std::string& setFolder, std::string& error) {
    std::vector<Item> items;
    if (!Scan(setFolder, items, error)) {
        return false;
    }
    bool allSound = true;
    for (const Item& item : items) {
        if (item.sound) {
            std::fprintf(m_report, "ok\t%s\t%s\t%lld\n", item.box.c_str(), item.name.c_str(),
                         static_cast<long long>(item.size));
        } else {
            std::fprintf(m_report, "BAD\t%s\t%s\t%s\n", item.box.c_str(), item.path.c_str(),
                         item.problem.c_str());
            allSound = false;
        }
    }
    std::fprintf(m_report, "%zu data files, %s\n", items.size(),
                 allSound ? "all sound" : "some unsound");
    if (!allSound) {
        error = "the set holds unsound data files";
    }
    return allSound;
}

bool CSetInspector::WriteItem(const Item& item, const std::string& target, std::string& problem) {
    CUniqueFd in(::open(item.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0 || ::lseek(in.Get(), static_cast<off_t>(kHeaderSize), SEEK_SET) < 0) {
        problem = std::strerror(errno);
        return false;
    }
    // A name met twice in one box is never written over.
    CUniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.Get() < 0) {
        problem = target + ": " + std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            problem = std::strerror(errno);
            ::unlink(target.c_str());
            return false;
        }
        if (n == 0) {
            break;
        }
        ScrambleBytes(buffer, buffer, static_cast<std::size_t>(n), kScrambleDataKey);
        if (!WriteAll(out.Get(), buffer, static_cast<std::size_t>(n))) {
            problem = target + ": " + std::strerror(errno);
            ::unlink(target.c_str());
            return false;
        }
    }
    if (::fsync(out.Get()) != 0 || !out.Close()) {
        problem = target + ": " + std::strerror(errno);
        ::unlink(target.c_str());
        return false;
    }
    if (item.time > 0) {
        SetCreationTime(target, item.time);
    }
    return true;
}

bool CSetInspector::Unpack(const std::string& setFolder, const std::string& toFolder,
                           std::string& error) {
    std::vector<Item> items;
    if (!Scan(setFolder, items, error)) {
        return false;
    }
    bool allDone = true;
    for (const Item& item : items) {
        std::string problem = item.problem;
        bool done = false;
        if (item.sound) {
            const std::string boxFolder = JoinPath(toFolder, item.box);
            if (!CreateFolderPath(boxFolder)) {
                problem = "cannot create " + boxFolder;
            } else {
                done = WriteItem(item, JoinPath(boxFolder, item.name), problem);
            }
        }
        if (done) {
            std::fprintf(m_report, "%s/%s\n", item.box.c_str(), item.name.c_str());
        } else {
            std::fprintf(stderr, "skipped %s: %s\n", item.path.c_str(), problem.c_str());
            allDone = false;
        }
    }
    if (!allDone) {
        error = "some data files were not unpacked";
    }
    return allDone;
}
