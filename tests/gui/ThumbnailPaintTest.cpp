// The thumbnail pictures as they reach the screen: bitmap blocks turned into
// images the right way up and in the right colours, and scaled into the box
// keeping their proportions.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <vector>

#include "filelist/gui/ThumbnailDelegate.h"
#include "imaging/Dib.h"
#include "imaging/gui/DibImage.h"

namespace {

std::vector<uint8_t> Bytes(CDib dib) {
    return dib.Release();
}

// A 1-bit page as a TIFF of the given photometric interpretation gives it:
// black pixels in the left half of the top row only.
std::vector<uint8_t> BilevelPage(int photometric) {
    CDib dib = AllocateDib(16, 2, 1);
    const bool whiteIsZero = photometric == 0;
    dib.SetPaletteEntry(0, whiteIsZero ? 255 : 0, whiteIsZero ? 255 : 0, whiteIsZero ? 255 : 0);
    dib.SetPaletteEntry(1, whiteIsZero ? 0 : 255, whiteIsZero ? 0 : 255, whiteIsZero ? 0 : 255);
    const uint8_t black = whiteIsZero ? 0xFF : 0x00;
    const uint8_t white = whiteIsZero ? 0x00 : 0xFF;
    uint8_t* bits = dib.Bits();
    const int stride = dib.Stride();
    // Rows are stored bottom-up: row 1 of the block is the top row.
    bits[stride + 0] = black;
    bits[stride + 1] = white;
    bits[0] = white;
    bits[1] = white;
    return Bytes(std::move(dib));
}

} // namespace

TEST(ThumbnailPaintTest, BilevelPagesShowBlackOnWhiteForBothPhotometricInterpretations) {
    for (int photometric : {0, 1}) {
        const std::vector<uint8_t> block = BilevelPage(photometric);
        const QImage image = DibToImage(block.data(), block.size());
        ASSERT_FALSE(image.isNull()) << photometric;
        ASSERT_EQ(image.size(), QSize(16, 2));
        for (int x = 0; x < 16; ++x) {
            const QRgb expectedTop = x < 8 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            EXPECT_EQ(image.pixel(x, 0), expectedTop) << photometric << " x " << x;
            EXPECT_EQ(image.pixel(x, 1), qRgb(255, 255, 255)) << photometric << " x " << x;
        }
        // Through the smooth path (as grey) the strokes stay dark and the
        // paper light.
        const QImage scaled = CThumbnailDelegate::ScaledPicture(block, true, 16);
        ASSERT_EQ(scaled.size(), QSize(16, 2));
        EXPECT_LT(qGray(scaled.pixel(1, 0)), 64) << photometric;
        EXPECT_GT(qGray(scaled.pixel(12, 0)), 192) << photometric;
        EXPECT_GT(qGray(scaled.pixel(1, 1)), 192) << photometric;
    }
}

TEST(ThumbnailPaintTest, ColourRowsAreBlueGreenRedAndBottomUp) {
    CDib dib = AllocateDib(3, 2, 24);
    uint8_t* bits = dib.Bits();
    const int stride = dib.Stride();
    // Top row (stored last): red, green, blue; bottom row: white, black, grey.
    const uint8_t top[] = {0, 0, 255, 0, 255, 0, 255, 0, 0};
    const uint8_t bottom[] = {255, 255, 255, 0, 0, 0, 128, 128, 128};
    std::memcpy(bits + stride, top, sizeof top);
    std::memcpy(bits, bottom, sizeof bottom);
    const std::vector<uint8_t> block = Bytes(std::move(dib));
    const QImage image = DibToImage(block.data(), block.size());
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(2, 1), qRgb(128, 128, 128));
}

TEST(ThumbnailPaintTest, GreyPicturesGoThroughTheirPalette) {
    CDib dib = AllocateDib(5, 1, 8);
    const uint8_t levels[] = {0, 1, 100, 200, 255};
    std::memcpy(dib.Bits(), levels, sizeof levels);
    // A palette entry changed away from the ramp shows as given.
    dib.SetPaletteEntry(1, 10, 20, 30);
    const std::vector<uint8_t> block = Bytes(std::move(dib));
    const QImage image = DibToImage(block.data(), block.size());
    ASSERT_EQ(image.size(), QSize(5, 1));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(2, 0), qRgb(100, 100, 100));
    EXPECT_EQ(image.pixel(4, 0), qRgb(255, 255, 255));
}

TEST(ThumbnailPaintTest, BlocksThatDoNotAddUpGiveNoPicture) {
    std::vector<uint8_t> good = Bytes(AllocateDib(4, 4, 24));
    ASSERT_FALSE(DibToImage(good.data(), good.size()).isNull());
    std::vector<uint8_t> shortBlock(good.begin(), good.end() - 1);
    EXPECT_TRUE(DibToImage(shortBlock.data(), shortBlock.size()).isNull());
    std::vector<uint8_t> badHeader = good;
    badHeader[0] = 12;
    EXPECT_TRUE(DibToImage(badHeader.data(), badHeader.size()).isNull());
    std::vector<uint8_t> negativeWidth = good;
    std::memset(negativeWidth.data() + 4, 0xFF, 4);
    EXPECT_TRUE(DibToImage(negativeWidth.data(), negativeWidth.size()).isNull());
    std::vector<uint8_t> hugePalette = Bytes(AllocateDib(4, 4, 8));
    hugePalette[33] = 0x10; // 4096 + 256 colours for 8 bits
    EXPECT_TRUE(DibToImage(hugePalette.data(), hugePalette.size()).isNull());
    EXPECT_TRUE(DibToImage(nullptr, 0).isNull());
    EXPECT_TRUE(CThumbnailDelegate::ScaledPicture(shortBlock, false, 160).isNull());
}

TEST(ThumbnailPaintTest, PicturesFitTheBoxKeepingProportionsTruncatedAndCentred) {
    const struct {
        QSize picture;
        int side;
        QRect expected;
    } cases[] = {
        // 160 / 438 of 310 is 113.24.
        {{310, 438}, 160, {23, 0, 113, 160}}, {{438, 310}, 160, {0, 23, 160, 113}},
        {{16, 12}, 80, {0, 10, 80, 60}},      {{160, 160}, 120, {0, 0, 120, 120}},
        {{1, 1000}, 80, {40, 0, 0, 80}},
    };
    for (const auto& c : cases) {
        const QRect box(0, 0, c.side, c.side);
        EXPECT_EQ(CThumbnailDelegate::FitRect(c.picture, box), c.expected)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.side;
    }
    EXPECT_EQ(CThumbnailDelegate::FitRect({310, 438}, QRect(100, 50, 160, 160)),
              QRect(123, 50, 113, 160));

    const std::vector<uint8_t> scan = Bytes(AllocateDib(310, 438, 24));
    for (bool smooth : {false, true})
        EXPECT_EQ(CThumbnailDelegate::ScaledPicture(scan, smooth, 160).size(), QSize(113, 160));
}
