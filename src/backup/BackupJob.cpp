#include "backup/BackupJob.h"

#include <cstdio>
#include <cstring>

#include "backup/BackupSet.h"
#include "backup/JobLog.h"
#include "ftp/FtpClient.h"
#include "ftp/TransferLimit.h"
#include "session/NotifyRecord.h"
#include "util/DiskSpace.h"
#include "util/Names.h"

namespace {

constexpr int64_t kHeaderBytes = 128;
constexpr std::size_t kMaxDeviceName = 30;
constexpr double kBytesPerMiB = 1048576.0;

int LowBits(int64_t value) {
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// A device name as a log line may show it: control characters (which could
// break the line) as \xNN.
std::string Printable(const std::string& name) {
    std::string out;
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

int CBackupJob::WriteJobLogText(int code, const std::string& text) {
    return ::WriteJobLog(m_set, m_logLines, code, text);
}

void CBackupJob::CopySetError(CErrorInfo& out) {
    m_set.CopyError(out);
}

const JobLines& CBackupJob::Lines() const {
    static constexpr JobLines kLines{kLogBackupStart, kLogBackupOk, kLogBackupFailed,
                                     kLogBackupCancelled};
    return kLines;
}

int CBackupJob::RunBody() {
    Notify(kNotifyWaitOpen);
    if (AcquireBoxList(kLogBackupBoxList, m_boxes) != 1) {
        return 0;
    }
    m_clusterSize = m_set.ClusterSize();
    m_fileCount = 0;
    m_totalSize = 0;
    for (const std::string& box : m_boxes) {
        if (CountBoxFiles(box) != 1) {
            return 0;
        }
    }
    if (CheckFreeSpace() != 1) {
        return 0;
    }
    if (CheckCancel()) {
        return 0;
    }
    Notify(kNotifyWaitClose);
    NotifyNumbers(kNotifyBackupStart, m_fileCount, 0, 0, 0);
    for (const std::string& box : m_boxes) {
        if (BackupBox(box) != 1) {
            return 0;
        }
    }
    // Data files are not flushed one by one; the set counts as written only
    // once all of it is on the disk, and says so only after that.
    if (m_set.SyncAll() != 1 || m_set.WriteCompletionRecord() != 1) {
        ReportSetFailure();
        CJobFrame::WriteJobLog(kLogWriteLocalFailed);
        return 0;
    }
    Notify(kNotifyBackupDone);
    return 1;
}

void CBackupJob::WriteEndLine(int result) {
    if (result != 1 || m_differingFiles == 0) {
        CJobFrame::WriteEndLine(result);
        return;
    }
    m_host.SetJobWarnings(m_differingFiles);
    WriteJobLogF(kLogBackupWarnings.code, kLogBackupWarnings.text, m_differingFiles);
}

void CBackupJob::NoteReceivedSize(const std::string& box, const std::string& position,
                                  const BackupFileEntry& entry, int64_t received) {
    if (received == entry.size) {
        return;
    }
    ++m_differingFiles;
    WriteJobLogF(kLogSizeDiffers.code, kLogSizeDiffers.text, box.c_str(), position.c_str(),
                 static_cast<long long>(entry.size), static_cast<long long>(received));
}

int CBackupJob::CheckFreeSpace() {
    int freeMiB = m_set.FreeMegabytes();
    if (freeMiB < 0) {
        ReportSetFailure();
        CJobFrame::WriteJobLog(kLogFreeSpaceUnknown);
        freeMiB = -1;
    }
    const double totalMiB = static_cast<double>(m_totalSize) / kBytesPerMiB;
    WriteJobLogF(kLogBackupFileCount.code, kLogBackupFileCount.text, m_fileCount);
    WriteJobLogF(kLogBackupTotal.code, kLogBackupTotal.text, totalMiB);
    WriteJobLogF(kLogBackupFree.code, kLogBackupFree.text, static_cast<double>(freeMiB));
    if (static_cast<double>(freeMiB) < totalMiB || freeMiB < 0) {
        m_host.SetJobError(kNoSpaceCode, kNoSpaceMessage, kStyleInformation);
        m_host.NotifyError(nullptr, nullptr);
        CJobFrame::WriteJobLog(kLogNoSpace);
        return 0;
    }
    return 1;
}

int CBackupJob::CountBoxFiles(const std::string& box) {
    if (m_client.ChangeDir(box.c_str()) != 1) {
        WriteJobLogF(kLogMoveFailed.code, kLogMoveFailed.text, box.c_str());
        ReportFtpFailure();
        return 0;
    }
    if (m_client.List(nullptr, kFtpListKindFile) != 1) {
        CJobFrame::WriteJobLog(kLogBoxListFailed);
        ReportFtpFailure();
        return 0;
    }
    if (CheckCancel()) {
        m_client.ListClear();
        return 0;
    }
    const int count = m_client.ListCount();
    if (count == 0) {
        // The next box is entered by its absolute path, so no CDUP here.
        m_client.ListClear();
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        if (CheckCancel()) {
            m_client.ListClear();
            return 0;
        }
        FtpListEntry entry;
        m_client.ListGetEntry(entry);
        const std::size_t nameLength = strnlen(entry.name, sizeof(entry.name));
        if (nameLength <= kMaxDeviceName && entry.size != 0 &&
            IsPlainFileName(std::string(entry.name, nameLength))) {
            int64_t space = static_cast<int64_t>(entry.size) + kHeaderBytes;
            if (m_clusterSize > 0) {
                space = CeilToMultiple(space, m_clusterSize);
            }
            m_totalSize += space;
            ++m_fileCount;
        }
        m_client.ListNext();
    }
    if (m_client.ListClear() != 1) {
        ReportFtpFailure();
        return 0;
    }
    if (m_client.ChangeDirUp() != 1) {
        CJobFrame::WriteJobLog(kLogMoveRootFailed);
        ReportFtpFailure();
        return 0;
    }
    return 1;
}

int CBackupJob::BackupBox(const std::string& box) {
    WriteJobLogF(kLogMovingToBox.code, kLogMovingToBox.text, box.c_str());
    if (m_client.ChangeDir(box.c_str()) != 1) {
        ReportFtpFailure();
        WriteJobLogF(kLogMoveFailed.code, kLogMoveFailed.text, box.c_str());
        return 0;
    }
    WriteJobLogF(kLogCreatingLocalBox.code, kLogCreatingLocalBox.text, box.c_str());
    if (m_set.CreateLocalBox(box) != 1) {
        ReportSetFailure(nullptr, box.c_str());
        WriteJobLogF(kLogLocalBoxFailed.code, kLogLocalBoxFailed.text, box.c_str());
        return 0;
    }
    std::vector<BackupFileEntry> entries;
    if (ListBoxFiles(box, entries) != 1) {
        return 0;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (CheckCancel()) {
            return 0;
        }
        const BackupFileEntry& entry = entries[i];
        if (entry.size == 0) {
            WriteJobLogF(kLogDownloadEmpty.code, kLogDownloadEmpty.text, box.c_str(), entry.name);
            continue;
        }
        const std::string position = std::to_string(i + 1);
        NotifyFile(kNotifyBackupFile, position.c_str(), box.c_str(), LowBits(entry.size));
        if (DownloadFile(box, position, entry) != 1) {
            return 0;
        }
        ++m_filesDone;
        NotifyNumbers(kNotifyBackupFileDone, 0, m_filesDone, 0, 0);
    }
    CJobFrame::WriteJobLog(kLogMovingToRoot);
    if (m_client.ChangeDirUp() != 1) {
        ReportFtpFailure();
        CJobFrame::WriteJobLog(kLogMoveRootFailed);
        return 0;
    }
    return 1;
}

int CBackupJob::ListBoxFiles(const std::string& box, std::vector<BackupFileEntry>& entries) {
    entries.clear();
    CJobFrame::WriteJobLog(kLogAcquiringFiles);
    if (m_client.List(nullptr, kFtpListKindFile) != 1) {
        ReportFtpFailure();
        CJobFrame::WriteJobLog(kLogFileListFailed);
        return 0;
    }
    const int count = m_client.ListCount();
    WriteJobLogF(kLogBoxFileCount.code, kLogBoxFileCount.text, box.c_str(), count);
    if (count == 0) {
        m_client.ListClear();
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        FtpListEntry listed;
        m_client.ListGetEntry(listed);
        m_client.ListNext();
        const std::size_t nameLength = strnlen(listed.name, sizeof(listed.name));
        if (nameLength > kMaxDeviceName) {
            continue;
        }
        const std::string name(listed.name, nameLength);
        if (!IsPlainFileName(name)) {
            WriteJobLogF(kLogNameRefused.code, kLogNameRefused.text, box.c_str(),
                         Printable(name).c_str());
            continue;
        }
        BackupFileEntry entry;
        std::memcpy(entry.name, listed.name, nameLength);
        entry.time = listed.modified;
        entry.size = listed.size;
        entries.push_back(entry);
    }
    if (m_client.ListClear() != 1) {
        ReportFtpFailure();
        return 0;
    }
    return 1;
}

int CBackupJob::DownloadFile(const std::string& box, const std::string& position,
                             const BackupFileEntry& entry) {
    const char* pos = position.c_str();
    WriteJobLogF(kLogDownloadStart.code, kLogDownloadStart.text, box.c_str(), pos,
                 LowBits(entry.size));
    if (m_client.SetType(kFtpTypeBinary) != 1) {
        ReportFtpFailure(pos);
        CJobFrame::WriteJobLog(kLogSetTypeFailed);
        return 0;
    }
    if (m_set.OpenDataFile(box, &entry) != 1) {
        ReportSetFailure(pos);
        WriteJobLogF(kLogOpenLocalFailed.code, kLogOpenLocalFailed.text, pos);
        return 0;
    }
    if (m_client.OpenTransfer(entry.name, kFtpDirDownload) != 1) {
        m_set.CloseDataFile();
        ReportFtpFailure(pos);
        WriteJobLogF(kLogOpenServerFailed.code, kLogOpenServerFailed.text, pos);
        return 0;
    }
    return CopyContent(box, position, entry);
}

int CBackupJob::CopyContent(const std::string& box, const std::string& position,
                            const BackupFileEntry& entry) {
    const char* pos = position.c_str();
    char buffer[kChunkSize];
    int64_t received = 0;
    const int64_t limit = TransferLimit(entry.size);
    for (int chunk = 0;; ++chunk) {
        if (m_host.IsCancelled()) {
            m_host.SetJobErrorCode(kJobCancelledCode);
            m_client.CloseTransfer(0);
            m_set.CloseDataFile();
            CJobFrame::WriteJobLog(kLogBackupCancelled);
            return 0;
        }
        const int n = m_client.ReadData(buffer, kChunkSize);
        if (n < 0) {
            m_client.CloseTransfer(0);
            ReportFtpFailure(pos);
            m_set.CloseDataFile();
            CJobFrame::WriteJobLog(kLogReadServerFailed);
            return 0;
        }
        const bool overrun = n > 0 && received + n > limit;
        if (n == 0 || overrun) {
            // Past the bound the rest is not read: the transfer is cut.
            const int keep = overrun ? static_cast<int>(limit - received) : 0;
            if (keep > 0 && m_set.WriteData(buffer, static_cast<std::size_t>(keep)) != 1) {
                m_client.CloseTransfer(1);
                m_set.CloseDataFile();
                ReportSetFailure(pos);
                CJobFrame::WriteJobLog(kLogWriteLocalFailed);
                return 0;
            }
            received += keep;
            if (m_client.CloseTransfer(overrun ? 1 : 0) != 1) {
                m_set.CloseDataFile();
                ReportFtpFailure(pos);
                WriteJobLogF(kLogCloseServerFailed.code, kLogCloseServerFailed.text, pos);
                return 0;
            }
            if (m_set.CloseDataFile() != 1) {
                ReportSetFailure(pos);
                WriteJobLogF(kLogCloseLocalFailed.code, kLogCloseLocalFailed.text, pos);
                return 0;
            }
            NoteReceivedSize(box, position, entry, received);
            return 1;
        }
        if (m_set.WriteData(buffer, n) != 1) {
            m_client.CloseTransfer(0);
            m_set.CloseDataFile();
            ReportSetFailure(pos);
            CJobFrame::WriteJobLog(kLogWriteLocalFailed);
            return 0;
        }
        received += n;
        if (chunk % kProgressEvery == 0) {
            NotifyNumbers(kNotifyBackupChunk, 0, 0, 0, LowBits(received));
        }
    }
}
