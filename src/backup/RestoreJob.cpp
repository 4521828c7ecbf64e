/*
 * Sends the documents of a backup set back into the boxes of a printer over FTP, or in a dry run
 * only plans it. RunBody loads the set's records, counts the files, creates the boxes the device
 * lacks and then handles one box after the other. A document is uploaded under a temporary name
 * and renamed once its content has been checked, and the sizes are compared with a fresh listing
 * before the box is left. A step that returns 0 ends the job. A problem with a single file instead
 * raises m_incomplete, which fails the job at its end, or m_warnings, which only changes the end
 * line.
 */
#include "backup/RestoreJob.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "backup/BackupFormat.h"
#include "backup/JobLog.h"
#include "backup/RestoreSet.h"
#include "backup/SetInspector.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpListEntry.h"
#include "session/NotifyRecord.h"
#include "util/Names.h"

namespace {

constexpr double kBytesPerMiB = 1048576.0;

// Fits a 64-bit size into the int that notifications and the upload log line take, by dropping the
// high bits. From 2 GiB on the result is no longer the size: 3221225472 bytes give -1073741824.
// Use it for display only, not to compare or add sizes.
int LowBits(int64_t value) {
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// A listing gives sizes in as many bits as FtpListEntry holds; a larger file
// is compared in those bits.
bool SameListedSize(int64_t listed, int64_t sent) {
    if constexpr (sizeof(FtpListEntry{}.size) < sizeof(int64_t)) {
        // Comparing the low 32 bits also cancels the sign extension of a signed field widened to
        // 64 bits. A sent size of 4294967396 thus matches a listed 100.
        return static_cast<uint32_t>(static_cast<uint64_t>(listed)) ==
               static_cast<uint32_t>(static_cast<uint64_t>(sent));
    }
    return listed == sent;
}

} // namespace

int CRestoreJob::WriteJobLogText(int code, const std::string& text) {
    // The leading :: selects the free function, because the member of the same name in CJobFrame
    // would hide it.
    return ::WriteJobLog(m_set, m_logLines, code, text);
}

void CRestoreJob::CopySetError(CErrorInfo& out) {
    m_set.CopyError(out);
}

const JobLines& CRestoreJob::Lines() const {
    static constexpr JobLines kLines{kLogRestoreStart, kLogRestoreOk, kLogRestoreFailed,
                                     kLogRestoreCancelled};
    return kLines;
}

int CRestoreJob::RunBody() {
    m_fileCount = 0;
    m_totalSize = 0;
    m_incomplete = 0;
    m_warnings = 0;
    m_host.NotifyStep(kNotifyWaitOpen);
    // A set whose own records are refused is not restored at all, as
    // verify calls it damaged and unpack writes none of it.
    std::string refusal;
    if (m_set.LoadSetRecords(refusal) != 1) {
        ReportSetFailure();
        WriteJobLogF(kLogSetRefused.code, kLogSetRefused.text, refusal.c_str());
        return 0;
    }
    NoteSetWarnings();
    CJobFrame::WriteJobLog(kLogAcquiringLocalBoxes);
    std::vector<std::string> refusedBoxes;
    if (m_set.ListLocalBoxes(m_localBoxes, &refusedBoxes) == 0) {
        ReportSetFailure();
        CJobFrame::WriteJobLog(kLogLocalBoxListFailed);
        return 0;
    }
    // A Local-Box name held by a link is never entered; the job still
    // restores the rest and ends reporting it.
    for (const std::string& folder : refusedBoxes) {
        WriteJobLogF(kLogSetEntryRefused.code, kLogSetEntryRefused.text, folder.c_str(),
                     DataFileVerdictText(DataFileVerdict::kNotRegular));
        ++m_incomplete;
    }
    if (CheckCancel()) {
        return 0;
    }
    // A separate pass before anything is changed on the device: the start notification needs the
    // number of files, and a file whose information cannot be read ends the job before a box is
    // created.
    for (std::size_t i = 0; i < m_localBoxes.size(); ++i) {
        WriteJobLogF(kLogBoxIndex.code, kLogBoxIndex.text, static_cast<int>(i + 1),
                     m_localBoxes[i].c_str());
        if (CountLocalBoxFiles(m_localBoxes[i]) != 1) {
            return 0;
        }
        // Keeps the connection alive through a long count.
        if (m_client.Noop() != 1) {
            // A cancel is logged as such; either way the step fails.
            (void)ReportFtpFailure();
            return 0;
        }
    }
    WriteJobLogF(kLogRestoreFileCount.code, kLogRestoreFileCount.text, m_fileCount);
    WriteJobLogF(kLogRestoreTotal.code, kLogRestoreTotal.text,
                 static_cast<double>(m_totalSize) / kBytesPerMiB);
    if (CreateMissingBoxes() != 1) {
        return 0;
    }
    m_host.NotifyStep(kNotifyWaitClose);
    m_host.NotifyStart(kNotifyRestoreStart, m_fileCount);
    for (const std::string& box : m_localBoxes) {
        if ((m_set.DryRun() ? PlanBox(box) : RestoreBox(box)) != 1) {
            return 0;
        }
    }
    for (const std::string& missing : m_set.MissingDataFiles()) {
        WriteJobLogF(kLogSetEntryRefused.code, kLogSetEntryRefused.text, missing.c_str(),
                     DataFileVerdictText(DataFileVerdict::kMissing));
        ++m_incomplete;
    }
    m_host.NotifyStep(kNotifyRestoreDone);
    // By now everything that could be sent has been sent. A single refused or missing file is
    // still enough to end the job as failed.
    return m_incomplete == 0 ? 1 : ReportIncomplete();
}

// Logs the state of the set before any file is handled. The states are tested in order and just
// the first that applies is logged: damage raises m_incomplete and so fails the job, while a
// foreign or incomplete set raises only m_warnings.
void CRestoreJob::NoteSetWarnings() {
    const CDataFileRule& rule = m_set.Rule();
    if (!rule.SetDamage().empty()) {
        // Damaged as verify calls it: the sound files still go, and the job
        // ends as failed.
        WriteJobLogF(kLogSetEntryRefused.code, kLogSetEntryRefused.text, kDescriptorName,
                     rule.SetDamage().c_str());
        ++m_incomplete;
    } else if (rule.Foreign()) {
        WriteJobLogF(kLogSetUnchecked.code, kLogSetUnchecked.text,
                     CSetInspector::IncompleteReason(m_set.GetRestoreFolder()).c_str());
        ++m_warnings;
    } else if (rule.Incomplete()) {
        WriteJobLogF(kLogSetIncomplete.code, kLogSetIncomplete.text,
                     CSetInspector::IncompleteReason(m_set.GetRestoreFolder()).c_str());
        ++m_warnings;
    }
    for (const LeftOutEntry& entry : rule.LeftOut()) {
        // A document left out because it was empty is logged without a warning, just as RestoreBox
        // skips a file of size 0 without counting it as a problem.
        if (entry.reason == kLeftOutEmpty) {
            WriteJobLogF(kLogUploadEmpty.code, kLogUploadEmpty.text, entry.box.c_str(),
                         entry.name.c_str());
            continue;
        }
        WriteJobLogF(kLogLeftOutOfSet.code, kLogLeftOutOfSet.text, entry.box.c_str(),
                     entry.name.c_str(), entry.reason.c_str());
        ++m_warnings;
    }
}

void CRestoreJob::WriteEndLine(int result) {
    // The warning line replaces the usual end line only for a job that succeeded. A failed or
    // cancelled job keeps the line of CJobFrame, and its warnings are not passed to the host.
    if (result != 1 || m_warnings == 0) {
        CJobFrame::WriteEndLine(result);
        return;
    }
    m_host.SetJobWarnings(m_warnings);
    WriteJobLogF(kLogRestoreWarnings.code, kLogRestoreWarnings.text, m_warnings);
}

int CRestoreJob::ReportIncomplete() {
    // One common error stands for all refused files, since each was already logged where it was
    // found. The returned 0 becomes the result of RunBody.
    m_host.SetJobError(kIncompleteRestoreCode, kIncompleteRestoreMessage, kStyleStop);
    m_host.NotifyError(nullptr, nullptr);
    return 0;
}

int CRestoreJob::CountLocalBoxFiles(const std::string& box) {
    std::vector<std::string> files;
    const int listed = m_set.ListLocalFiles(box, files, &m_client);
    // A negative result is an error and ends the job, while 0 only means that there is nothing to
    // count in this box.
    if (listed < 0) {
        ReportSetFailure();
        return 0;
    }
    if (listed == 0) {
        return 1;
    }
    for (const std::string& file : files) {
        if (CheckCancel()) {
            return 0;
        }
        BackupFileEntry entry;
        if (m_set.ReadFileInfo(box, file, &entry) != 1) {
            ReportSetFailure();
            WriteJobLogF(kLogFileInfoFailed.code, kLogFileInfoFailed.text, file.c_str());
            return 0;
        }
        // Accepted sizes match files on the disk, so the sum cannot
        // overflow; it is still checked rather than trusted.
        if (entry.size != 0 && !__builtin_add_overflow(m_totalSize, entry.size, &m_totalSize)) {
            ++m_fileCount;
        }
    }
    return 1;
}

int CRestoreJob::CreateMissingBoxes() {
    if (AcquireBoxList(kLogRestoreBoxList, m_deviceBoxes) != 1) {
        return 0;
    }
    for (const std::string& box : m_localBoxes) {
        if (CheckCancel()) {
            return 0;
        }
        bool found = false;
        for (const std::string& device : m_deviceBoxes) {
            if (CheckCancel()) {
                return 0;
            }
            // Compared without regard to case: a local box "Docs" counts as present when the
            // device has "DOCS". No second box is made then, and RestoreBox enters it by the set's
            // spelling.
            if (strcasecmp(box.c_str(), device.c_str()) == 0) {
                found = true;
                break;
            }
        }
        if (found) {
            continue;
        }
        if (m_set.DryRun()) {
            m_set.AddPlanEntry({RestorePlanEntry::Action::kCreateBox, box, "", 0});
            // Remembered because the box will not exist on the device during a dry run, so PlanBox
            // must not try to enter it.
            m_plannedBoxes.push_back(box);
            continue;
        }
        WriteJobLogF(kLogCreatingBox.code, kLogCreatingBox.text, box.c_str());
        if (m_client.MakeBox(box.c_str()) != 1) {
            // ReportFtpFailure returns false for a cancel, which it has logged itself. The step's
            // own failure line is therefore written only for a real FTP failure; the other callers
            // follow the same pattern.
            if (ReportFtpFailure()) {
                WriteJobLogF(kLogMakeBoxFailed.code, kLogMakeBoxFailed.text, box.c_str());
            }
            return 0;
        }
    }
    return 1;
}

// Enters the box, sends its files, checks them and moves back up. The listings for the temporary
// name and for the size check name no box, so both rely on the box being the current folder. An
// early return of 0 leaves the session inside the box, which is acceptable only because it ends
// the job.
int CRestoreJob::RestoreBox(const std::string& box) {
    WriteJobLogF(kLogMovingsToBox.code, kLogMovingsToBox.text, box.c_str());
    if (m_client.ChangeDir(box.c_str()) != 1) {
        if (ReportFtpFailure()) {
            WriteJobLogF(kLogMoveFailed.code, kLogMoveFailed.text, box.c_str());
        }
        return 0;
    }
    CJobFrame::WriteJobLog(kLogAcquiringLocalFiles);
    std::vector<LocalFileCheck> files;
    if (m_set.CheckLocalFiles(box, files, &m_client) < 0) {
        ReportSetFailure();
        return 0;
    }
    const std::string folder = HexEncodeName(box);
    // The temporary name must avoid the names still to be sent as well as those on the device.
    // Otherwise a document restored under that very name would collide with the next upload.
    std::vector<std::string> storedNames;
    storedNames.reserve(files.size());
    for (const LocalFileCheck& file : files) {
        storedNames.push_back(file.storedName);
    }
    if (!files.empty() && ChooseTempName(storedNames) != 1) {
        return 0;
    }
    // Holds the files of one box only, because CheckSentSizes compares it with the listing of the
    // current box.
    m_sent.clear();
    for (std::size_t j = 0; j < files.size(); ++j) {
        if (CheckCancel()) {
            return 0;
        }
        // Counted from 1 over all files of the box, skipped ones included, so the third file is
        // "3" even when the second was refused.
        const std::string position = std::to_string(j + 1);
        if (files[j].unfinished) {
            // Part of what makes the set incomplete, a warning already.
            WriteJobLogF(kLogUnfinishedDataFile.code, kLogUnfinishedDataFile.text,
                         (folder + "/" + files[j].name).c_str(),
                         DataFileVerdictText(files[j].verdict));
            continue;
        }
        if (files[j].verdict != DataFileVerdict::kSound) {
            // A data file restore cannot use is never sent; the rest of the
            // set still is, and the job ends reporting it.
            WriteJobLogF(kLogUploadIncomplete.code, kLogUploadIncomplete.text, position.c_str());
            WriteJobLogF(kLogSetEntryRefused.code, kLogSetEntryRefused.text,
                         (folder + "/" + files[j].name).c_str(),
                         DataFileVerdictText(files[j].verdict));
            ++m_incomplete;
            continue;
        }
        BackupFileEntry entry;
        if (m_set.ReadFileInfo(box, files[j].name, &entry) != 1) {
            ReportSetFailure();
            WriteJobLogF(kLogFileInfoFailed.code, kLogFileInfoFailed.text, files[j].name.c_str());
            return 0;
        }
        if (entry.size == 0) {
            WriteJobLogF(kLogUploadEmpty.code, kLogUploadEmpty.text, box.c_str(), entry.name);
            continue;
        }
        m_host.NotifyFile(kNotifyRestoreFile, position.c_str(), box.c_str(), LowBits(entry.size));
        // UploadFile also returns 1 for a file it refused. Only a longer m_sent shows that the
        // file was really sent, and the size warning below is meant for such files alone.
        const std::size_t sentBefore = m_sent.size();
        if (UploadFile(box, files[j].name, position, entry) != 1) {
            return 0;
        }
        const ManifestEntry* listed = files[j].listed;
        if (m_sent.size() > sentBefore && CDataFileRule::DiffersFromListing(listed)) {
            WriteJobLogF(kLogBackedUpSizeDiffers.code, kLogBackedUpSizeDiffers.text, box.c_str(),
                         entry.name, static_cast<long long>(listed->listed),
                         static_cast<long long>(listed->received));
            ++m_warnings;
        }
        // Also counts a file that UploadFile gave up with 1, so the progress keeps moving past it.
        ++m_filesDone;
        m_host.NotifyFileDone(kNotifyRestoreFileDone, m_filesDone);
    }
    // Must come before the move to the root, while the listing still shows this box.
    if (CheckSentSizes(box) != 1) {
        return 0;
    }
    CJobFrame::WriteJobLog(kLogRestoreMovingToRoot);
    if (m_client.ChangeDirUp() != 1) {
        if (ReportFtpFailure()) {
            CJobFrame::WriteJobLog(kLogMoveRootFailedRestore);
        }
        return 0;
    }
    return 1;
}

// The dry-run counterpart of RestoreBox: it reads the device's listing and the set, and records
// what would be uploaded or replaced without sending or deleting anything.
int CRestoreJob::PlanBox(const std::string& box) {
    // A box that exists only in the plan can be neither entered nor listed. Its listing stays
    // empty, so its files are all planned as uploads, and the move up at the end is left out too.
    const bool made =
        std::find(m_plannedBoxes.begin(), m_plannedBoxes.end(), box) != m_plannedBoxes.end();
    std::vector<std::pair<std::string, int64_t>> listed;
    if (!made && (m_client.ChangeDir(box.c_str()) != 1 || ListDeviceFiles(listed) != 1)) {
        // False only for a cancel, which it has logged.
        (void)ReportFtpFailure();
        return 0;
    }
    std::vector<LocalFileCheck> files;
    if (m_set.CheckLocalFiles(box, files, &m_client) < 0) {
        ReportSetFailure();
        return 0;
    }
    for (const LocalFileCheck& file : files) {
        if (CheckCancel()) {
            return 0;
        }
        BackupFileEntry entry;
        // What the restore would not send it does not plan either; the
        // restore itself reports those files.
        if (file.unfinished || file.verdict != DataFileVerdict::kSound ||
            m_set.ReadFileInfo(box, file.name, &entry) != 1 || entry.size == 0 ||
            !IsPlainFileName(entry.name)) {
            continue;
        }
        // Case is ignored, so "REPORT.PDF" on the device turns the upload of "Report.pdf" into a
        // replacement.
        const bool taken = std::any_of(listed.begin(), listed.end(), [&entry](const auto& f) {
            return strcasecmp(f.first.c_str(), entry.name) == 0;
        });
        m_set.AddPlanEntry(
            {taken ? RestorePlanEntry::Action::kReplace : RestorePlanEntry::Action::kUpload, box,
             entry.name, entry.size});
    }
    if (!made && m_client.ChangeDirUp() != 1) {
        (void)ReportFtpFailure();
        return 0;
    }
    return 1;
}

// Checks the name, opens both ends and leaves the copying to SendContent. A result of 1 means that
// the job may go on, not that the file was sent; 0 ends the job.
int CRestoreJob::UploadFile(const std::string& box, const std::string& file,
                            const std::string& position, const BackupFileEntry& entry) {
    const char* pos = position.c_str();
    WriteJobLogF(kLogUploadStart.code, kLogUploadStart.text, box.c_str(), pos, LowBits(entry.size));
    // A name from a data file header goes into DELE and RNTO: one that could
    // point outside the current box, or break the command line, is not sent.
    if (!IsPlainFileName(entry.name)) {
        // Not sent at all; the job goes on and ends reporting the file.
        WriteJobLogF(kLogUploadIncomplete.code, kLogUploadIncomplete.text, pos);
        ++m_incomplete;
        return 1;
    }
    // Needed for an exact copy: in FTP's text type line ends may be converted, which would change
    // both the content and its size.
    if (m_client.SetType(kFtpTypeBinary) != 1) {
        if (ReportFtpFailure()) {
            CJobFrame::WriteJobLog(kLogSetTypeFailed);
        }
        return 0;
    }
    // Opened before the transfer, so a local file that cannot be opened leaves no temporary file
    // on the printer.
    if (m_set.OpenDataFile(box, file) != 1) {
        ReportSetFailure();
        WriteJobLogF(kLogOpenLocalFailed.code, kLogOpenLocalFailed.text, pos);
        return 0;
    }
    const char* temp = m_tempName.c_str();
    if (m_client.OpenTransfer(temp, kFtpDirUpload) != 1) {
        m_set.CloseDataFile();
        if (ReportFtpFailure(temp)) {
            WriteJobLogF(kLogOpenServerFailed.code, kLogOpenServerFailed.text, temp);
        }
        return 0;
    }
    return SendContent(box, file, position, entry);
}

void CRestoreJob::AbandonUpload() {
    // The transfer is closed first, so the delete is sent with no upload open on the temporary
    // file.
    m_client.CloseTransfer(0);
    m_set.CloseDataFile();
    // Best effort: the job already ends reporting the file.
    m_client.Delete(m_tempName.c_str());
}

// Copies the open data file chunk by chunk to the temporary name and decides what becomes of it.
// Complete and sound content is renamed, a short or altered file is removed and the job goes on,
// and a cancel or an FTP failure returns 0. Each of these ways out closes both the transfer and
// the data file, here or in a helper.
int CRestoreJob::SendContent(const std::string& box, const std::string& file,
                             const std::string& position, const BackupFileEntry& entry) {
    const char* pos = position.c_str();
    char buffer[kChunkSize];
    int64_t sent = 0;
    for (int chunk = 0;; ++chunk) {
        // Waiting comes before the cancel test, so a cancel given during a pause takes effect
        // before another chunk is sent.
        m_host.WaitWhilePaused();
        if (m_host.IsCancelled()) {
            m_host.SetJobErrorCode(kJobCancelledCode);
            // What was sent never took the file's name: it goes.
            AbandonUpload();
            CJobFrame::WriteJobLog(kLogRestoreCancelled);
            return 0;
        }
        const int n = m_set.ReadData(buffer, kChunkSize);
        // The end is judged by the bytes sent, not by the read alone. With 4096-byte chunks and a
        // size of 5000, reads of 4096 and 904 bytes and then 0 arrive here with sent at 5000. Had
        // the second read given 0, sent would be 4096 and the branch further down would give the
        // file up. Data beyond the recorded size fails this test too.
        if (n <= 0 && sent == entry.size) {
            // Checked as it was read: content that is not what the set
            // recorded never takes the file's name.
            const DataFileVerdict content = m_set.ContentVerdict();
            if (content != DataFileVerdict::kSound) {
                WriteJobLogF(kLogUploadIncomplete.code, kLogUploadIncomplete.text, pos);
                WriteJobLogF(kLogSetEntryRefused.code, kLogSetEntryRefused.text,
                             (HexEncodeName(box) + "/" + file).c_str(),
                             DataFileVerdictText(content));
                AbandonUpload();
                ++m_incomplete;
                return 1;
            }
            if (FinishUpload(position, entry) != 1) {
                return 0;
            }
            // Recorded only after the rename, because CheckSentSizes looks for the final name in
            // the listing.
            m_sent.emplace_back(entry.name, entry.size);
            return 1;
        }
        if (n <= 0) {
            // The data ended before its size (or could not be read): the
            // rest of the set is still restored, and the job end reports it.
            WriteJobLogF(kLogUploadIncomplete.code, kLogUploadIncomplete.text, pos);
            AbandonUpload();
            ++m_incomplete;
            return 1;
        }
        // A partial write counts as a failure too, since the rest of the chunk is not sent again.
        if (m_client.WriteData(buffer, n) != n) {
            m_client.CloseTransfer(0);
            m_set.CloseDataFile();
            if (ReportFtpFailure(m_tempName.c_str())) {
                CJobFrame::WriteJobLog(kLogWriteServerFailed);
            }
            return 0;
        }
        sent += n;
        // Reports the first chunk and then one in kProgressEvery, so the last value can lie below
        // the full size; the end of the file is reported by NotifyFileDone.
        if (chunk % kProgressEvery == 0) {
            m_host.NotifyChunk(kNotifyRestoreChunk, LowBits(sent));
        }
    }
}

// Gives the uploaded file its real name. When the name is taken, the old document is deleted only
// now, with the new content complete on the printer, and the rename is tried a second time.
int CRestoreJob::FinishUpload(const std::string& position, const BackupFileEntry& entry) {
    const char* pos = position.c_str();
    const char* temp = m_tempName.c_str();
    // The result matters here, unlike where an upload is abandoned: a transfer that did not end
    // well must not take the document's name.
    if (m_client.CloseTransfer(0) != 1) {
        m_set.CloseDataFile();
        if (ReportFtpFailure(temp)) {
            WriteJobLogF(kLogCloseServerFailed.code, kLogCloseServerFailed.text, temp);
        }
        return 0;
    }
    m_set.CloseDataFile();
    // The new name comes first and the existing temporary name second.
    if (m_client.Rename(entry.name, temp) == 1) {
        return 1;
    }
    if (CheckCancel()) {
        m_client.Delete(temp); // best effort, as for a refused file
        return 0;
    }
    m_client.CopyLastError(m_host.JobError());
    // Only a name already in use leads on to the delete. After other errors the existing document
    // stays untouched and the job ends.
    if (m_host.JobError().Code() != kNameTakenCode) {
        m_host.NotifyError(pos, nullptr);
        CJobFrame::WriteJobLog(kLogRenameFailed);
        return 0;
    }
    // Between this delete and the next rename the document exists only under the temporary name,
    // so no step that can end the job belongs in between.
    if (m_client.Delete(entry.name) != 1) {
        if (ReportFtpFailure(pos)) {
            CJobFrame::WriteJobLog(kLogDeleteFailed);
        }
        return 0;
    }
    if (m_client.Rename(entry.name, temp) != 1) {
        if (ReportFtpFailure(pos)) {
            CJobFrame::WriteJobLog(kLogRenameFailed);
        }
        return 0;
    }
    return 1;
}

// Copies the names and sizes of the current folder's files out of the client and then clears the
// client's list. The vector is to be used only when the result is 1, since a failed clear returns
// 0 with the entries already filled in.
int CRestoreJob::ListDeviceFiles(std::vector<std::pair<std::string, int64_t>>& files) {
    files.clear();
    if (m_client.List(nullptr, kFtpListKindFile) != 1) {
        if (ReportFtpFailure()) {
            CJobFrame::WriteJobLog(kLogRestoreFileListFailed);
        }
        return 0;
    }
    const int count = m_client.ListCount();
    for (int i = 0; i < count; ++i) {
        FtpListEntry listed;
        m_client.ListGetEntry(listed);
        m_client.ListNext();
        // The name is cut at the field's size in case it has no NUL, and the size is widened to
        // the 64 bits that SameListedSize expects.
        files.emplace_back(std::string(listed.name, strnlen(listed.name, sizeof(listed.name))),
                           static_cast<int64_t>(listed.size));
    }
    if (m_client.ListClear() != 1) {
        // A cancel is logged as such; either way the step fails.
        (void)ReportFtpFailure();
        return 0;
    }
    return 1;
}

int CRestoreJob::ChooseTempName(const std::vector<std::string>& storedNames) {
    std::vector<std::pair<std::string, int64_t>> listed;
    if (ListDeviceFiles(listed) != 1) {
        return 0;
    }
    // A printer may treat names without regard to case.
    const auto taken = [&](const std::string& name) {
        for (const auto& file : listed) {
            if (strcasecmp(file.first.c_str(), name.c_str()) == 0) {
                return true;
            }
        }
        for (const std::string& stored : storedNames) {
            if (strcasecmp(stored.c_str(), name.c_str()) == 0) {
                return true;
            }
        }
        return false;
    };
    // More candidates than names that could take them: one is always free.
    const std::size_t candidates = listed.size() + storedNames.size() + 1;
    for (std::size_t i = 0; i < candidates; ++i) {
        char name[16];
        // Counts down from kRestoreTempNumber, so the candidates differ from each other and a name
        // in use can block only one. With 3 files on the device and 2 in the set, 6 candidates
        // face at most 5 names. Even ten digits fit the buffer: 10 plus 4 plus the NUL make 15 of
        // 16 bytes.
        std::snprintf(name, sizeof name, "%08u.tmp", kRestoreTempNumber - static_cast<unsigned>(i));
        if (!taken(name)) {
            m_tempName = name;
            return 1;
        }
    }
    return 0;
}

// Looks up the files sent to this box in a fresh listing. A missing file or another size raises
// m_incomplete and the job goes on; only a failed listing returns 0.
int CRestoreJob::CheckSentSizes(const std::string& box) {
    if (m_sent.empty()) {
        return 1;
    }
    std::vector<std::pair<std::string, int64_t>> listed;
    if (ListDeviceFiles(listed) != 1) {
        return 0;
    }
    for (const auto& [name, sent] : m_sent) {
        const std::string& wanted = name; // clang 14 captures no structured binding
        // Compared exactly, unlike the search for a free temporary name: the device has to list
        // the document just as it was named in the rename.
        const auto found = std::find_if(listed.begin(), listed.end(), [&wanted](const auto& file) {
            return file.first == wanted;
        });
        if (found == listed.end()) {
            WriteJobLogF(kLogRestoredFileMissing.code, kLogRestoredFileMissing.text, box.c_str(),
                         name.c_str());
            ++m_incomplete;
        } else if (!SameListedSize(found->second, sent)) {
            WriteJobLogF(kLogRestoredSizeDiffers.code, kLogRestoredSizeDiffers.text, box.c_str(),
                         name.c_str(), static_cast<long long>(sent),
                         static_cast<long long>(found->second));
            ++m_incomplete;
        }
    }
    return 1;
}
