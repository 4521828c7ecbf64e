#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "backup/BackupFileEntry.h"
#include "backup/JobLogOwner.h"
#include "backup/SetManifest.h"
#include "util/BackgroundStage.h"
#include "util/Sha256Digest.h"
#include "util/UniqueFd.h"

class CIniFile;
struct PrinterEntry;

// The steps of writing a set at which a test may make the disk fail.
enum class SetWriteStep { kHeader, kContent, kManifest, kSync, kDescriptor };

// Writer of one backup set folder: the dated set folder with its
// Backup.inf, one Local-Box folder per device box, one scrambled data file
// per device file, the manifest and the completion record (BackupFormat.h),
// and the backup log. Used by one thread at a time.
//
// Every operation returns 1 on success and 0 on failure (other results as
// stated) and records its failure in the last error. The log (OpenLog,
// WriteLogHeader, WriteLogLine, ...) is CJobLogOwner's, with the failures
// (1108, 2357, 0x10) for an open and (1109, 2358, 0x10) for a write.
class CBackupSet : public CJobLogOwner {
public:
    CBackupSet();
    ~CBackupSet() override;
    CBackupSet(const CBackupSet&) = delete;
    CBackupSet& operator=(const CBackupSet&) = delete;

    // --- set folder ---
    // Creates baseFolder/<printer>_<%Y%m%d_%H%M>_NN (NN 01..99) and its
    // Backup.inf, held open as the descriptor lock. 1 created, 0 failed,
    // -1 the user declined to create a missing base folder.
    [[nodiscard]] int Create(const std::string& baseFolder, const PrinterEntry* printer);
    // Lets Create make the set on a network file system (NFS, CIFS, SMB3,
    // sshfs, fuse.*), which it refuses by default (1118). One that cannot
    // be reached, a CD-ROM and a RAM disk stay refused.
    void AllowNetworkFolder(bool allow) { m_allowNetworkFolder = allow; }
    int GetBaseFolder(std::string& out) const;
    int GetSetFolder(std::string& out) const;
    // Allocation unit of the disk holding the set folder in bytes; -1 when
    // unknown.
    int ClusterSize() const;
    // Free MiB on the disk of the set folder (200 MiB kept back on the disk
    // that holds "/"); -1 with (1110, 2006, 0x10) when it cannot be read.
    [[nodiscard]] int FreeMegabytes();
    // Creates the Local-Box folder (hex-encoded box name); an existing one
    // counts. Empty box or no set folder: 0 without an error. Failure:
    // (1101, 2355, 0x10).
    [[nodiscard]] int CreateLocalBox(const std::string& box);

    // --- data files ---
    // Creates the next "%08X.dat" (numbered across the whole set) in the
    // box's Local-Box and writes the 128-byte header. Fails without an error
    // when a data file is open or the entry or its name is missing. The
    // first data file of a set also creates its manifest (failure:
    // (1105, "<2355> [ cause ]", 0x10)). A header that cannot be written on a
    // full disk records (1106, 2356, 0x10).
    [[nodiscard]] int OpenDataFile(const std::string& box, const BackupFileEntry* entry);
    // Appends the bytes scrambled with the data key (and adds them, as
    // received, to the file's SHA-256). They are gathered in memory and
    // hashed, scrambled and written out in large blocks on two threads of the
    // set's own while the next block gathers, so a write error shows at the
    // WriteData that hands over the block after it, or at CloseDataFile;
    // from then on the file takes no more bytes. 0 when no file is open, n
    // is 0, the buffer cannot be had or a write failed; write error (disk
    // full included): (1107, "<2355> [ cause ]", 0x10).
    [[nodiscard]] int WriteData(const void* bytes, std::size_t n);
    // Writes out the gathered bytes, sets the header's size field to the
    // content bytes actually kept, closes the file, marks it read-only and
    // adds its line (listed and received size, SHA-256) to the manifest.
    // 1 when no file is open; 0 with (1107, "<2355> [ cause ]", 0x10) when
    // the write, the rewrite, the close or the manifest line failed. The
    // data reaches the disk with SyncAll.
    int CloseDataFile();
    int IsDataFileOpen() const { return m_dataFd.IsValid() ? 1 : 0; }
    // The SHA-256 of the content of the data file closed last.
    const std::string& LastContentSha256() const { return m_lastSha256; }
    // Adds a data file of an earlier set as a hard link under the next
    // "%08X.dat" of the box's Local-Box, with the earlier manifest line
    // (its data file name made the new one). The entry fromName of the open
    // folder fromDirFd must still be the file (device, inode) that was
    // checked; otherwise the link is removed again. 1 linked; 0 with
    // (1105, "<2355> [ cause ]", 0x10) and errno when no link can be made
    // (EXDEV: another file system), and the caller downloads the file; -1
    // when the set itself fails (no Local-Box, the manifest cannot be
    // written), as a download would.
    [[nodiscard]] int LinkDataFile(const std::string& box, int fromDirFd,
                                   const std::string& fromName, dev_t device, ino_t inode,
                                   const ManifestEntry& line);
    // Makes the completion record count linked and downloaded files and
    // bytes, naming the set linked from (empty: none was usable).
    void CountLinks(const std::string& linkedFrom);
    int64_t LinkedFiles() const { return m_linkedFiles; }
    int64_t LinkedBytes() const { return m_linkedBytes; }
    // Makes everything written to the set durable: one flush of the file
    // system that holds the set folder. An fsync of each of the set's own
    // files and folders was measured far slower on ext4 for sets of many
    // files (bench/backup_set). 1 when there is no set folder; failure:
    // (1107, "<2355> [ cause ]", 0x10).
    [[nodiscard]] int SyncAll();
    // Marks the set complete, after SyncAll: closes the manifest (flushed,
    // read-only) and rewrites Backup.inf atomically with the completion
    // keys (end date, data files, content bytes, the manifest's SHA-256),
    // durable before it returns. The last thing a backup writes; a set
    // takes no data file after it. 0 when a data file is open or there is no
    // set; a write failure: (1107, "<2355> [ cause ]", 0x10).
    [[nodiscard]] int WriteCompletionRecord();
    // Notes a listed file (or listing line) the set does not hold, in the
    // set's left-out list; the completion record then names the list.
    // Write failure: (1107, "<2355> [ cause ]", 0x10).
    [[nodiscard]] int RecordLeftOut(const LeftOutEntry& entry);
    // Left-out lines so far that are warnings (all but empty files).
    int64_t LeftOutWarnings() const { return m_leftOutWarnings; }
    // Data files closed into the set and their content bytes.
    int64_t DataFileCount() const { return m_setFiles; }
    int64_t DataBytes() const { return m_setBytes; }

