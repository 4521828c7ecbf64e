/*
 * Checks the memory layout of packed bitmap blocks, a 40-byte header followed by the palette and
 * then the rows, and the choice of a reduction factor for thumbnails. The helpers read header
 * fields straight from the bytes, so the layout is tested apart from the accessors of CDib.
 * AllocateDib is checked for the blocks it makes and the shapes it refuses, DibBits for finding
 * the rows behind a palette, and Release and Adopt for passing a block out as plain bytes and
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/Dib.h"

namespace {

// Copying the bytes keeps the read valid whatever the alignment of p + offset.
uint32_t Field32(const uint8_t* p, int offset) {
    uint32_t v = 0;
    std::memcpy(&v, p + offset, 4); // the layout is little-endian, like the host
    return v;
}

uint16_t Field16(const uint8_t* p, int offset) {
    uint16_t v = 0;
    std::memcpy(&v, p + offset, 2);
    return v;
}

struct FactorCase {
    int width, height, factor;
};

// Both sides must stay above 160 after the division: 5120 x 5152 at 32 would give 160 x 161, so
// the factor drops to 16.
TEST(ReductionFactor, KeepsMoreThan160PixelsPerSide) {
    const FactorCase cases[] = {
        {2480, 3508, 8},                                   // A4 at 300 dpi: 310 x 438
        {640, 480, 2},                                     // 320 x 240; 4 would leave exactly 160
        {300, 161, 1},    {100, 100, 1}, {5152, 5152, 32}, // 161 per side at 32
        {5120, 5152, 16},                                  // 160 at 32 is not more than 160
        {161, 100000, 1}, {-1, -1, 1},                     // unknown size
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReductionFactor(160, 160, c.width, c.height), c.factor)
            << c.width << " x " << c.height;
    }
}

struct LayoutCase {
    int width, height, bits;
    int stride;
    int entries;
};

// Rows are padded to a multiple of 4 bytes: 321 pixels of 24 bits fill 963 bytes and take 964, 310
// pixels of 1 bit fill 39 and take 40.
TEST(AllocateDib, PackedLayout) {
    const LayoutCase cases[] = {
        {321, 200, 24, 964, 0}, // a 24-bit JPEG of 321 x 200
        {310, 438, 1, 40, 2},   // a 1-bit TIFF 310 pixels wide
        {310, 438, 8, 312, 256}, {7, 3, 4, 4, 16},       {1, 1, 32, 4, 0},
        {3, 2, 16, 8, 0},        {65535, 1, 1, 8192, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        CDib dib = AllocateDib(c.width, c.height, c.bits);
        ASSERT_TRUE(dib);
        const uint8_t* h = dib.Header();
        EXPECT_EQ(dib.Size(), 40u + 4u * c.entries + static_cast<size_t>(c.height) * c.stride);
        EXPECT_EQ(Field32(h, 0), 40u);
        EXPECT_EQ(Field32(h, 4), static_cast<uint32_t>(c.width));
        EXPECT_EQ(Field32(h, 8), static_cast<uint32_t>(c.height));
        EXPECT_EQ(Field16(h, 12), 1);
        EXPECT_EQ(Field16(h, 14), c.bits);
        for (int offset = 16; offset < 32; offset += 4) {
            EXPECT_EQ(Field32(h, offset), 0u) << "offset " << offset;
        }
        EXPECT_EQ(Field32(h, 32), static_cast<uint32_t>(c.entries));
        EXPECT_EQ(Field32(h, 36), static_cast<uint32_t>(c.entries));
        EXPECT_EQ(dib.Stride(), c.stride);
        EXPECT_EQ(DibBits(dib.Header()) - h, 40 + 4 * c.entries);
        // Zero-initialised rows.
        const uint8_t* bits = dib.Bits();
        EXPECT_TRUE(std::all_of(bits, h + dib.Size(), [](uint8_t b) { return b == 0; }));
    }
}

TEST(AllocateDib, EightBitsGetAGreyRamp) {
    CDib dib = AllocateDib(4, 4, 8);
    ASSERT_TRUE(dib);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = dib.Header() + 40 + 4 * i;
        EXPECT_EQ(e[0], i);
        EXPECT_EQ(e[1], i);
        EXPECT_EQ(e[2], i);
        EXPECT_EQ(e[3], 0);
    }
}

// A width of 65535 passes in PackedLayout, one pixel more is refused here. Depths without a packed
// layout of their own are refused even when the size is fine.
TEST(AllocateDib, RefusedShapes) {
    const int cases[][3] = {{0, 10, 8},     {10, 0, 8},  {-5, 10, 24}, {10, -1, 1},  {65536, 1, 1},
                            {1, 65536, 24}, {10, 10, 2}, {10, 10, 0},  {10, 10, 12}, {10, 10, 48}};
    for (const auto& c : cases) {
        EXPECT_FALSE(AllocateDib(c[0], c[1], c[2])) << c[0] << " " << c[1] << " " << c[2];
    }
}

// A colour count of 0 means the full palette of the depth: 4 bits give 16 entries of 4 bytes, so
// the rows start at 104. Other counts are taken as given, even at 24 bits, where 3 entries move
// the rows to 52.
TEST(DibBits, FollowsTheHeader) {
    struct Case {
        uint16_t bits;
        uint32_t coloursUsed;
        ptrdiff_t offset;
    };
    const Case cases[] = {
        {1, 0, 40 + 8}, {4, 0, 40 + 64}, {8, 0, 40 + 1024}, {24, 0, 40},
        {32, 0, 40},    {8, 5, 40 + 20}, {24, 3, 40 + 12},  {1, 2, 48},
    };
    for (const auto& c : cases) {
        uint8_t header[40] = {};
        const uint32_t size = 40;
        std::memcpy(header, &size, 4);
        std::memcpy(header + 14, &c.bits, 2);
        std::memcpy(header + 32, &c.coloursUsed, 4);
        EXPECT_EQ(DibBits(header) - header, c.offset) << c.bits << " bits, " << c.coloursUsed;
    }
    EXPECT_EQ(DibBits(static_cast<uint8_t*>(nullptr)), nullptr);
}

TEST(CDib, HandsOverAndTakesBackItsBytes) {
    CDib dib = AllocateDib(310, 438, 1);
    ASSERT_TRUE(dib.SetPaletteEntry(0, 255, 255, 255));
    dib.Bits()[0] = 0x80;
    std::vector<uint8_t> bytes = dib.Release();
    EXPECT_FALSE(dib);
    CDib back = CDib::Adopt(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.Width(), 310);
    EXPECT_EQ(back.Height(), 438);
    EXPECT_EQ(back.Bits()[0], 0x80);
    EXPECT_EQ(back.TopDownRow(437), back.Bits());

    std::vector<uint8_t> shortened = bytes;
    shortened.pop_back();
    EXPECT_FALSE(CDib::Adopt(shortened));
    std::vector<uint8_t> lying = bytes;
    // 310 is 0x136, so the new low byte makes the width 511 and the stride 64 instead of 40.
    lying[4] = 0xFF; // width no longer matches the size
    EXPECT_FALSE(CDib::Adopt(lying));
    EXPECT_FALSE(CDib::Adopt({}));
}

} // namespace
