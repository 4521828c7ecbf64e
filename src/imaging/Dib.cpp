/*
 * Builds, checks and reads packed bitmaps held as one byte block. A filled object starts in
 * AllocateDib or CDib::Adopt, and both measure the block with DibByteSize, so the accessors can
 * read header fields without checking them again. The free functions hold the size arithmetic that
 * the class and its callers share, while DibBits also works on bare header pointers.
 */
#include "imaging/Dib.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>

namespace {

constexpr std::size_t kWidthOffset = 4;
constexpr std::size_t kHeightOffset = 8;
constexpr std::size_t kPlanesOffset = 12;
constexpr std::size_t kBitCountOffset = 14;
constexpr std::size_t kColoursUsedOffset = 32;
constexpr std::size_t kColoursImportantOffset = 36;

constexpr std::array<int, 6> kAllowedDepths = {1, 4, 8, 16, 24, 32};
constexpr std::array<int, 6> kReductionFactors = {32, 16, 8, 4, 2, 1};

// Assembles the bytes low first, so the result does not depend on the machine's byte order or on
// alignment.
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void Write32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void Write16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

bool IsAllowedDepth(int bits) {
    return std::find(kAllowedDepths.begin(), kAllowedDepths.end(), bits) != kAllowedDepths.end();
}

std::size_t PixelOffset(const uint8_t* header) {
    const uint32_t headerSize = Read32(header);
    // A colours-used field of 0 means the full palette of the depth: an 8-bit block with a 40-byte
    // header then has its pixels at 40 + 256 * 4 = 1064.
    const uint32_t used = Read32(header + kColoursUsedOffset);
    const uint64_t entries =
        used != 0 ? used
                  : static_cast<uint64_t>(DibPaletteEntries(Read16(header + kBitCountOffset)));
    return static_cast<std::size_t>(headerSize + entries * 4);
}

} // namespace

int64_t DibStride(int64_t width, int bits) {
    // Rounds the bits up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
    // = 8 words, so 32 bytes.
    return ((width * bits + 31) / 32) * 4;
}

int DibPaletteEntries(int bits) {
    switch (bits) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

int64_t DibByteSize(int width, int height, int bits) {
    // The limits come first and keep the sum below small enough for 64 bits; 65535 x 65535 at 32
    // bits is about 17 GB, too much for a 32-bit number.
    if (width <= 0 || height <= 0 || width > CDib::kMaxSide || height > CDib::kMaxSide ||
        !IsAllowedDepth(bits)) {
        return -1;
    }
    return CDib::kHeaderSize + 4 * static_cast<int64_t>(DibPaletteEntries(bits)) +
           static_cast<int64_t>(height) * DibStride(width, bits);
}

int ReductionFactor(int maxWidth, int maxHeight, int width, int height) {
    for (int e : kReductionFactors) {
        // Both sides must stay strictly above the maximum. With 160 x 160, a 1700 x 2200 page
        // gives 106 x 137 at 16 and 212 x 275 at 8, so the answer is 8; a 4000 x 150 strip gets 1.
        if (maxWidth < width / e && maxHeight < height / e) {
            return e;
        }
    }
    return 1;
}

CDib AllocateDib(int width, int height, int bits) {
    const int64_t size = DibByteSize(width, height, bits);
    if (size < 0) {
        return CDib();
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return CDib();
    } catch (const std::length_error&) {
        return CDib();
    }
    // resize has zeroed the block, so header fields not written here stay 0.
    uint8_t* h = bytes.data();
    const int entries = DibPaletteEntries(bits);
    Write32(h, CDib::kHeaderSize);
    Write32(h + kWidthOffset, static_cast<uint32_t>(width));
    Write32(h + kHeightOffset, static_cast<uint32_t>(height));
    Write16(h + kPlanesOffset, 1);
    Write16(h + kBitCountOffset, static_cast<uint16_t>(bits));
    Write32(h + kColoursUsedOffset, static_cast<uint32_t>(entries));
    Write32(h + kColoursImportantOffset, static_cast<uint32_t>(entries));
    CDib dib(std::move(bytes));
    if (bits == 8) {
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<uint8_t>(i);
            dib.SetPaletteEntry(i, v, v, v);
        }
    }
    return dib;
}

