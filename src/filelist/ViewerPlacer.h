#pragma once

#include "filelist/FileOpsUi.h"

// Where the viewer window of a picture goes and how large it is. Windows
// cascade down and to the right from one placement to the next; when one
// would leave the screen a new column starts further right, and past the
// middle of the screen the columns start again at the left.
class CViewerPlacer {
public:
    // The size for a picture of itemWidth x itemHeight (-1 when unknown):
    // scaled, up or down, until one side fills a box of 55 % x 65 % of the
    // screen; at least kMinSide each.
    static void Size(const ScreenArea& screen, int itemWidth, int itemHeight, int& width,
                     int& height);
    // Size and position of the next viewer window; advances the cascade.
    ScreenArea Place(const ScreenArea& screen, int captionHeight, int itemWidth, int itemHeight);

    // The cascade every viewer window of the process shares.
    static CViewerPlacer& Shared();

    static constexpr int kMinSide = 48;
    static constexpr int kMaxSide = 32767;
    static constexpr int kStart = 30;

private:
    int m_x = kStart;
    int m_y = kStart;
    int m_column = kStart;
};