    // Releases the descriptor lock, closes the data file and deletes the set
    // folder with everything in it (symbolic links are removed, never
    // followed). Failure: (1111, 2355, 0x10). The log is not touched.
    int DeleteAll();

    // The clock that names the set folder and dates Backup.inf; time(nullptr)
    // unless replaced (tests).
    void SetClock(std::function<std::time_t()> clock);
    // Test seam: before each write step the hook may return an errno to fail
    // that step with (0: the step runs).
    void SetWriteFault(std::function<int(SetWriteStep)> hook);

private:
    // True (errno set) when the write fault hook fails the step.
    bool Faulted(SetWriteStep step) const;
    void ReleaseDescriptorLock();
    void CloseDataFileQuietly();
    [[nodiscard]] int FlushDataBuffer();
    [[nodiscard]] int WriteBlock(std::vector<uint8_t>& block);
    [[nodiscard]] int WriteContent(const uint8_t* bytes, std::size_t n);
    [[nodiscard]] int HandOverDataBuffer();
    [[nodiscard]] int WaitForWriter();
    void MarkDataFailed(int err);
    void StartWriteBack(int64_t minimum);
    void OpenSyncHandle();
    // Backup.inf with the six keys, and with the completion keys when
    // completionDate is not empty. False with errno.
    [[nodiscard]] bool WriteDescriptor(const std::string& path, const std::string& completionDate,
                                       const std::string& manifestSha256,
                                       const std::string& leftOutSha256);
    bool WriteLinkCounts(CIniFile& ini) const;
    void TakeDescriptorLock();
    [[nodiscard]] bool OpenManifest();
    // The Local-Box folder of box in the set; empty with (1104) when missing.
    std::string LocalBoxPath(const std::string& box);
    // "%08X.dat" of the next file number, which runs on across the set.
    std::string NextDataFileName();
    [[nodiscard]] bool AppendManifest(const std::string& text);
    void CloseManifest();
    std::time_t Now() const;

    std::string m_baseFolder;
    std::string m_setFolder;
    std::string m_descriptorPath;
    CUniqueFd m_descriptorLock;
    CUniqueFd m_dataFd;
    // The set folder, held so that SyncAll sees every write-back error.
    CUniqueFd m_syncFd;
    std::string m_dataPath;
    int64_t m_dataBytes = 0;
    int64_t m_dataListedSize = 0;
    // What the manifest line of the open data file will say.
    std::string m_dataBox;
    std::string m_dataFileName;
    std::string m_dataName;
    CSha256Digest m_dataHash;
    // The manifest, open for appending from the first data file until the
    // completion record; its SHA-256 runs over every byte written.
    CUniqueFd m_manifestFd;
    std::string m_manifestPath;
    CSha256Digest m_manifestHash;
    // The left-out list, open from its first line until the completion record.
    CUniqueFd m_leftOutFd;
    CSha256Digest m_leftOutHash;
    int64_t m_leftOutWarnings = 0;
    int64_t m_setFiles = 0;
    int64_t m_setBytes = 0;
    // Printer and creation time, written again with the completion record.
    std::string m_printerName;
    std::string m_printerAddress;
    std::time_t m_createdAt = 0;
    // Content not yet hashed, scrambled and written; its capacity is kept
    // across files.
    std::vector<uint8_t> m_pending;
    // The block the stages hash and write meanwhile, its scrambled copy and
    // the errno of that write (with the digest, the stages' from their Start
    // until their Wait).
    std::vector<uint8_t> m_writing;
    std::vector<uint8_t> m_scrambled;
    int m_writeError = 0;
    // The errno that ended the open data file's writes (0: none).
    int m_dataFailed = 0;
    // Content bytes of the open data file written, and of those the ones
    // whose write-back has been started.
    int64_t m_dataWritten = 0;
    int64_t m_dataStarted = 0;
    int m_nextFileNumber = 1;
    std::string m_lastSha256;
    bool m_countLinks = false;
    std::string m_linkedFrom;
    int64_t m_linkedFiles = 0;
    bool m_allowNetworkFolder = false;
    int64_t m_linkedBytes = 0;
    std::function<std::time_t()> m_clock;
    std::function<int(SetWriteStep)> m_writeFault;
    // Last: they are stopped before anything their blocks touch goes.
    CBackgroundStage m_hasher;
    CBackgroundStage m_writer;
};
