#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPalette>

// The library's pictures are drawn for a light window; on a dark one their
// dark ink (navy outlines, black strokes) would vanish. In a dark palette
// that ink takes the palette's text colour, keeping its shape and
// transparency; bright colours stay as they are.
class CPaletteIcon {
public:
    // The window colour is darker than middle grey.
    [[nodiscard]] static bool IsDark(const QPalette& palette);
    // icon itself in a light palette, else its recoloured copy.
    [[nodiscard]] static QIcon ForPalette(const QIcon& icon, const QPalette& palette);
    // Every pixel darker than kDarkInk becomes ink, alpha kept.
    [[nodiscard]] static QImage Recolour(const QImage& image, const QColor& ink);

    static constexpr int kDarkInk = 100; // luminance 0..255
};
