#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class CTransferGuard;

// Where the bytes of a download go, and what is asked between chunks.
struct DownloadSink {
    // Keeps the next bytes; false when they could not be kept.
    std::function<bool(const char* data, std::size_t size)> write;
    // Polled before each read (may be empty): true ends the download as
    // cancelled.
    std::function<bool()> cancelled;
    // After each chunk kept (may be empty): the bytes kept so far and the
    // chunk's number, counted from 0.
    std::function<void(int64_t received, int chunk)> progress;
};

// What is kept of the chunk that runs past TransferLimit's bound.
enum class PastBound {
    kCut,       // its bytes up to the bound
    kWholeChunk // all of it
};

enum class DownloadEnd {
    kComplete,  // the server ended the data
    kPastBound, // stopped past TransferLimit's bound
    kCancelled,
    kReadFailed, // the client's error tells why
    kWriteFailed // the sink refused bytes
};

struct DownloadResult {
    DownloadEnd end = DownloadEnd::kComplete;
    int64_t received = 0; // bytes the sink kept
    // The transfer's close succeeded; when not, the client's error says why.
    bool closed = false;
};

// Bytes asked of the data connection at a time.
inline constexpr int kDownloadChunk = 512;

// Copies the file of transfer's open download into sink until the server
// ends it, a read fails, the sink refuses bytes, the cancel is polled true
// or more than TransferLimit(listedSize) bytes arrive. Every end closes the
// transfer before it returns: cut short (afterError 1) past the bound, else
// as a normal close.
DownloadResult CopyListedFile(CTransferGuard& transfer, int64_t listedSize, PastBound pastBound,
                              const DownloadSink& sink);
