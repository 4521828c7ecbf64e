/*
 * Makes icons readable on a dark window by replacing their dark pixels with the palette's text
 * colour. ForPalette returns the icon untouched in a light palette; otherwise it runs each size
 * through Recolour twice, once with the active and once with the disabled text colour.
 */
#include "ui/controls/PaletteIcon.h"

#include <QList>
#include <QPixmap>
#include <QSize>

namespace {

constexpr int kMiddleGrey = 128;
// Sizes drawn when an icon names none of its own.
constexpr int kFallbackSizes[] = {16, 24, 32};

// The weights add up to 1000, so the result stays within 0..255. Navy (0, 0, 128) gives 128 * 114
// / 1000 = 14, well below kDarkInk.
int Luminance(QRgb pixel) {
    return (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114) / 1000;
}

} // namespace

bool CPaletteIcon::IsDark(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightness() < kMiddleGrey;
}

QImage CPaletteIcon::Recolour(const QImage& image, const QColor& ink) {
    // This format stores colours not multiplied by alpha, so a half-transparent bright pixel is
    // not mistaken for a dark one.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb pixel = row[x];
            if (qAlpha(pixel) == 0 || Luminance(pixel) >= kDarkInk)
                continue;
            row[x] = qRgba(ink.red(), ink.green(), ink.blue(), qAlpha(pixel));
        }
    }
    return out;
}

QIcon CPaletteIcon::ForPalette(const QIcon& icon, const QPalette& palette) {
    if (icon.isNull() || !IsDark(palette))
        return icon;
    const QColor ink = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor quiet = palette.color(QPalette::Disabled, QPalette::WindowText);
    QList<QSize> sizes = icon.availableSizes();
    // An icon may report no sizes, and the loop below would then return an empty icon.
    if (sizes.isEmpty()) {
        for (const int side : kFallbackSizes)
            sizes.append(QSize(side, side));
    }
    QIcon out;
    for (const QSize& size : sizes) {
        const QImage image = icon.pixmap(size).toImage();
        out.addPixmap(QPixmap::fromImage(Recolour(image, ink)), QIcon::Normal);
        out.addPixmap(QPixmap::fromImage(Recolour(image, quiet)), QIcon::Disabled);
    }
    return out;
}
