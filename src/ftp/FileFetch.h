#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ftp/FetchSink.h"
#include "ftp/FileDownload.h"
#include "util/ReplacingFile.h"

class CFtpClient;

// What a transfer stopped at TransferLimit's bound means.
enum class OverrunRule {
    kDrop,        // nothing is kept (FetchStatus::kPastBound)
    kKeep,        // the bytes up to the stop are kept as a differing size
    kKeepIfClosed // as kKeep, once the printer confirmed the cut-short close
};

// What a byte count other than the listed size means.
enum class SizeRule {
    kKeep,      // the bytes take their place as any others
    kKeepIfNew, // they take the path's name only when nothing has it yet
    kRefuse     // they are not kept (FetchStatus::kSizeDiffers)
};

// Where the whole bytes go.
enum class Placement {
    kReplace, // the temporary file takes the path's name
    kHold,    // the temporary file stays open for the caller to name
    kSink     // the sink given to the fetch
};

struct FetchPolicy {
    // The chunk that runs past the bound: cut at it or kept whole.
    PastBound crossing = PastBound::kCut;
    OverrunRule overrun = OverrunRule::kDrop;
    SizeRule sizeRule = SizeRule::kKeep;
    Placement placement = Placement::kReplace;
    // The temporary file reaches the disk before it takes its name.
    bool durable = false;
    // A time stamp that cannot be set fails the fetch; otherwise the copy
    // is kept without it.
    bool stampRequired = false;
};

enum class FetchStatus {
    kDone,            // the bytes are where the policy puts them
    kNameTaken,       // kKeepIfNew: the path's name is taken, nothing replaced
    kTypeFailed,      // TYPE I: the client's error tells why
    kLocalOpenFailed, // the local side could not be opened (localError)
    kOpenFailed,      // RETR: the client's error
    kCancelled,
    kReadFailed,  // the client's error
    kWriteFailed, // localError; closed tells whether the transfer closed well
    kCloseFailed, // the data ended, the transfer's close failed: the client's error
    kPastBound,   // stopped at the bound and dropped
    kSizeDiffers, // kRefuse and another byte count than listed
    kStampFailed, // stampRequired
    kCommitFailed // localError
};

struct FetchResult {
    FetchStatus status = FetchStatus::kDone;
    int64_t received = 0;
    bool closed = false; // the transfer's close succeeded
    bool pastBound = false;
    bool sizeDiffers = false;
    int localError = 0; // errno of the temporary file's failure
};

// One download of a listed file into a local file, as every front end does
// it: TYPE I, a temporary file beside the path (or a sink), RETR under a
// transfer guard, CopyListedFile, the size rule, the time stamp and the
// commit, the policy saying what each end means. The steps are public so
// that a caller can do its own work between them; each returns false once
// the fetch has failed, with Result() telling why, and whatever was taken
// locally is let go by then.
class CFileFetch {
public:
    // sink: with Placement::kSink, where the bytes go.
    explicit CFileFetch(const FetchPolicy& policy, IFetchSink* sink = nullptr);
    // A sink still open is dropped; the temporary file, unless committed or
    // held and named, goes.
    ~CFileFetch();
    CFileFetch(const CFileFetch&) = delete;
    CFileFetch& operator=(const CFileFetch&) = delete;

    // Polled before each read: true ends the fetch as cancelled.
    void SetCancelPoll(std::function<bool()> poll) { m_cancelled = std::move(poll); }
    // After each chunk kept: the bytes kept so far and the chunk's number.
    void SetProgress(std::function<void(int64_t, int)> progress) {
        m_progress = std::move(progress);
    }
    // Sees every chunk once it is kept (a digest of the bytes).
    void SetTap(std::function<void(const char*, std::size_t)> tap) { m_tap = std::move(tap); }

    // SetBinary, then OpenLocal.
    [[nodiscard]] bool Prepare(CFtpClient& client, const std::string& path);
    [[nodiscard]] bool SetBinary(CFtpClient& client);
    // The temporary file beside path, or the sink (path unused); true when
    // it is open already.
    [[nodiscard]] bool OpenLocal(const std::string& path);
    // RETR of name and the copy. True when the data ended as the policy may
    // keep: whole and closed, or stopped at the bound under kKeep*.
    [[nodiscard]] bool Receive(CFtpClient& client, const char* name, int64_t listedSize);
    // The size rule, the time stamp and the placement.
    [[nodiscard]] bool Keep(int64_t time);
    // Every step in that order.
    [[nodiscard]] bool Run(CFtpClient& client, const char* name, int64_t listedSize, int64_t time,
                           const std::string& path);

    const FetchResult& Result() const { return m_result; }
    // The temporary file; with Placement::kHold, the caller's to commit.
    CReplacingFile& File() { return m_file; }

private:
    [[nodiscard]] bool Failed(FetchStatus status);
    [[nodiscard]] bool WriteChunk(const char* data, std::size_t size);
    // The end of CopyListedFile as this policy reads it.
    [[nodiscard]] bool Judge(const DownloadResult& copied);
    [[nodiscard]] bool Place();

    FetchPolicy m_policy;
    IFetchSink* m_sink;
    CReplacingFile m_file;
    bool m_sinkOpen = false;
    int64_t m_listedSize = 0;
    std::function<bool()> m_cancelled;
    std::function<void(int64_t, int)> m_progress;
    std::function<void(const char*, std::size_t)> m_tap;
    FetchResult m_result;
};
