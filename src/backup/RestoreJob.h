#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "backup/BackupFileEntry.h"
#include "backup/JobFrame.h"

class CRestoreSet;

// The restore job (job kind 3): writes a backup set back to a printer,
// creating missing boxes, on the worker thread.
class CRestoreJob : public CJobFrame {
public:
    CRestoreJob(IJobHost& host, CFtpClient& client, CRestoreSet& set)
        : CJobFrame(host, client), m_set(set) {}

    int FileCount() const { return m_fileCount; }
    int64_t TotalSize() const { return m_totalSize; }
    // Files that did not reach the printer whole (their data ended early).
    int IncompleteFiles() const { return m_incomplete; }
    // Files the set's backup left out, restored files whose size differs
    // from the printer's list at backup time, and an incomplete set.
    int Warnings() const { return m_warnings; }

private:
    [[nodiscard]] int RunBody() override;
    void WriteEndLine(int result) override;
    const JobLines& Lines() const override;
    int WriteJobLogText(int code, const std::string& text) override;
    void CopySetError(CErrorInfo& out) override;

    [[nodiscard]] int CountLocalBoxFiles(const std::string& box);
    [[nodiscard]] int CreateMissingBoxes();
    [[nodiscard]] int RestoreBox(const std::string& box);
    // A dry run's RestoreBox: what the box would be sent, nothing sent.
    [[nodiscard]] int PlanBox(const std::string& box);
    [[nodiscard]] int UploadFile(const std::string& box, const std::string& file,
                                 const std::string& position, const BackupFileEntry& entry);
    [[nodiscard]] int SendContent(const std::string& box, const std::string& file,
                                  const std::string& position, const BackupFileEntry& entry);
    [[nodiscard]] int FinishUpload(const std::string& position, const BackupFileEntry& entry);
    // Ends an upload whose file is not restored: the transfer and the data
    // file are closed and the temporary device file removed.
    void AbandonUpload();
    // The current box's file list: names and listed sizes.
    [[nodiscard]] int ListDeviceFiles(std::vector<std::pair<std::string, int64_t>>& files);
    // Picks the temporary upload name for the current box: one that neither
    // the box lists nor a file of the set restores.
    [[nodiscard]] int ChooseTempName(const std::vector<std::string>& storedNames);
    // Holds the box's file list against the sizes sent into it.
    [[nodiscard]] int CheckSentSizes(const std::string& box);
    [[nodiscard]] int ReportIncomplete();
    // Logs what the set's records warn of before anything is sent.
    void NoteSetWarnings();

    CRestoreSet& m_set;
    std::vector<std::string> m_localBoxes;
    std::vector<std::string> m_deviceBoxes;
    std::vector<std::string> m_plannedBoxes; // a dry run's boxes it would make
    int m_fileCount = 0;
    int64_t m_totalSize = 0;
    int m_incomplete = 0;
    int m_warnings = 0;
    // The current box's temporary upload name, and the files uploaded into
    // it with the bytes sent.
    std::string m_tempName;
    std::vector<std::pair<std::string, int64_t>> m_sent;
};

// The device name a file is uploaded under before it gets its own, unless
// the box lists that name or the set restores a file of that name: then the
// next lower number ("99999998.tmp", ...) that is free.
inline constexpr unsigned kRestoreTempNumber = 99999999;

// The log lines of a restore, texts as the log format has them.
inline constexpr JobLogText kLogRestoreStart{3, "Starting restore process."};
inline constexpr JobLogText kLogRestoreOk{4, "Restore processing compelted successfully."};
inline constexpr JobLogText kLogRestoreFailed{4, "Unable to complete restore processing."};
inline constexpr JobLogText kLogRestoreWarnings{
    4, "Restore processing completed with warnings: %d files were left out of the backup set or "
       "differ from the server file list, or the set is incomplete."};
