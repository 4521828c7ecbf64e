#include "backup/RestoreJob.h"

#include <cstring>
#include <strings.h>

#include "backup/JobLog.h"
#include "backup/RestoreSet.h"
#include "ftp/FtpClient.h"
#include "session/NotifyRecord.h"
#include "util/Names.h"

namespace {

constexpr double kBytesPerMiB = 1048576.0;

int LowBits(int64_t value) {
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

} // namespace

int CRestoreJob::WriteJobLogText(int code, const std::string& text) {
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
    Notify(kNotifyWaitOpen);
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
    for (std::size_t i = 0; i < m_localBoxes.size(); ++i) {
        WriteJobLogF(kLogBoxIndex.code, kLogBoxIndex.text, static_cast<int>(i + 1),
                     m_localBoxes[i].c_str());
        if (CountLocalBoxFiles(m_localBoxes[i]) != 1) {
            return 0;
        }
        // Keeps the connection alive through a long count.
        if (m_client.Noop() != 1) {
            ReportFtpFailure();
            return 0;
        }
    }
    WriteJobLogF(kLogRestoreFileCount.code, kLogRestoreFileCount.text, m_fileCount);
    WriteJobLogF(kLogRestoreTotal.code, kLogRestoreTotal.text,
                 static_cast<double>(m_totalSize) / kBytesPerMiB);
    if (CreateMissingBoxes() != 1) {
        return 0;
    }
    Notify(kNotifyWaitClose);
    NotifyNumbers(kNotifyRestoreStart, m_fileCount, 0, 0, 0);
    for (const std::string& box : m_localBoxes) {
        if (RestoreBox(box) != 1) {
            return 0;
        }
    }
    Notify(kNotifyRestoreDone);
    return m_incomplete == 0 ? 1 : ReportIncomplete();
}

int CRestoreJob::ReportIncomplete() {
    m_host.SetJobError(kIncompleteRestoreCode, kIncompleteRestoreMessage, kStyleStop);
    m_host.NotifyError(nullptr, nullptr);
    return 0;
}

int CRestoreJob::CountLocalBoxFiles(const std::string& box) {
    std::vector<std::string> files;
    const int listed = m_set.ListLocalFiles(box, files, &m_client);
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
            if (strcasecmp(box.c_str(), device.c_str()) == 0) {
                found = true;
                break;
            }
        }
        if (found) {
            continue;
        }
        WriteJobLogF(kLogCreatingBox.code, kLogCreatingBox.text, box.c_str());
        if (m_client.MakeBox(box.c_str()) != 1) {
            ReportFtpFailure();
            WriteJobLogF(kLogMakeBoxFailed.code, kLogMakeBoxFailed.text, box.c_str());
            return 0;
        }
    }
    return 1;
}

int CRestoreJob::RestoreBox(const std::string& box) {
    WriteJobLogF(kLogMovingsToBox.code, kLogMovingsToBox.text, box.c_str());
    if (m_client.ChangeDir(box.c_str()) != 1) {
        ReportFtpFailure();
        WriteJobLogF(kLogMoveFailed.code, kLogMoveFailed.text, box.c_str());
        return 0;
    }
    CJobFrame::WriteJobLog(kLogAcquiringLocalFiles);
    std::vector<LocalFileCheck> files;
    if (m_set.CheckLocalFiles(box, files, &m_client) < 0) {
        ReportSetFailure();
        return 0;
    }
    const std::string folder = HexEncodeName(box);
    for (std::size_t j = 0; j < files.size(); ++j) {
        if (CheckCancel()) {
            return 0;
        }
        const std::string position = std::to_string(j + 1);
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
        NotifyFile(kNotifyRestoreFile, position.c_str(), box.c_str(), LowBits(entry.size));
        if (UploadFile(box, files[j].name, position, entry) != 1) {
            return 0;
        }
        ++m_filesDone;
        NotifyNumbers(kNotifyRestoreFileDone, 0, m_filesDone, 0, 0);
    }
    CJobFrame::WriteJobLog(kLogRestoreMovingToRoot);
    if (m_client.ChangeDirUp() != 1) {
        ReportFtpFailure();
        CJobFrame::WriteJobLog(kLogMoveRootFailedRestore);
        return 0;
    }
    return 1;
}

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
    if (m_client.SetType(kFtpTypeBinary) != 1) {
        ReportFtpFailure();
        CJobFrame::WriteJobLog(kLogSetTypeFailed);
        return 0;
    }
    if (m_set.OpenDataFile(box, file) != 1) {
        ReportSetFailure();
        WriteJobLogF(kLogOpenLocalFailed.code, kLogOpenLocalFailed.text, pos);
        return 0;
    }
    if (m_client.OpenTransfer(kRestoreTempName, kFtpDirUpload) != 1) {
        ReportFtpFailure(kRestoreTempName);
        m_set.CloseDataFile();
        WriteJobLogF(kLogOpenServerFailed.code, kLogOpenServerFailed.text, kRestoreTempName);
        return 0;
    }
    return SendContent(position, entry);
}

