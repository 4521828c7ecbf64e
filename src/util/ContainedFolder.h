#pragma once

#include <string>
#include <vector>

#include "util/UniqueFd.h"

// An open folder reached from a root folder through named sub-folders
// without following any symbolic link (the root itself included), so that
// whatever is done through it stays inside the root. Owns its descriptor.
class CContainedFolder {
public:
    CContainedFolder() = default;
    ~CContainedFolder() = default;
    CContainedFolder(const CContainedFolder&) = delete;
    CContainedFolder& operator=(const CContainedFolder&) = delete;

    // Opens root/parts[0]/parts[1]/...; with create, missing folders are
    // made (the root with all its parents, with rootMode when it is new).
    // False when a step is missing, is not a real folder, or cannot be made.
    [[nodiscard]] bool Open(const std::string& root, const std::vector<std::string>& parts,
                            bool create, unsigned rootMode = 0777);
    void Close() { m_fd.Close(); }
    bool IsOpen() const { return m_fd.IsValid(); }
    int Fd() const { return m_fd.Get(); }

private:
    CUniqueFd m_fd;
};

// Opens the sub-folder name of the open folder dirFd, never through a
// symbolic link (ELOOP or ENOTDIR for one); with create it is made first
// when missing. A name with '/', "." or ".." is refused (EINVAL).
CUniqueFd OpenChildFolderAt(int dirFd, const std::string& name, bool create);

// Sum of the folder's regular files in KiB, then MiB, plus its sub-folders'
// MiB computed the same way. Links are not followed.
long long FolderSizeMB(int dirFd);
