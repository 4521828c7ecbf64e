/*
 * Turns a packed bitmap block into a QImage that owns its pixels, so the block may go away
 * afterwards. The header is read field by field and checked against the block's size before any
 * palette entry or row is touched; then the palette is converted and the rows are copied in
 * reverse order.
 */
#include "imaging/gui/DibImage.h"

#include <cstring>

#include "imaging/Dib.h"

namespace {

// Assembled byte by byte, so the block needs no alignment; the bytes 28 00 00 00 (hex) give 40.
uint32_t Read32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

uint16_t Read16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// 4-bit pixels are widened to a byte each, as QImage has no 4-bit format.
QImage::Format FormatOf(int bits) {
    switch (bits) {
    case 1:
        return QImage::Format_Mono; // most significant bit first, as in the rows
    case 4:
    case 8:
        return QImage::Format_Indexed8;
    case 24:
        return QImage::Format_BGR888;
    default:
        return QImage::Format_Invalid;
    }
}

} // namespace

QImage DibToImage(const uint8_t* block, std::size_t size) {
    if (block == nullptr || size < CDib::kHeaderSize || Read32(block) != CDib::kHeaderSize)
        return QImage();
    const auto width = static_cast<int32_t>(Read32(block + 4));
    const auto height = static_cast<int32_t>(Read32(block + 8));
    const int bits = Read16(block + 14);
    const QImage::Format format = FormatOf(bits);
    if (format == QImage::Format_Invalid || width <= 0 || height <= 0 || width > CDib::kMaxSide ||
        height > CDib::kMaxSide)
        return QImage();
    const uint32_t used = Read32(block + 32);
    const int64_t entries = used != 0 ? used : DibPaletteEntries(bits);
    // A palette is refused above 8 bits and may not exceed what the depth can index: 16 entries at
    // 4 bits.
    if (bits > 8 ? used != 0 : entries > (int64_t{1} << bits))
        return QImage();
    const int64_t stride = DibStride(width, bits);
    const int64_t start = CDib::kHeaderSize + 4 * entries;
    // Summed in 64 bits; trailing bytes after the last row are allowed.
    if (start + stride * height > static_cast<int64_t>(size))
        return QImage();

    QImage image(width, height, format);
    if (image.isNull())
        return QImage();
    if (bits <= 8) {
        QList<QRgb> colours;
        for (int64_t i = 0; i < entries; ++i) {
            const uint8_t* entry = block + CDib::kHeaderSize + 4 * i;
            colours.append(qRgb(entry[2], entry[1], entry[0]));
        }
        // Pixels beyond a short palette show black rather than garbage.
        while (colours.size() < (bits == 1 ? 2 : 256))
            colours.append(qRgb(0, 0, 0));
        image.setColorTable(colours);
    }
    const uint8_t* rows = block + start;
    // Only the used bytes, as the two strides may differ: 10 pixels at 1 bit take (10 + 7) / 8 = 2
    // bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits + 7) / 8;
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = rows + stride * (height - 1 - y);
        uchar* target = image.scanLine(y);
        if (bits == 4) {
            for (int x = 0; x < width; ++x)
                target[x] = (x & 1) != 0 ? source[x / 2] & 0x0F : source[x / 2] >> 4;
        } else {
            std::memcpy(target, source, rowBytes);
        }
    }
    return image;
}

QImage DibToImage(const CDib& dib) {
    return DibToImage(dib.Header(), dib.Size());
}
