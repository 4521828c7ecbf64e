// libFuzzer target for the sync folder's state file. Input: the file's
// bytes; they are also tried as the body of a file with a matching
// checksum, so that the record lines behind the checksum are reached.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sync/SyncState.h"
#include "util/Sha256Digest.h"

namespace {

void ParseAndRoundTrip(const std::string& text) {
    std::string source, why;
    std::vector<SyncRecord> records;
    if (!CSyncState::Parse(text, source, records, why))
        return;
    // What was read is written back to a text that reads the same.
    std::string again = CSyncState::Serialize(source, records);
    std::string sourceAgain;
    std::vector<SyncRecord> recordsAgain;
    if (!CSyncState::Parse(again, sourceAgain, recordsAgain, why) || sourceAgain != source ||
        recordsAgain.size() != records.size())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ParseAndRoundTrip(text);
    ParseAndRoundTrip("arkleto-sync-state 1\nsource 127.0.0.1 SCAN01\nsha256 " +
                      CSha256Digest::HexOf(text.data(), text.size()) + "\n" + text);
    return 0;
}