int CRestoreJob::SendContent(const std::string& position, const BackupFileEntry& entry) {
    const char* pos = position.c_str();
    char buffer[kChunkSize];
    int64_t sent = 0;
    for (int chunk = 0;; ++chunk) {
        if (m_host.IsCancelled()) {
            m_host.SetJobErrorCode(kJobCancelledCode);
            m_client.CloseTransfer(0);
            m_set.CloseDataFile();
            CJobFrame::WriteJobLog(kLogRestoreCancelled);
            return 0;
        }
        std::memset(buffer, 0, sizeof(buffer));
        const int n = m_set.ReadData(buffer, kChunkSize);
        if (n <= 0 && sent == entry.size) {
            return FinishUpload(position, entry);
        }
        if (n <= 0) {
            // The data ended before its size (or could not be read): the
            // rest of the set is still restored, and the job end reports it.
            WriteJobLogF(kLogUploadIncomplete.code, kLogUploadIncomplete.text, pos);
            m_client.CloseTransfer(0);
            m_set.CloseDataFile();
            ++m_incomplete;
            return 1;
        }
        if (m_client.WriteData(buffer, n) != n) {
            m_client.CloseTransfer(0);
            ReportFtpFailure(kRestoreTempName);
            m_set.CloseDataFile();
            CJobFrame::WriteJobLog(kLogWriteServerFailed);
            return 0;
        }
        sent += n;
        if (chunk % kProgressEvery == 0) {
            NotifyNumbers(kNotifyRestoreChunk, 0, 0, 0, LowBits(sent));
        }
    }
}

int CRestoreJob::FinishUpload(const std::string& position, const BackupFileEntry& entry) {
    const char* pos = position.c_str();
    if (m_client.CloseTransfer(0) != 1) {
        ReportFtpFailure(kRestoreTempName);
        m_set.CloseDataFile();
        WriteJobLogF(kLogCloseServerFailed.code, kLogCloseServerFailed.text, kRestoreTempName);
        return 0;
    }
    m_set.CloseDataFile();
    if (m_client.Rename(entry.name, kRestoreTempName) == 1) {
        return 1;
    }
    m_client.CopyLastError(m_host.JobError());
    if (m_host.JobError().Code() != kNameTakenCode) {
        m_host.NotifyError(pos, nullptr);
        CJobFrame::WriteJobLog(kLogRenameFailed);
        return 0;
    }
    if (m_client.Delete(entry.name) != 1) {
        ReportFtpFailure(pos);
        CJobFrame::WriteJobLog(kLogDeleteFailed);
        return 0;
    }
    if (m_client.Rename(entry.name, kRestoreTempName) != 1) {
        ReportFtpFailure(pos);
        CJobFrame::WriteJobLog(kLogRenameFailed);
        return 0;
    }
    return 1;
}
