#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "backup/BackupFileEntry.h"
#include "backup/JobFrame.h"

class CBackupSet;
class CLinkSource;
enum class FetchStatus;
struct FtpListEntry;

// Why a listed file is not copied; the table in BackupJob.cpp gives each
// its keyword in the set's left-out list and its log line.
enum class LeftOutKind {
    kNone,
    kEmpty,
    kNameTooLong,
    kNameUnusable,
    kDuplicate,
    kSizeTooLarge,
    kNotAFile
};

// The backup job (job kind 2): copies every box of the printer and every
// file in it into a backup set, on the worker thread.
class CBackupJob : public CJobFrame {
public:
    // links: an earlier set of the printer whose unchanged documents are
    // linked instead of downloaded (nullptr: every file is downloaded).
    CBackupJob(IJobHost& host, CFtpClient& client, CBackupSet& set, CLinkSource* links = nullptr)
        : CJobFrame(host, client), m_set(set), m_links(links) {}

    int FileCount() const { return m_fileCount; }
    int64_t TotalSize() const { return m_totalSize; }
    // Files kept whose received size differs from the listing.
    int DifferingFiles() const { return m_differingFiles; }
    // Listed files (and unreadable listing lines) left out, and of them the
    // empty files, which are no warning.
    int LeftOutFiles() const { return m_leftOut; }
    int LeftOutEmpty() const { return m_leftOutEmpty; }

private:
    [[nodiscard]] int RunBody() override;
    void WriteEndLine(int result) override;
    const JobLines& Lines() const override;
    int WriteJobLogText(int code, const std::string& text) override;
    void CopySetError(CErrorInfo& out) override;

    [[nodiscard]] int CountBoxFiles(const std::string& box);
    [[nodiscard]] int BackupBox(const std::string& box);
    [[nodiscard]] int ListBoxFiles(const std::string& box, std::vector<BackupFileEntry>& entries);
    [[nodiscard]] int DownloadFile(const std::string& box, const std::string& position,
                                   const BackupFileEntry& entry);
    // Reports a download that failed and writes its log line.
    void ReportFetchFailure(FetchStatus status, const char* position);
    // Logs a file whose received size is not the listed one and counts it.
    void NoteReceivedSize(const std::string& box, const std::string& position,
                          const BackupFileEntry& entry, int64_t received);
    [[nodiscard]] int CheckFreeSpace();
    // Links the entry from the earlier set: 1 linked, 0 to be downloaded
    // (checkAfter: the download is a check of the linked copy), -1 a failure
    // of the new set (reported).
    [[nodiscard]] int LinkFile(const std::string& box, const BackupFileEntry& entry,
                               bool& checkAfter);
    // After the download of a linked document again: compares the two.
    void CompareWithLinked(const std::string& box, const BackupFileEntry& entry);
    // Picks the linked documents downloaded again this run.
    void PickChecks();
    // The one rule of both passes: whether a listed entry is copied, given
    // the names of the box met so far.
    static LeftOutKind Classify(const FtpListEntry& entry, std::unordered_set<std::string>& seen);
    // Logs a left-out file and records it in the set; 0 when the set
    // cannot take the record (failure reported).
    [[nodiscard]] int NoteLeftOut(LeftOutKind kind, const std::string& box, const std::string& name,
                                  int64_t listed);
    // Logs and records the unreadable lines of the last listing, and the
    // listing itself when its data connection failed before the end.
    [[nodiscard]] int NoteUnreadableLines(const std::string& box);
    // Drops box names met before, logged and recorded.
    [[nodiscard]] int DropDuplicateBoxes();
    // Drops box names that cannot name a Local-Box folder of their own (a
    // byte below 0x10), logged and recorded.
    [[nodiscard]] int DropUnencodableBoxes();

    CBackupSet& m_set;
    CLinkSource* m_links;
    // box NUL name of the documents the earlier set can give, and of those
    // picked to be downloaded again.
    std::vector<std::string> m_candidates;
    std::unordered_set<std::string> m_checks;
    int m_linkMismatches = 0;
    std::vector<std::string> m_boxes;
    int m_fileCount = 0;
    int64_t m_totalSize = 0;
    int64_t m_clusterSize = -1;
    int m_differingFiles = 0;
    int m_leftOut = 0;
    int m_leftOutEmpty = 0;
    int m_listedFiles = 0;
};

// The log lines of a backup.
inline constexpr JobLogText kLogBackupStart{1, "Starting backup process."};
inline constexpr JobLogText kLogBackupOk{2, "Backup processing completed successfully."};
inline constexpr JobLogText kLogBackupFailed{2, "Unable to complete backup processing."};
inline constexpr JobLogText kLogBackupWarnings{
    2, "Backup processing completed with warnings: %d files differ from the server file list "
       "or were left out."};
inline constexpr JobLogText kLogBackupSummary{
    5, "Files listed: %d, copied: %d, left out: %d (%d of them of size 0)."};
