/*
 * Finds the orientation value in an EXIF block by walking just far enough through its structure:
 * signature, byte-order mark, header, then the entries of one directory. The reads behind the
 * header go through a bounds-checked view whose offsets count from the byte after the signature. A
 * check that fails ends in kOrientationNormal, so the caller gets a usable value and no separate
 * error.
 */
#include "imaging/ExifOrientation.h"

#include <cstring>

#include "imaging/Orientation.h"

namespace {

constexpr char kExifSignature[] = "Exif\0"; // with the array's own 0: six bytes
constexpr std::size_t kSignatureSize = sizeof kExifSignature;
constexpr std::size_t kTiffHeaderSize = 8;
constexpr std::size_t kEntrySize = 12;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

// The TIFF-style block after the signature, in the byte order it names.
class CTiffBlock {
public:
    CTiffBlock(const uint8_t* data, std::size_t size, bool bigEndian)
        : m_data(data), m_size(size), m_bigEndian(bigEndian) {}

    bool Read16(std::size_t at, uint16_t& value) const {
        // Subtracting after the first comparison keeps the test from wrapping for a huge offset,
        // as at + 2 could.
        if (at > m_size || m_size - at < 2) {
            return false;
        }
        const uint8_t* p = m_data + at;
        value = static_cast<uint16_t>(m_bigEndian ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
        return true;
    }
    bool Read32(std::size_t at, uint32_t& value) const {
        uint16_t a = 0, b = 0;
        if (!Read16(at, a) || !Read16(at + 2, b)) {
            return false;
        }
        // Bytes 00 00 00 08 in big-endian order give a = 0 and b = 8, so 8; little-endian 08 00 00
        // 00 gives a = 8 and b = 0, again 8.
        value =
            m_bigEndian ? static_cast<uint32_t>(a) << 16 | b : static_cast<uint32_t>(b) << 16 | a;
        return true;
    }

private:
    const uint8_t* m_data;
    std::size_t m_size;
    bool m_bigEndian;
};

int OrientationOfEntry(const CTiffBlock& tiff, std::size_t entry) {
    uint16_t type = 0, value = 0;
    uint32_t count = 0;
    // An entry holds its tag at 0, type at 2, count at 4 and value at 8. A single 16-bit value
    // fills the first two bytes of the value field in either byte order.
    if (!tiff.Read16(entry + 2, type) || !tiff.Read32(entry + 4, count) || type != kShortType ||
        count != 1 || !tiff.Read16(entry + 8, value)) {
        return kOrientationNormal;
    }
    return KnownOrientation(value);
}

} // namespace

int ExifOrientation(const uint8_t* block, std::size_t size) {
    if (block == nullptr || size < kSignatureSize + kTiffHeaderSize ||
        std::memcmp(block, kExifSignature, kSignatureSize) != 0) {
        return kOrientationNormal;
    }
    const uint8_t* head = block + kSignatureSize;
    const bool little = head[0] == 'I' && head[1] == 'I';
    const bool big = head[0] == 'M' && head[1] == 'M';
    if (!little && !big) {
        return kOrientationNormal;
    }
    const CTiffBlock tiff(head, size - kSignatureSize, big);
    uint16_t magic = 0, entries = 0;
    uint32_t directory = 0;
    if (!tiff.Read16(2, magic) || magic != 42 || !tiff.Read32(4, directory) ||
        directory < kTiffHeaderSize || !tiff.Read16(directory, entries)) {
        return kOrientationNormal;
    }
    // A directory that runs past the block is damaged as a whole.
    const std::size_t end = directory + 2 + static_cast<std::size_t>(entries) * kEntrySize;
    // Two entries at offset 8 need 8 + 2 + 2 * 12 = 34 bytes after the signature.
    if (end > size - kSignatureSize) {
        return kOrientationNormal;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + static_cast<std::size_t>(i) * kEntrySize;
        uint16_t tag = 0;
        // The first matching tag decides: if its entry is malformed, the result is the normal
        // orientation and later entries are not tried.
        if (tiff.Read16(entry, tag) && tag == kOrientationTag) {
            return OrientationOfEntry(tiff, entry);
        }
    }
    return kOrientationNormal;
}
