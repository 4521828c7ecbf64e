#include "DibImage.h"

#include <cstring>

#include "imaging/Dib.h"

namespace {

QRgb PaletteColour(const CDib& dib, int index) {
    uint8_t r = 0, g = 0, b = 0;
    dib.GetPaletteEntry(index, r, g, b);
    return qRgb(r, g, b);
}

} // namespace

QImage DibToImage(const CDib& dib) {
    QImage::Format format = QImage::Format_Invalid;
    switch (dib.BitCount()) {
    case 1:
        format = QImage::Format_Mono; // first pixel in the high bit, as in the bitmap
        break;
    case 8:
        format = QImage::Format_Indexed8;
        break;
    case 24:
        format = QImage::Format_BGR888;
        break;
    default:
        return {};
    }
    QImage image(dib.Width(), dib.Height(), format);
    if (image.isNull()) {
        return {};
    }
    if (dib.PaletteEntries() > 0) {
        QList<QRgb> table;
        for (int i = 0; i < dib.PaletteEntries(); ++i) {
            table.push_back(PaletteColour(dib, i));
        }
        image.setColorTable(table);
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(dib.Width()) * dib.BitCount() + 7) / 8;
    for (int y = 0; y < dib.Height(); ++y) {
        std::memcpy(image.scanLine(y), dib.TopDownRow(y), rowBytes);
    }
    return image;
}

int ViewerReductionFactor(int width, int height, long long maxPixels) {
    for (int factor = 1; factor < 32; factor *= 2) {
        const long long w = width / factor;
        const long long h = height / factor;
        if (w * h <= maxPixels && w <= CDib::kMaxSide && h <= CDib::kMaxSide) {
            return factor;
        }
    }
    return 32;
}
