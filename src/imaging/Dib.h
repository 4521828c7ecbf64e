#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A packed device-independent bitmap: a 40-byte header, the palette
// (blue, green, red, 0 per entry), then bottom-up rows padded to 4 bytes.
// The object owns the bytes; an empty object stands for "no bitmap".
class CDib {
public:
    static constexpr uint32_t kHeaderSize = 40;
    static constexpr int kMaxSide = 65535;

    CDib() = default;
    CDib(CDib&&) noexcept = default;
    CDib& operator=(CDib&&) noexcept = default;
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // Takes over bytes that hold a complete bitmap of this layout; an empty
    // object when the header, palette or size do not add up.
    static CDib Adopt(std::vector<uint8_t> bytes);

    explicit operator bool() const { return !m_bytes.empty(); }
    // The start of the block (the header); null when empty.
    uint8_t* Header() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    const uint8_t* Header() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size(); }

    int Width() const;
    int Height() const;
    int BitCount() const;
    int PaletteEntries() const;
    // Bytes per row, padding included.
    int Stride() const;
    // The pixel rows (DibBits of the header).
    uint8_t* Bits();
    const uint8_t* Bits() const;
    // Row y counted from the top of the picture.
    const uint8_t* TopDownRow(int y) const;

    // Palette entry i as red, green, blue; false when out of range.
    bool SetPaletteEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
    bool GetPaletteEntry(int index, uint8_t& red, uint8_t& green, uint8_t& blue) const;

    // Hands the bytes over (for a notification record) and leaves the
    // object empty.
    std::vector<uint8_t> Release();

private:
    friend CDib AllocateDib(int width, int height, int bits);
    explicit CDib(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    std::vector<uint8_t> m_bytes;
};

// Bytes per row: ((width * bits + 31) / 32) * 4, in 64 bits.
[[nodiscard]] int64_t DibStride(int64_t width, int bits);
// Palette entries of a depth: 2, 16, 256 for 1, 4, 8 bits, else 0.
[[nodiscard]] int DibPaletteEntries(int bits);
// 40 + 4 * entries + height * stride, in 64 bits; -1 for a refused shape.
[[nodiscard]] int64_t DibByteSize(int width, int height, int bits);

// The first e of 32, 16, 8, 4, 2, 1 with maxWidth < width / e and
// maxHeight < height / e (integer division); 1 when none.
[[nodiscard]] int ReductionFactor(int maxWidth, int maxHeight, int width, int height);

// A zero-filled bitmap of the layout above. Refuses (empty result) a width
// or height of 0 or less or above 65535, a depth other than 1, 4, 8, 16, 24
// or 32, and a block that cannot be allocated. An 8-bit bitmap gets a grey
// ramp; a 1-bit one two black entries until its reader sets them.
CDib AllocateDib(int width, int height, int bits);

// The pixel rows of a bitmap block: header size plus 4 bytes per palette
// entry, where the entries are the colours-used field when it is not 0 and
// otherwise 2, 16 or 256 for 1, 4 or 8 bits (0 for other depths). Null for
// a null header.
uint8_t* DibBits(uint8_t* header);
const uint8_t* DibBits(const uint8_t* header);
