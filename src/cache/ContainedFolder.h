#pragma once

#include <string>
#include <vector>

// An open folder reached from a root folder through named sub-folders
// without following any symbolic link (the root itself included), so that
// whatever is done through it stays inside the root. Owns its descriptor.
class CContainedFolder {
public:
    CContainedFolder() = default;
    ~CContainedFolder();
    CContainedFolder(const CContainedFolder&) = delete;
    CContainedFolder& operator=(const CContainedFolder&) = delete;

    // Opens root/parts[0]/parts[1]/...; with create, missing folders are
    // made (the root with all its parents, with rootMode when it is new).
    // False when a step is missing, is not a real folder, or cannot be made.
    bool Open(const std::string& root, const std::vector<std::string>& parts, bool create,
              unsigned rootMode = 0777);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// The names of the open folder's entries other than "." and "..", read at
// once so that the caller may delete while walking them.
std::vector<std::string> ListEntryNames(int dirFd);

// Deletes the files (and links, never their targets) of the folder at dirFd
// and of its sub-folders that are days old or older (every file for days
// 0), then removes the sub-folders that became empty. A sub-folder whose
// path (folderPath / ...) is keep or lies under keep is left alone. The
// folder itself stays. Failures are not reported.
void PruneFolder(int dirFd, const std::string& folderPath, int days, long long now,
                 const std::string& keep);
// Sum of the folder's regular files in KiB, then MiB, plus its sub-folders'
// MiB computed the same way. Links are not followed.
long long FolderSizeMB(int dirFd);
// True when path is keep or lies inside it (on a component boundary).
bool IsSameOrUnder(const std::string& path, const std::string& keep);