inline constexpr JobLogText kLogBackupFileCount{5, "Backing up %d files."};
inline constexpr JobLogText kLogBackupTotal{5, "Total size of files to be backed up is %.2f[MB]."};
inline constexpr JobLogText kLogBackupFree{5, "Free space of local disk is %.2f[MB]."};
inline constexpr JobLogText kLogBoxFileCount{5, "Number of files in box [%s] is %d."};
inline constexpr JobLogText kLogBackupCancelled{6, "Backup terminated by the user."};
inline constexpr JobLogText kLogDownloadStart{7, "Starting download of [%s-%s].  (%d bytes)"};
inline constexpr JobLogText kLogDownloadEmpty{9, "Unable to download file [%s-%s] of size 0 byte."};
inline constexpr JobLogText kLogSizeDiffers{
    10,
    "Size of file [%s-%s] differs from the server file list: %lld bytes listed, %lld received."};
// A device file whose name cannot be a file name (NUL, '/', '\', a control
// character, "." or ".."): left out, so that no set holds a file its own
// readers refuse. The name is shown with control characters as \xNN.
inline constexpr JobLogText kLogNameRefused{
    11, "Unable to back up file [%s-%s]: its name cannot be used as a file name."};
inline constexpr JobLogText kLogNameTooLong{
    11, "Unable to back up file [%s-%s]: its name is longer than 30 characters."};
inline constexpr JobLogText kLogDuplicateName{
    11, "Unable to back up file [%s-%s]: the server file list names it more than once; the "
        "first is kept."};
inline constexpr JobLogText kLogSizeTooLarge{
    11, "Unable to back up file [%s-%s]: its listed size cannot be held in a backup set."};
inline constexpr JobLogText kLogNotAFile{
    11, "Unable to back up file [%s-%s]: it is listed as a folder."};
inline constexpr JobLogText kLogDuplicateBox{
    11, "Unable to back up User-Box [%s]: the User-Box list names it more than once."};
inline constexpr JobLogText kLogUnencodableBox{
    11, "Unable to back up User-Box [%s]: its name cannot be written as a Local-Box folder name."};
// A listing line that could not be read: the list ([%s] a box, or "/" for
// the User-Box list), the line's number, its first bytes and its length.
inline constexpr JobLogText kLogUnreadableLine{
    12, "Unable to read line %u of the file list of [%s]: \"%s\" (%llu bytes)."};
inline constexpr JobLogText kLogUnreadableMore{
    12, "Unable to read %d more lines of the file list of [%s]."};
// A listing whose data connection failed before its end, which the printer
// still confirmed: files may be missing from it.
inline constexpr JobLogText kLogListIncomplete{
    12, "The file list of [%s] may be incomplete: its data connection failed before the end."};
// Incremental sets: what was linked from the earlier set, and why not.
inline constexpr JobLogText kLogLinkSource{13, "Linking unchanged files from [%s]."};
inline constexpr JobLogText kLogBoxLinked{
    13, "Linked %d of %d files of User-Box [%s] from the previous backup set."};
inline constexpr JobLogText kLogLinkSummary{
    13, "Files linked: %lld (%lld bytes), downloaded: %lld (%lld bytes)."};
inline constexpr JobLogText kLogLinkRefused{
    14, "Unable to link file [%s-%s] from the previous backup set: %s; it is downloaded."};
inline constexpr JobLogText kLogLinkMatches{
    13, "File [%s-%s] downloaded again matches its linked copy."};
inline constexpr JobLogText kLogLinkMismatch{
    15, "File [%s-%s] downloaded again differs from its copy in the previous backup set; the "
        "download is kept."};
inline constexpr JobLogText kLogNoSpace{101, "Local disk free space not enough."};
inline constexpr JobLogText kLogLocalBoxFailed{103, "Unable to create Local-Box [%s]."};
inline constexpr JobLogText kLogCloseLocalFailed{105, "Unable to close local file [%s]."};
inline constexpr JobLogText kLogWriteLocalFailed{106, "Unable to write data to local file."};
inline constexpr JobLogText kLogFreeSpaceUnknown{110, "Unable to retrieve local disk free space."};
inline constexpr JobLogText kLogMoveRootFailed{202, "Unable to move User-Box to root directory."};
inline constexpr JobLogText kLogFileListFailed{203, "Unable to acquire server files list."};
inline constexpr JobLogText kLogReadServerFailed{206, "Unable to read date from server file."};
inline constexpr JobLogText kLogSetDeleted{301, "All backup files will be deleted."};
inline constexpr JobLogText kLogCreatingLocalBox{302, "Creating Local-Box [%s]."};
inline constexpr JobLogText kLogBackupBoxList{401, "Acquiring User-Box list."};
inline constexpr JobLogText kLogMovingToBox{402, "Moving User-Box to [%s]."};
inline constexpr JobLogText kLogMovingToRoot{402, "Moving User-Box to root directory."};
inline constexpr JobLogText kLogAcquiringFiles{403, "Acquiring server files list."};

// Message and code of a backup that does not fit on the disk.
inline constexpr uint32_t kNoSpaceCode = 1013;
inline constexpr uint32_t kNoSpaceMessage = 2356;
