#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BoxFileEntry;

// Where local copies of printer files live, when a copy is current, and
// when copies go. Two trees, every variable element hex-encoded:
//   cache:     <folder>/ARKLETO/<user>/<device>/<box>/<file>
//   temporary: <system temp>/arkleto-<uid>/ARKLETMP/<device>/<box>/<name>
// The temporary root lies in the account's private folder (0700, owned by
// the account) so that every account on a machine has its own.
// A value object without open handles; copies take their values with
// CopyFrom. Deleting never leaves the two roots: no symbolic link below a
// root (nor the root itself) is followed, links are removed as links.
// Operations return 1 for success and 0 for failure unless stated.
class CLocalCache {
public:
    CLocalCache();
    virtual ~CLocalCache();
    CLocalCache(const CLocalCache&) = default;
    CLocalCache& operator=(const CLocalCache&) = default;

    // Cache modes.
    static constexpr int kModeNone = 0;
    static constexpr int kModeSession = 1;
    static constexpr int kModeLasting = 2;
    static constexpr int kDefaultMaxSizeMB = 300;

    int Reset();
    int CopyFrom(const CLocalCache& other);
    // Reads Temp.Dir, Temp.Cache.Mode and Temp.Max.Avail.Size of the section
    // with the load rules; 0 for an empty file name.
    int Load(const std::string& settingsFile, const char* section);
    int Save(const std::string& settingsFile, const char* section) const;

    int GetFolder(std::string& out) const;
    // Empty path: the default folder. Else an existing folder on a fixed
    // disk whose size can be read; the max size is clamped into its range.
    int SetFolder(const std::string& path);
    int GetMode() const { return m_mode; }
    int SetMode(int mode);
    int GetMaxSize() const { return m_maxSizeMB; }
    int SetMaxSize(int megabytes);
    // low 100; high the disk size in MiB clamped to 100..800, rounded down
    // to a multiple of 100. Always 1.
    static int GetMaxSizeRange(const std::string& folder, int& low, int& high);
    // Null names are stored as "".
    int SetCurrent(const char* deviceName, const char* boxName);
    const std::string& GetDeviceName() const { return m_deviceName; }
    const std::string& GetBoxName() const { return m_boxName; }

    // 1 when the current printer and box names and the file name (when not
    // empty) can each be written as a folder or file name of the trees; 0
    // when one cannot (a byte below 0x10 would give it the hexadecimal form
    // of another name), and no path for it is ever built. Records nothing:
    // copies of the cache work on the worker thread too. Callers on the
    // user-interface thread say so with (kUnusableNameCode,
    // kUnusableNameMessage, exclamation).
    int CanName(const std::string& fileName) const;
    static constexpr uint32_t kUnusableNameCode = 510;
    static constexpr uint32_t kUnusableNameMessage = 2310;

    int GetCacheRoot(std::string& out) const;
    // The temporary root's path (nothing is created).
    int GetTempRoot(std::string& out) const;
    int GetDeviceFolder(std::string& out, const std::string& deviceName) const;
    int GetBoxFolder(std::string& out, const std::string& deviceName,
                     const std::string& boxName) const;
    // The copy's path in the current box folder; with create the box folder
    // is made when missing.
    int GetCachedPath(std::string& out, const std::string& fileName, int create) const;
    // 1 when the copy exists as a file, the name has at most 30 characters
    // and size and time stamp (modification time) match the entry. With
    // deleteStale an existing copy that is not current is deleted.
    int IsCached(const BoxFileEntry& entry, int deleteStale) const;
    int IsCached(const std::string& fileName, int64_t size, int64_t time, int deleteStale) const;
    // Moves an existing copy to the new name keeping its times and mode; 1
    // when there is no old copy.
    int RenameCached(const std::string& oldName, const std::string& newName) const;
    // 1 when deleted or when there is none.
    int DeleteCached(const std::string& fileName) const;
    // Deletes every file (not folder) of the current box folder.
    int ClearBox() const;
    // Deletes each file of the current box folder whose name does not
    // decode, or is not one of the names (exact); every file for an empty
    // list. The names are the file names of the box's file list.
    int PurgeBox(const std::vector<std::string>& keepNames) const;
    // Needs a current device and box: deletes every file under the cache
    // root outside the current box folder and removes emptied folders.
    int ClearOtherBoxes() const;
    // Removes each box folder of the current device whose decoded name is
    // not in the list (exact). Always 1.
    int PurgeBoxes(const std::vector<std::string>& boxNames) const;
    // Removes each device folder of the current user whose decoded name is
    // not in the list (exact): printers taken out of the address book.
    // Always 1.
    int PurgeDevices(const std::vector<std::string>& deviceNames) const;
    // Deletes every file under the cache root and removes emptied folders;
    // with removeRoot also the root.
    int ClearAll(int removeRoot) const;
    // Files under the cache root 5 days old or older. The age of a copy
    // runs from when it was written here (its status-change time), not from
    // its modification time, which holds the printer's time stamp.
    int DeleteOldCache() const;
    // Files under the temporary root 2 days old or older; nothing when the
    // root or its private folder is not a real folder of this account.
    int DeleteOldTemp() const;
    // Deletes the oldest files (5 days and older, then 4, ... 0) until the
    // cache is below the max size.
    int Trim() const;
    // MiB used under the folder (0 when it is not a folder).
    [[nodiscard]] static int GetCacheSizeMB(const std::string& folder);
    // 0 in mode 0 or without a cache root; else max size minus the cache
    // size, at least 0.
    int GetFreeMB() const;
    int GetTempBoxFolder(std::string& out, int create) const;
    // Makes the temporary box folder; with a name: that folder / name
    // (a name that is not a plain file name fails); without one a new
    // empty file "_%c%06d%s" of the type.
    int GetTempPath(std::string& out, const char* name, int type) const;
    // folder / "ARKLETO" exists or is created.
    [[nodiscard]] static int EnsureCacheRoot(const std::string& folder);

    // Start-up (and "/clean"): DeleteOldCache, DeleteOldTemp, Trim.
    int CleanAtStartup() const;
    // Exit: Trim in mode 2, otherwise ClearAll(0).
    int CleanAtExit() const;

    // Deletes files under folder that are days old or older at the clock
    // reading now (every file for days 0) and removes emptied sub-folders;
    // nothing when folder is not a real folder or is keep or lies under
    // keep. The folder itself stays and no symbolic link is followed.
    static void DeleteFilesOlderThan(const std::string& folder, int days, const std::string& keep,
                                     int64_t now);

    // The clock the age clean-ups read; time(nullptr) unless replaced
    // (tests). Kept by Reset and CopyFrom, which move settings only.
    void SetClock(std::function<int64_t()> clock);

    // The default folder: $XDG_CACHE_HOME, else ~/.cache, with a trailing '/'.
    static std::string DefaultFolder();

private:
    // Removes the folders under parentFd whose decoded names are not kept.
    static void RemoveUnlistedFolders(int parentFd, const std::string& parentPath,
                                      const std::vector<std::string>& keepNames);
    bool UserElement(std::string& out) const;
    bool BoxParts(std::vector<std::string>& parts) const;
    bool TempBoxParts(std::vector<std::string>& parts) const;
    // Makes (create) or checks the temporary root and the private folder
    // that holds it: real folders of this account, 0700.
    bool IsOwnTempRoot(const std::string& root, bool create) const;
    int64_t Now() const;

    std::string m_folder;
    int m_mode = kModeLasting;
    int m_maxSizeMB = kDefaultMaxSizeMB;
    std::string m_deviceName;
    std::string m_boxName;
    std::function<int64_t()> m_clock;
};
