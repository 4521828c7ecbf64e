#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backup/BackupFileEntry.h"
#include "backup/DataFileRule.h"
#include "backup/JobLogOwner.h"
#include "backup/RestorePlanEntry.h"
#include "util/BackgroundSha256.h"
#include "util/Sha256Digest.h"
#include "util/UniqueFd.h"

struct PrinterEntry;
class CFtpClient;

// One entry of a Local-Box and what the data file rule said of it.
struct LocalFileCheck {
    std::string name;
    DataFileVerdict verdict = DataFileVerdict::kUnreadable;
    std::string storedName; // the device name in its header, when readable
    // Its line in the set's manifest (owned by the set; nullptr when none).
    const ManifestEntry* listed = nullptr;
    // Refused as the data file an unfinished backup was writing.
    bool unfinished = false;
};

// Reader of a backup set folder for a restore, and writer of the restore
// log. Used by one thread at a time. Operations return 1 on success and 0
// on failure (other results as stated) and record failures in the last
// error. The log is CJobLogOwner's, with the failures (1206, 2405, 0x10) for
// an open and (1207, 2406, 0x10) for a write (which also sets
// LogWriteFailed).
class CRestoreSet : public CJobLogOwner {
public:
    CRestoreSet();
    ~CRestoreSet() override;
    CRestoreSet(const CRestoreSet&) = delete;
    CRestoreSet& operator=(const CRestoreSet&) = delete;

    // Opens a backup set folder for restore: refuses network (1218),
    // CD-ROM (1216) and RAM-disk (1217) folders, a missing folder (1201) and
    // a folder with nothing to restore (1203). Missing folder text or
    // printer: 0 without an error.
    [[nodiscard]] int Open(const std::string& folder, const PrinterEntry* printer);
    const std::string& GetRestoreFolder() const { return m_restoreFolder; }

    // Reads the set's records (Backup.inf, the manifest) by the data file
    // rule (DataFileRule.h): from then on every data file is also held to
    // its manifest line, its content by the SHA-256 of what ReadData hands
    // out. 0 with (1219, 2407, 0x10) and why when the rule refuses the set.
    int LoadSetRecords(std::string& why);
    // Manifest lines no data file answered since LoadSetRecords: their Local-Box
    // folder "/" data file names.
    std::vector<std::string> MissingDataFiles() const;
    // What LoadSetRecords read: the left-out list, whether the set is
    // incomplete or another program's.
    const CDataFileRule& Rule() const { return m_rule; }

    // Decoded names of the Local-Box folders that pass the box-name rule, in
    // name order. Result: the count; 0 with (1204, 2407) when none,
    // (1202, 2407) when the folder is gone. A Local-Box name held by a
    // symbolic link (or anything but a real folder) is never entered: it is
    // left out of names and, when refused is given, its folder name is
    // added there.
    [[nodiscard]] int ListLocalBoxes(std::vector<std::string>& names,
                                     std::vector<std::string>* refused = nullptr);
    // Names of the box's data files that the data file rule accepts
    // (DataFileRule.h), in name order. With a client, a keep-alive (NOOP)
    // goes out whenever more than 30 s have passed; its failure gives -1
    // with the client's error copied.
    [[nodiscard]] int ListLocalFiles(const std::string& box, std::vector<std::string>& names,
                                     CFtpClient* client);
    // Every entry of the box's Local-Box that may be a data file (all but
    // sub-folders), in name order, each with the rule's verdict. The count of
    // entries; 0 when the Local-Box cannot be opened; -1 as ListLocalFiles.
    [[nodiscard]] int CheckLocalFiles(const std::string& box, std::vector<LocalFileCheck>& files,
                                      CFtpClient* client);
    // Reads the header of restore folder / hex(box) / fileName, never
    // through a symbolic link.
    [[nodiscard]] int ReadFileInfo(const std::string& box, const std::string& fileName,
                                   BackupFileEntry* entry);
    // Checks and reads a data file's 128-byte header into the entry (the
    // header fields only, see DecodeDataFileHeader). A malformed header fails
    // without an error; a missing file or anything but a regular file (a
    // symbolic link included) gives (1211, 2401), an open failure
    // (1212, "<2355> [ cause ]").
    [[nodiscard]] int ReadHeader(const std::string& path, BackupFileEntry* entry);
    // Opens a data file of the box positioned at its content. The whole data
    // file rule must accept it, else (1213, 2355).
    [[nodiscard]] int OpenDataFile(const std::string& box, const std::string& fileName);
    // Once ReadData has handed out the whole content: kSound when it is what
    // the set's manifest recorded (or nothing is recorded),
    // kContentHashDiffers when not.
    DataFileVerdict ContentVerdict();
    // Reads up to n content bytes, unscrambled: n unless the end of the file
    // comes first. Count read, 0 at the end (and for n 0 or no open file), -1
    // for no buffer; a read error gives 0 with (1208, "<2401> [ cause ]",
    // 0x10). The file is read ahead in 64 KiB blocks, so callers may ask for
    // small blocks without a system call each.
    [[nodiscard]] int ReadData(void* buffer, std::size_t n);
    int CloseDataFile();
    // 1 when some Local-Box holds at least one valid data file.
    [[nodiscard]] int HasRestorableFiles();

    // Time between keep-alives during ListLocalFiles; 30 000 ms unless
    // changed (tests).
    void SetKeepAliveIntervalMs(int ms) { m_keepAliveMs = ms; }

    // A dry run: the restore job lists the printer's boxes and files and
    // records what it would create, upload and replace, sending nothing that
    // changes the printer (no MKBOX, STOR, RNFR or DELE). The plan is
    // written by the job and read once it has ended.
    void SetDryRun(bool on) { m_dryRun = on; }
    bool DryRun() const { return m_dryRun; }
    void AddPlanEntry(const RestorePlanEntry& entry) { m_plan.push_back(entry); }
    const std::vector<RestorePlanEntry>& Plan() const { return m_plan; }

private:
    bool m_dryRun = false;
    std::vector<RestorePlanEntry> m_plan;
    // The Local-Box folder name of a box.
    [[nodiscard]] bool LocalBoxFolder(const std::string& box, std::string& out) const;
    [[nodiscard]] bool LocalBoxPath(const std::string& box, std::string& out);
    // The box's Local-Box folder, opened without following a link; invalid
    // when it cannot be (errno set).
    CUniqueFd OpenLocalBox(const std::string& box);
    [[nodiscard]] int ReadHeaderAt(int folderFd, const std::string& name, BackupFileEntry* entry);
    [[nodiscard]] bool FillReadAhead();

    std::string m_restoreFolder;
    // Box -> its Local-Box folder, as the last ListLocalBoxes found them.
    std::map<std::string, std::string> m_boxFolders;
    CUniqueFd m_dataFd;
    // Content read ahead of the callers, already unscrambled.
    std::vector<uint8_t> m_readAhead;
    const uint8_t* m_readData = nullptr; // the content of the last block read
    std::size_t m_readLen = 0;           // its size
    std::size_t m_readPos = 0;
    bool m_readEnded = false;
    int m_readFailed = 0; // errno of a read not yet reported
    int m_keepAliveMs = 30000;
    CDataFileRule m_rule;
    // The open data file's manifest line, and the digest of its content
    // read so far: a large file's on a thread of its own, so that hashing
    // overlaps the upload.
    const ManifestEntry* m_listed = nullptr;
    CSha256Digest m_digest;
    CBackgroundSha256 m_backgroundDigest;
    bool m_hashInBackground = false;
};