inline constexpr JobLogText kLogRestoreFileCount{5, "Restoring %d files."};
inline constexpr JobLogText kLogRestoreTotal{5, "Total size of files to be restored is %.2f[MB]."};
inline constexpr JobLogText kLogRestoreCancelled{6, "Restore terminated by the user."};
inline constexpr JobLogText kLogUploadStart{8, "Start upload of [%s-%s].  (%d bytes)"};
inline constexpr JobLogText kLogUploadEmpty{9, "Unable to upload file [%s-%s] of size 0 byte."};
// The box's file list after its upload does not show a file with the bytes
// sent: the printer did not keep it whole.
inline constexpr JobLogText kLogRestoredSizeDiffers{
    10, "Size of file [%s-%s] on the server differs from what was sent: %lld bytes sent, "
        "%lld listed."};
inline constexpr JobLogText kLogRestoredFileMissing{
    10, "File [%s-%s] is not in the server file list after its upload."};
// A restored file whose size in the set differs from the printer's file list
// at backup time: the printer did not send it whole then.
inline constexpr JobLogText kLogBackedUpSizeDiffers{
    10, "Size of file [%s-%s] in the backup set differs from the server file list of its backup: "
        "%lld bytes listed, %lld kept."};
// A file the set's backup listed but left out, with the backup's reason.
inline constexpr JobLogText kLogLeftOutOfSet{11,
                                             "File [%s-%s] was left out of the backup set: %s."};
inline constexpr JobLogText kLogSetIncomplete{11, "The backup set is incomplete: %s."};
// A set that records nothing to hold its data files to.
inline constexpr JobLogText kLogSetUnchecked{11, "The backup set cannot be checked: %s."};
inline constexpr JobLogText kLogUnfinishedDataFile{
    11, "Data file [%s] of the backup set was not finished by its backup: %s."};
// An entry of the set that the data file rule refuses (a data file, or a
// Local-Box name held by a link): its path inside the set and the reason.
inline constexpr JobLogText kLogSetEntryRefused{12, "Unable to use [%s] of the backup set: %s."};
// The set's own records (Backup.inf, the manifest) are refused: nothing of it
// is restored.
inline constexpr JobLogText kLogSetRefused{12, "Unable to use the backup set: %s."};
inline constexpr JobLogText kLogWriteServerFailed{106, "Unable to write data to server file."};
inline constexpr JobLogText kLogLocalBoxListFailed{107, "Unable to acquire Local-Box list."};
inline constexpr JobLogText kLogFileInfoFailed{109, "Unable to acquire information of file [%s]."};
inline constexpr JobLogText kLogRestoreFileListFailed{203, "Unable to acquire server files list."};
inline constexpr JobLogText kLogMoveRootFailedRestore{
    202, "Unable to movee User-Box to root directory."};
inline constexpr JobLogText kLogMakeBoxFailed{208, "Unable to create User-Box [%s]."};
inline constexpr JobLogText kLogRenameFailed{209, "Unable to change server file name."};
inline constexpr JobLogText kLogDeleteFailed{210, "Unable to delete server file."};
inline constexpr JobLogText kLogUploadIncomplete{211, "Unable to upload file [%s]."};
inline constexpr JobLogText kLogAcquiringLocalBoxes{501, "Acquiring Local-Box list."};
inline constexpr JobLogText kLogAcquiringLocalFiles{502, "Acquiring local files list."};
inline constexpr JobLogText kLogCreatingBox{601, "Creating User-Box [%s]."};
inline constexpr JobLogText kLogMovingsToBox{602, "Movings User-Box to [%s]."};
inline constexpr JobLogText kLogRestoreMovingToRoot{602, "Moving User-Box to root directory."};
inline constexpr JobLogText kLogRestoreBoxList{603, "Acquiring User-Box list."};

// A rename refused because the new name is taken.
inline constexpr uint32_t kNameTakenCode = 954;
// A restore in which some file did not reach the printer whole.
inline constexpr uint32_t kIncompleteRestoreCode = 1014;
inline constexpr uint32_t kIncompleteRestoreMessage = 2401;
