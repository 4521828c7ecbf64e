/*
 * Checks that thumbnails and reported sizes are turned as the file's orientation value says, for
 * JPEG files with an EXIF block and for TIFF files with the tag. A picture with one black corner
 * is written, reduced and turned, and DarkCorner finds where the block landed, to be compared with
 * the table kSeen. Damaged EXIF blocks go to ExifOrientation directly and also through a whole
 * JPEG file, and must count as orientation 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImagingSamples.h"
#include "imaging/Dib.h"
#include "imaging/ExifOrientation.h"
#include "imaging/ImageThumbnail.h"

namespace {

// Runs clockwise from the top left. DarkCorner's index is compared with these values as integers,
// so its coordinate arrays must keep the same order.
enum class Corner { TopLeft, TopRight, BottomRight, BottomLeft };

// Where the stored top-left corner is seen for each orientation value, and
// whether the sides swap: the meaning EXIF and TIFF give the values 1 to 8.
struct Seen {
    int orientation;
    Corner corner;
    bool swapped;
};
// Corner and side swap together differ for all eight values, so a wrong turn or a missed mirroring
// cannot pass. Value 6 shows a stored 680 x 340 picture as 340 x 680 with its top-left corner at
// the top right.
constexpr Seen kSeen[] = {
    {1, Corner::TopLeft, false},    {2, Corner::TopRight, false},  {3, Corner::BottomRight, false},
    {4, Corner::BottomLeft, false}, {5, Corner::TopLeft, true},    {6, Corner::TopRight, true},
    {7, Corner::BottomRight, true}, {8, Corner::BottomLeft, true},
};

// The grey level of a bitmap pixel, through the palette for 1 and 8 bits.
int GreyAt(const CDib& dib, int x, int y) {
    const uint8_t* row = dib.TopDownRow(y);
    uint8_t r = 0, g = 0, b = 0;
    switch (dib.BitCount()) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5. Red alone
        // stands for the level, which holds for a grey palette.
        dib.GetPaletteEntry(row[x / 8] >> (7 - x % 8) & 1, r, g, b);
        return r;
    case 8:
        dib.GetPaletteEntry(row[x], r, g, b);
        return r;
    default: {
        const uint8_t* p = row + static_cast<size_t>(x) * (dib.BitCount() / 8);
        return (p[0] + p[1] + p[2]) / 3;
    }
    }
}

// The corner whose middle of the outer quarter is dark; -1 unless exactly one is.
int DarkCorner(const CDib& dib) {
    const int w = dib.Width(), h = dib.Height();
    // The black block covers a quarter of each side, so an eighth in is its middle. A 340 x 170
    // bitmap is sampled at x 42 and 297 and at y 21 and 148.
    const int xs[] = {w / 8, w - 1 - w / 8, w - 1 - w / 8, w / 8};
    const int ys[] = {h / 8, h / 8, h - 1 - h / 8, h - 1 - h / 8};
    int found = -1;
    for (int c = 0; c < 4; ++c) {
        if (GreyAt(dib, xs[c], ys[c]) < 64) {
            // A second dark corner spoils the answer, so an all-black picture matches no Corner.
            if (found >= 0) {
                return -1;
            }
            found = c;
        }
    }
    return found;
}

class Orientation : public testing::Test {
protected:
    std::string WriteJpeg(const std::string& name, const SamplePicture& picture,
                          const std::vector<uint8_t>& app1) {
        return m_folder.Write(name, EncodeJpeg(picture, app1));
    }

    CSampleFolder m_folder;
};

TEST_F(Orientation, ThumbnailsAndSizesTurnByTheFileOrientation) {
    // 680 x 340 is reduced by 2: the turn works on the reduced picture.
    constexpr int kWidth = 680, kHeight = 340, kFactor = 2;
    const SamplePicture colour = MarkedPicture(kWidth, kHeight, 3);
    const SamplePicture grey = MarkedPicture(kWidth, kHeight, 1);
    enum class Kind { JpegIntel, JpegMotorola, Tiff };
    for (const Seen& seen : kSeen) {
        // The two JPEG kinds differ in byte order and also in depth: colour with the Intel order,
        // grey with the Motorola one. The TIFF adds 1-bit pixels.
        for (Kind kind : {Kind::JpegIntel, Kind::JpegMotorola, Kind::Tiff}) {
            const int o = seen.orientation;
            SCOPED_TRACE("orientation " + std::to_string(o) + " kind " +
                         std::to_string(static_cast<int>(kind)));
            std::string path;
            ThumbnailResult result;
            int pages = 0, w = 0, h = 0;
            if (kind == Kind::Tiff) {
                BilevelLayout layout;
                layout.orientation = o;
                path = m_folder / ("turned" + std::to_string(o) + ".tif");
                ASSERT_TRUE(WriteBilevelTiff(path, BilevelRows(grey), kWidth, kHeight, layout));
                ASSERT_EQ(MakeTiffThumbnail(path.c_str(), nullptr, result), 1);
                ASSERT_EQ(ReadTiffImageInfo(path.c_str(), pages, w, h), 1);
            } else {
                const bool motorola = kind == Kind::JpegMotorola;
                path = WriteJpeg("turned" + std::to_string(o) + ".jpg", motorola ? grey : colour,
                                 ExifBlock(o, motorola));
                ASSERT_EQ(MakeJpegThumbnail(path.c_str(), nullptr, result), 1);
                ASSERT_EQ(ReadJpegImageInfo(path.c_str(), pages, w, h), 1);
            }
            // For value 6 the full size is reported as 340 x 680 and the thumbnail is 170 x 340.
            const int shownWidth = seen.swapped ? kHeight : kWidth;
            const int shownHeight = seen.swapped ? kWidth : kHeight;
            EXPECT_EQ(result.bitmap.Width(), shownWidth / kFactor);
            EXPECT_EQ(result.bitmap.Height(), shownHeight / kFactor);
            EXPECT_EQ(result.width, shownWidth);
            EXPECT_EQ(result.height, shownHeight);
            EXPECT_EQ(w, shownWidth);
            EXPECT_EQ(h, shownHeight);
            EXPECT_EQ(DarkCorner(result.bitmap), static_cast<int>(seen.corner));
        }
    }
}

// A broken EXIF block is read as orientation 1 and the picture still shows.
TEST_F(Orientation, BrokenExifFallsBackToTheStoredWayRound) {
    // Holds 6 rather than 1, so a reader that overlooks the damage gives a different answer from
    // the fallback.
    const std::vector<uint8_t> good = ExifBlock(6, false);
    // Works on a fresh copy each time, leaving good as it is; the bytes must fit within the
    // block's 32.
    auto patched = [&good](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> block = good;
        std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
        return block;
    };
    // Offsets in the block: header at 6, directory at 14 (count), entry at 16.
    const struct {
        const char* name;
        // Directory offsets count from the TIFF header at 6, so the usual 8 means 14 in the block,
        // and good.size() - 6 = 26 means 32, its very end. Within the entry the type is at 18, the
        // count at 20 and the value at 24.
        std::vector<uint8_t> block;
    } cases[] = {
        {"no signature", patched(0, {'E', 'x', 'i', 'x'})},
        {"unknown byte order", patched(6, {'I', 'M'})},
        {"wrong magic", patched(8, {43, 0})},
        {"directory past the end", patched(10, {0xF0, 0xFF, 0xFF, 0x7F})},
        {"directory inside the header", patched(10, {2, 0, 0, 0})},
        {"directory at the very end",
         patched(10, {static_cast<uint8_t>(good.size() - 6), 0, 0, 0})},
        {"entries past the end", patched(14, {0xFF, 0xFF})},
        {"value of type LONG", patched(18, {4, 0})},
        {"two values", patched(20, {2, 0, 0, 0})},
        {"value 0", patched(24, {0, 0})},
        {"value 9", patched(24, {9, 0})},
        {"value 65535", patched(24, {0xFF, 0xFF})},
        // An empty directory whose next one is itself.
        {"loop", patched(14, {0, 0, 8, 0, 0, 0})},
        {"signature only", {'E', 'x', 'i', 'f', 0, 0}},
    };
    // Small enough to be shown unreduced, so a width of 96 also proves that the sides were not
    // swapped.
    const SamplePicture picture = MarkedPicture(96, 48, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExifOrientation(c.block.data(), c.block.size()), 1);
        const std::string path = WriteJpeg("broken.jpg", picture, c.block);
        ThumbnailResult result;
        ASSERT_EQ(MakeJpegThumbnail(path.c_str(), nullptr, result), 1);
        EXPECT_EQ(result.bitmap.Width(), 96);
        EXPECT_EQ(DarkCorner(result.bitmap), static_cast<int>(Corner::TopLeft));
    }
    // Cut anywhere: the value counts only once its whole directory is in.
    constexpr size_t kDirectoryEnd = 28;
    // The directory is a 2-byte count at 14 and one 12-byte entry, ending at 28. So 27 bytes give
    // 1 and 28 give 6, though the next-directory offset is still missing.
    for (size_t size = 0; size <= good.size(); ++size) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> cut(good.begin(),
                                       good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(ExifOrientation(cut.data(), cut.size()), size >= kDirectoryEnd ? 6 : 1);
    }
    // A null pointer counts as no block, even with a size beside it.
    EXPECT_EQ(ExifOrientation(nullptr, 40), 1);
    // A next-directory offset pointing back is never followed.
    const std::vector<uint8_t> looped = patched(28, {8, 0, 0, 0});
    EXPECT_EQ(ExifOrientation(looped.data(), looped.size()), 6);
}

// Only the first EXIF block counts; an XMP segment before it is no EXIF.
TEST_F(Orientation, TheExifSegmentIsFoundAmongOtherApp1Segments) {
    std::vector<uint8_t> jpeg = EncodeJpeg(MarkedPicture(96, 48, 3), ExifBlock(8, true));
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    // The length covers its own two bytes, the text and the closing 0: 28 + 3 = 31. Its high byte
    // is fixed at 0, so the text may not exceed 252 characters.
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, static_cast<uint8_t>(xmp.size() + 3)};
    segment.insert(segment.end(), xmp.begin(), xmp.end());
    segment.push_back(0);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end()); // right after SOI
    const std::string path = m_folder.Write("xmp-first.jpg", jpeg);
    ThumbnailResult result;
    ASSERT_EQ(MakeJpegThumbnail(path.c_str(), nullptr, result), 1);
    // Value 8 swaps the sides, so a width of 48 shows that the later segment was the one read.
    EXPECT_EQ(result.bitmap.Width(), 48);
    EXPECT_EQ(DarkCorner(result.bitmap), static_cast<int>(Corner::BottomLeft));
}

} // namespace
