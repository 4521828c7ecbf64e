// libFuzzer target for the sync folder's state file. Input: the file's
// bytes; they are also tried as the body of a file of either format with a
// matching checksum, so that the record lines behind the checksum are reached.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sync/SyncState.h"
#include "util/Sha256Digest.h"

namespace {

void ParseAndRoundTrip(const std::string& text) {
    SyncSource source;
    std::string why;
    std::vector<SyncRecord> records;
    if (!CSyncState::Parse(text, source, records, why))
        return;
    // A state of the first format names no printer or device; it is written
    // again only once bound to one (Save refuses it before).
    if (source.printer.empty() || source.device.empty())
        return;
    // What was read is written back to a text that reads the same.
    const std::string again = CSyncState::Serialize(source, records);
    SyncSource sourceAgain;
    std::vector<SyncRecord> recordsAgain;
    if (!CSyncState::Parse(again, sourceAgain, recordsAgain, why) ||
        sourceAgain.box != source.box || sourceAgain.printer != source.printer ||
        sourceAgain.device != source.device || recordsAgain.size() != records.size())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string digest = "sha256 " + CSha256Digest::HexOf(text.data(), text.size()) + "\n";
    ParseAndRoundTrip(text);
    ParseAndRoundTrip("arkleto-sync-state 2\nsource SCAN01\nprinter 127.0.0.1:2121\n"
                      "device MFP :C250\n" +
                      digest + text);
    ParseAndRoundTrip("arkleto-sync-state 1\nsource SCAN01\n" + digest + text);
    return 0;
}
