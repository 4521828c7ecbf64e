#include <gtest/gtest.h>

#include "filelist/ViewerPlacer.h"

namespace {

constexpr ScreenArea kScreen{0, 0, 1000, 800}; // box 550 x 520

TEST(ViewerPlacerTest, PictureFillsTheBoxOnOneSide) {
    const struct {
        int itemWidth, itemHeight, width, height;
    } cases[] = {
        {1100, 520, 550, 260}, // shrunk
        {130, 130, 520, 520},  // enlarged
        {0, 0, 48, 48},        // nothing known to scale by
        {-1, -1, 550, 550},    // unknown: the same arithmetic
        {100000, 1, 550, 48},  // a thin strip keeps the least side
    };
    for (const auto& c : cases) {
        int width = 0;
        int height = 0;
        CViewerPlacer::Size(kScreen, c.itemWidth, c.itemHeight, width, height);
        EXPECT_EQ(width, c.width) << c.itemWidth << "x" << c.itemHeight;
        EXPECT_EQ(height, c.height) << c.itemWidth << "x" << c.itemHeight;
    }
}

TEST(ViewerPlacerTest, WindowsCascadeThenStartANewColumn) {
    CViewerPlacer placer;
    // 550 x 260 windows, caption 20: y grows by 26 until y + 260 passes 720.
    for (int i = 1; i <= 16; ++i) {
        const ScreenArea area = placer.Place(kScreen, 20, 1100, 520);
        EXPECT_EQ(area.x, 30 + 26 * i);
        EXPECT_EQ(area.y, 30 + 26 * i);
        EXPECT_EQ(area.width, 550);
        EXPECT_EQ(area.height, 260);
    }
    const ScreenArea wrapped = placer.Place(kScreen, 20, 1100, 520);
    EXPECT_EQ(wrapped.x, 130);
    EXPECT_EQ(wrapped.y, 30);
    const ScreenArea next = placer.Place(kScreen, 20, 1100, 520);
    EXPECT_EQ(next.x, 156);
    EXPECT_EQ(next.y, 56);
}

TEST(ViewerPlacerTest, ColumnsPastTheMiddleStartAgainAtTheLeft) {
    CViewerPlacer placer;
    // A caption this tall never lets a window fit: every one starts a column.
    const int columns[] = {130, 230, 330, 430, 30, 130};
    for (int column : columns) {
        const ScreenArea area = placer.Place(kScreen, 500, 1100, 520);
        EXPECT_EQ(area.x, column);
        EXPECT_EQ(area.y, 30);
    }
    // On a second screen the same places are relative to its corner.
    CViewerPlacer other;
    const ScreenArea area = other.Place(ScreenArea{1000, 50, 1000, 800}, 20, 1100, 520);
    EXPECT_EQ(area.x, 1056);
    EXPECT_EQ(area.y, 106);
}

} // namespace
