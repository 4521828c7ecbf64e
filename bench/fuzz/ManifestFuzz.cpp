// libFuzzer target for the two record lists of a backup set: Manifest.txt
// and LeftOut.txt, read whole and line by line. Input: the first byte picks
// which list, the rest is the file.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "backup/BackupFormat.h"
#include "backup/SetManifest.h"
#include "util/UniqueFd.h"

namespace {

// Formats entry, parses that text into again and compares field by field. The last character is
// dropped first, because RoundTripLines also hands the parser lines without their newline.
bool SameManifestLine(const ManifestEntry& entry, ManifestEntry& again) {
    std::string line = FormatManifestLine(entry);
    line.pop_back();
    return ParseManifestLine(line, again) && again.box == entry.box &&
           again.dataFile == entry.dataFile && again.name == entry.name &&
           again.listed == entry.listed && again.received == entry.received &&
           again.sha256 == entry.sha256;
}

bool SameLeftOutLine(const LeftOutEntry& entry, LeftOutEntry& again) {
    std::string line = FormatLeftOutLine(entry);
    line.pop_back();
    return ParseLeftOutLine(line, again) && again.box == entry.box && again.name == entry.name &&
           again.listed == entry.listed && again.reason == entry.reason;
}

// A line that reads is written back to a line that reads the same.
void RoundTripLines(const std::string& text, bool manifest) {
    std::size_t start = 0;
    // The bound includes text.size(), so an empty text and the empty piece after a final newline
    // are tried too: "a\n" gives "a" from 0, then "" from 2, where find returns npos and the loop
    // ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (manifest) {
            ManifestEntry entry, again;
            // A refused line is a valid outcome; only a line that parses has to survive the round
            // trip.
            if (ParseManifestLine(line, entry) && !SameManifestLine(entry, again))
                __builtin_trap();
        } else {
            LeftOutEntry entry, again;
            if (ParseLeftOutLine(line, entry) && !SameLeftOutLine(entry, again))
                __builtin_trap();
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool manifest = data[0] % 2 == 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    RoundTripLines(text, manifest);

    // The scratch folder outlives this call, so the other list may still lie there from an earlier
    // input; this write replaces only the chosen one.
    CFuzzScratch::Write(manifest ? kManifestName : kLeftOutName, data + 1, size - 1);
    CUniqueFd folder(::open(CFuzzScratch::Folder().c_str(), O_RDONLY | O_DIRECTORY));
    if (manifest) {
        ManifestContent content;
        ReadManifest(folder.Get(), content);
        // The file was just written, so it has to be reported present whatever its bytes are, even
        // none. The digest has to be 64 characters long, as 32 bytes of SHA-256 are in hex.
        if (!content.present || content.sha256.size() != 64)
            __builtin_trap();
    } else {
        LeftOutContent content;
        ReadLeftOut(folder.Get(), content);
        if (!content.present || content.sha256.size() != 64)
            __builtin_trap();
    }
    return 0;
}
