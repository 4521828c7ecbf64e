/*
 * Computes the size and the cascading position of viewer windows. Size keeps no state, while Place
 * advances the stored offsets with each call, so its results depend on the calls before.
 */
#include "filelist/ViewerPlacer.h"

#include <algorithm>

namespace {

constexpr int kCascadeGap = 6;
constexpr int kBottomMargin = 80;
constexpr int kColumnStep = 100;

int SideFrom(double value) {
    // Clamped before the conversion: a huge or NaN value must not overflow.
    if (!(value > CViewerPlacer::kMinSide))
        return CViewerPlacer::kMinSide;
    if (value >= CViewerPlacer::kMaxSide)
        return CViewerPlacer::kMaxSide;
    return static_cast<int>(value);
}

} // namespace

void CViewerPlacer::Size(const ScreenArea& screen, int itemWidth, int itemHeight, int& width,
                         int& height) {
    const int boxWidth = std::max(1, screen.width * 55 / 100);
    const int boxHeight = std::max(1, screen.height * 65 / 100);
    double rx = static_cast<double>(itemWidth) / boxWidth;
    double ry = static_cast<double>(itemHeight) / boxHeight;
    // A zero side would otherwise lead to dividing by zero; 0 x 0 ends as 48 x 48.
    if (rx == 0.0)
        rx = 1.0;
    if (ry == 0.0)
        ry = 1.0;
    // The larger ratio decides, which keeps the proportions: with a 550 x 650 box, 1100 x 650 has
    // ratios 2 and 1 and becomes 550 x 325.
    const double scale = std::max(rx, ry);
    width = SideFrom(itemWidth / scale);
    height = SideFrom(itemHeight / scale);
}

ScreenArea CViewerPlacer::Place(const ScreenArea& screen, int captionHeight, int itemWidth,
                                int itemHeight) {
    ScreenArea area;
    Size(screen, itemWidth, itemHeight, area.width, area.height);
    m_x += captionHeight + kCascadeGap;
    m_y += captionHeight + kCascadeGap;
    if (m_x + area.width > screen.width || m_y + area.height > screen.height - kBottomMargin) {
        m_column += kColumnStep;
        // On a screen 1920 wide the columns run 30, 130 up to 930; 1030 exceeds 960 and returns to
        // 30.
        if (m_column > screen.width / 2)
            m_column = kStart;
        m_x = m_column;
        m_y = kStart;
    }
    area.x = screen.x + m_x;
    area.y = screen.y + m_y;
    return area;
}

CViewerPlacer& CViewerPlacer::Shared() {
    static CViewerPlacer placer;
    return placer;
}