uint8_t* DibBits(uint8_t* header) {
    return header == nullptr ? nullptr : header + PixelOffset(header);
}

const uint8_t* DibBits(const uint8_t* header) {
    return header == nullptr ? nullptr : header + PixelOffset(header);
}

CDib CDib::Adopt(std::vector<uint8_t> bytes) {
    if (bytes.size() < kHeaderSize) {
        return CDib();
    }
    const uint8_t* h = bytes.data();
    // Read as signed, so a negative height fails in DibByteSize.
    const auto width = static_cast<int32_t>(Read32(h + kWidthOffset));
    const auto height = static_cast<int32_t>(Read32(h + kHeightOffset));
    const int bits = Read16(h + kBitCountOffset);
    const int64_t expected = DibByteSize(width, height, bits);
    // The size must match exactly and the colours-used field must be the full count, so 0 is
    // refused for 8 bits here although DibBits accepts it.
    if (Read32(h) != kHeaderSize || Read16(h + kPlanesOffset) != 1 || expected < 0 ||
        static_cast<uint64_t>(expected) != bytes.size() ||
        Read32(h + kColoursUsedOffset) != static_cast<uint32_t>(DibPaletteEntries(bits))) {
        return CDib();
    }
    return CDib(std::move(bytes));
}

int CDib::Width() const {
    return m_bytes.empty() ? 0 : static_cast<int32_t>(Read32(m_bytes.data() + kWidthOffset));
}

int CDib::Height() const {
    return m_bytes.empty() ? 0 : static_cast<int32_t>(Read32(m_bytes.data() + kHeightOffset));
}

int CDib::BitCount() const {
    return m_bytes.empty() ? 0 : Read16(m_bytes.data() + kBitCountOffset);
}

int CDib::PaletteEntries() const {
    return m_bytes.empty() ? 0 : static_cast<int>(Read32(m_bytes.data() + kColoursUsedOffset));
}

int CDib::Stride() const {
    return static_cast<int>(DibStride(Width(), BitCount()));
}

uint8_t* CDib::Bits() {
    return DibBits(Header());
}

const uint8_t* CDib::Bits() const {
    return DibBits(Header());
}

const uint8_t* CDib::TopDownRow(int y) const {
    if (m_bytes.empty() || y < 0 || y >= Height()) {
        return nullptr;
    }
    // Rows are stored bottom-up: with height 3, y = 0 is stored row 2.
    return Bits() + static_cast<std::size_t>(Height() - 1 - y) * Stride();
}

bool CDib::SetPaletteEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
    if (index < 0 || index >= PaletteEntries()) {
        return false;
    }
    // The palette starts at kHeaderSize in every filled object, because Adopt refuses other header
    // sizes.
    uint8_t* e = m_bytes.data() + kHeaderSize + 4 * static_cast<std::size_t>(index);
    e[0] = blue;
    e[1] = green;
    e[2] = red;
    e[3] = 0;
    return true;
}

bool CDib::GetPaletteEntry(int index, uint8_t& red, uint8_t& green, uint8_t& blue) const {
    if (index < 0 || index >= PaletteEntries()) {
        return false;
    }
    const uint8_t* e = m_bytes.data() + kHeaderSize + 4 * static_cast<std::size_t>(index);
    blue = e[0];
    green = e[1];
    red = e[2];
    return true;
}

std::vector<uint8_t> CDib::Release() {
    std::vector<uint8_t> out;
    // The swap leaves m_bytes empty, so the object tests false afterwards.
    out.swap(m_bytes);
    return out;
}
