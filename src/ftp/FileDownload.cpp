/*
 * Moves one file from the client's data connection to a sink, chunk by chunk, and closes the
 * transfer on each way out. The transfer must already be open. A failed close shows only in
 * closed, so callers check it as well as end.
 */
#include "ftp/FileDownload.h"

#include "ftp/FtpClient.h"
#include "ftp/TransferGuard.h"
#include "ftp/TransferLimit.h"

DownloadResult CopyListedFile(CTransferGuard& transfer, int64_t listedSize, PastBound pastBound,
                              const DownloadSink& sink) {
    CFtpClient& client = transfer.Client();
    const int64_t limit = TransferLimit(listedSize);
    DownloadResult result;
    const auto finish = [&](DownloadEnd end, int afterError) {
        result.end = end;
        result.closed = transfer.Close(afterError) == 1;
        return result;
    };
    char buffer[kDownloadChunk];
    for (int chunk = 0;; ++chunk) {
        if (sink.cancelled && sink.cancelled()) {
            return finish(DownloadEnd::kCancelled, 0);
        }
        const int n = client.ReadData(buffer, kDownloadChunk);
        if (n < 0) {
            return finish(DownloadEnd::kReadFailed, 0);
        }
        if (n == 0) {
            return finish(DownloadEnd::kComplete, 0);
        }
        const bool overrun = result.received + n > limit;
        // Once cut at the bound the rest is never read: the close is cut
        // short even when the last bytes could not be kept.
        const bool cut = overrun && pastBound == PastBound::kCut;
        // With a limit of 1000 and 512 bytes kept, a second chunk of 512 would reach 1024, so a
        // cut keeps 488. At exactly the limit nothing is left to keep and the sink is not called.
        const int64_t keep = cut ? limit - result.received : n;
        if (keep > 0 && !sink.write(buffer, static_cast<std::size_t>(keep))) {
            return finish(DownloadEnd::kWriteFailed, cut ? 1 : 0);
        }
        result.received += keep;
        if (overrun) {
            return finish(DownloadEnd::kPastBound, 1);
        }
        if (sink.progress) {
            sink.progress(result.received, chunk);
        }
    }
}
