#include "ftp/FileFetch.h"

#include <cerrno>

#include "ftp/FtpClient.h"
#include "ftp/TransferGuard.h"
#include "util/FileSystem.h"

CFileFetch::CFileFetch(const FetchPolicy& policy, IFetchSink* sink)
    : m_policy(policy), m_sink(sink) {}

CFileFetch::~CFileFetch() {
    if (m_sinkOpen) {
        m_sink->Drop();
    }
}

bool CFileFetch::Failed(FetchStatus status) {
    m_result.status = status;
    if (m_sinkOpen) {
        m_sinkOpen = false;
        m_sink->Drop();
    } else {
        m_file.Discard();
    }
    return false;
}

bool CFileFetch::Prepare(CFtpClient& client, const std::string& path) {
    return SetBinary(client) && OpenLocal(path);
}

bool CFileFetch::SetBinary(CFtpClient& client) {
    return client.SetType(kFtpTypeBinary) == 1 || Failed(FetchStatus::kTypeFailed);
}

bool CFileFetch::OpenLocal(const std::string& path) {
    if (m_policy.placement == Placement::kSink) {
        m_sinkOpen = m_sinkOpen || m_sink->Open();
        return m_sinkOpen || Failed(FetchStatus::kLocalOpenFailed);
    }
    if (m_file.IsOpen()) {
        return true;
    }
    if (m_file.Open(path)) {
        return true;
    }
    m_result.localError = errno;
    return Failed(FetchStatus::kLocalOpenFailed);
}

bool CFileFetch::WriteChunk(const char* data, std::size_t size) {
    if (m_sinkOpen) {
        if (!m_sink->Write(data, size)) {
            return false;
        }
    } else if (!m_file.Write(data, size)) {
        m_result.localError = errno;
        return false;
    }
    if (m_tap) {
        m_tap(data, size);
    }
    return true;
}

bool CFileFetch::Receive(CFtpClient& client, const char* name, int64_t listedSize) {
    m_listedSize = listedSize;
    CTransferGuard transfer(client);
    if (transfer.Open(name, kFtpDirDownload) != 1) {
        return Failed(FetchStatus::kOpenFailed);
    }
    DownloadSink sink;
    sink.write = [this](const char* data, std::size_t size) { return WriteChunk(data, size); };
    sink.cancelled = m_cancelled;
    sink.progress = m_progress;
    const DownloadResult copied = CopyListedFile(transfer, listedSize, m_policy.crossing, sink);
    m_result.received = copied.received;
    m_result.closed = copied.closed;
    return Judge(copied);
}

bool CFileFetch::Judge(const DownloadResult& copied) {
    switch (copied.end) {
    case DownloadEnd::kComplete:
        return copied.closed || Failed(FetchStatus::kCloseFailed);
    case DownloadEnd::kPastBound:
        m_result.pastBound = true;
        if (m_policy.overrun == OverrunRule::kKeep) {
            return true;
        }
        if (m_policy.overrun == OverrunRule::kKeepIfClosed) {
            return copied.closed || Failed(FetchStatus::kCloseFailed);
        }
        return Failed(FetchStatus::kPastBound);
    case DownloadEnd::kCancelled:
        return Failed(FetchStatus::kCancelled);
    case DownloadEnd::kReadFailed:
        return Failed(FetchStatus::kReadFailed);
    case DownloadEnd::kWriteFailed:
        return Failed(FetchStatus::kWriteFailed);
    }
    return Failed(FetchStatus::kReadFailed);
}

bool CFileFetch::Keep(int64_t time) {
    m_result.sizeDiffers = m_result.received != m_listedSize;
    if (m_result.sizeDiffers && m_policy.sizeRule == SizeRule::kRefuse) {
        return Failed(FetchStatus::kSizeDiffers);
    }
    if (m_policy.placement == Placement::kSink) {
        m_sinkOpen = false;
        m_result.status = m_sink->Close() ? FetchStatus::kDone : FetchStatus::kCommitFailed;
        return m_result.status == FetchStatus::kDone;
    }
    if (!SetCreationTime(m_file.TempPath(), time) && m_policy.stampRequired) {
        return Failed(FetchStatus::kStampFailed);
    }
    if (m_policy.placement == Placement::kHold) {
        m_result.status = FetchStatus::kDone;
        return true;
    }
    return Place();
}

bool CFileFetch::Place() {
    m_result.status = FetchStatus::kDone;
    if (m_result.sizeDiffers && m_policy.sizeRule == SizeRule::kKeepIfNew) {
        if (m_file.CommitNew(m_policy.durable)) {
            return true;
        }
        if (errno == EEXIST) {
            // Not a failure: the file that has the name stays as it was.
            m_result.status = FetchStatus::kNameTaken;
            return true;
        }
    } else if (m_file.Commit(m_policy.durable)) {
        return true;
    }
    m_result.localError = errno;
    m_result.status = FetchStatus::kCommitFailed;
    return false;
}

bool CFileFetch::Run(CFtpClient& client, const char* name, int64_t listedSize, int64_t time,
                     const std::string& path) {
    return Prepare(client, path) && Receive(client, name, listedSize) && Keep(time);
}
