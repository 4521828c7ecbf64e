/*
 * Turns pictures and sizes the way an orientation value asks. One table of axis swaps and
 * mirrorings drives it all, so the size from OrientedSize and the pixels from OrientPixels agree.
 * OrientDib allocates the turned bitmap, copies the palette and describes both bitmaps as rows
 * from the top down for OrientPixels. An unknown value leaves the picture as stored.
 */
#include "imaging/Orientation.h"

#include <array>
#include <cstring>

namespace {

// Index: the orientation value; entry 0 stands for any unknown value.
constexpr std::array<OrientationStep, 9> kSteps = {{
    {false, false, false}, // unknown: as stored
    {false, false, false}, // 1 top-left
    {false, true, false},  // 2 top-right: mirrored
    {false, true, true},   // 3 bottom-right: turned half round
    {false, false, true},  // 4 bottom-left: upside down
    {true, false, false},  // 5 left-top: transposed
    {true, false, true},   // 6 right-top: turned a quarter clockwise
    {true, true, true},    // 7 right-bottom: transversed
    {true, true, false},   // 8 left-bottom: turned a quarter anticlockwise
}};

bool IsKnown(int orientation) {
    return orientation >= 1 && orientation < static_cast<int>(kSteps.size());
}

bool IsSupportedDepth(int bits) {
    return bits == 1 || bits == 8 || bits == 24 || bits == 32;
}

// The pixel loop has no bounds checks of its own and relies on this test: the target must have
// exactly the oriented size and the same depth.
bool Fits(int orientation, const PixelRows& from, const MutablePixelRows& to) {
    int w = 0, h = 0;
    OrientedSize(orientation, from.width, from.height, w, h);
    return from.top != nullptr && to.top != nullptr && from.width > 0 && from.height > 0 &&
           from.bits == to.bits && IsSupportedDepth(from.bits) && to.width == w && to.height == h;
}

void CopyPixel(const uint8_t* fromRow, int fromX, uint8_t* toRow, int toX, int bits) {
    if (bits == 1) {
        // The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x80 >> 2 = 0x20. Bits are
        // only set and never cleared, so 1-bit target rows must be zero beforehand.
        if ((fromRow[fromX >> 3] >> (7 - (fromX & 7)) & 1) != 0) {
            toRow[toX >> 3] = static_cast<uint8_t>(toRow[toX >> 3] | 0x80 >> (toX & 7));
        }
        return;
    }
    const int bytes = bits / 8;
    std::memcpy(toRow + static_cast<std::ptrdiff_t>(toX) * bytes,
                fromRow + static_cast<std::ptrdiff_t>(fromX) * bytes, static_cast<size_t>(bytes));
}

} // namespace

OrientationStep OrientationStepOf(int orientation) {
    return kSteps[IsKnown(orientation) ? static_cast<size_t>(orientation) : 0];
}

int KnownOrientation(int orientation) {
    return IsKnown(orientation) ? orientation : kOrientationNormal;
}

// The inputs are taken by value, so a caller may pass the same variables as outputs.
void OrientedSize(int orientation, int width, int height, int& screenWidth, int& screenHeight) {
    const bool swaps = OrientationStepOf(orientation).swapsAxes;
    screenWidth = swaps ? height : width;
    screenHeight = swaps ? width : height;
}

int OrientPixels(const PixelRows& from, const MutablePixelRows& to, int orientation) {
    if (!Fits(orientation, from, to)) {
        return 0;
    }
    const OrientationStep s = OrientationStepOf(orientation);
    for (int y = 0; y < to.height; ++y) {
        uint8_t* toRow = to.top + to.step * y;
        for (int x = 0; x < to.width; ++x) {
            // Works backwards from each target pixel to its source. The swap comes first because
            // the mirroring uses the source's width and height. For orientation 6 and a stored 4 x
            // 3 picture, target (0, 0) gives sx = 0 and sy = 3 - 1 - 0 = 2, the stored bottom-left
            // pixel.
            int sx = s.swapsAxes ? y : x;
            int sy = s.swapsAxes ? x : y;
            sx = s.mirrorX ? from.width - 1 - sx : sx;
            sy = s.mirrorY ? from.height - 1 - sy : sy;
            CopyPixel(from.top + from.step * sy, sx, toRow, x, from.bits);
        }
    }
    return 1;
}

CDib OrientDib(CDib dib, int orientation) {
    if (!dib || KnownOrientation(orientation) == kOrientationNormal) {
        return dib;
    }
    int w = 0, h = 0;
    OrientedSize(orientation, dib.Width(), dib.Height(), w, h);
    CDib out = AllocateDib(w, h, dib.BitCount());
    // Pixels are copied as palette indexes, unchanged, so both bitmaps need palettes of the same
    // length.
    if (!out || out.PaletteEntries() != dib.PaletteEntries()) {
        return CDib();
    }
    for (int i = 0; i < dib.PaletteEntries(); ++i) {
        uint8_t r = 0, g = 0, b = 0;
        if (dib.GetPaletteEntry(i, r, g, b)) {
            out.SetPaletteEntry(i, r, g, b);
        }
    }
    // Bitmap rows are stored bottom-up: the top row is the last one.
    const PixelRows from{dib.Bits() + static_cast<std::ptrdiff_t>(dib.Height() - 1) * dib.Stride(),
                         -static_cast<std::ptrdiff_t>(dib.Stride()), dib.Width(), dib.Height(),
                         dib.BitCount()};
    // The target is described in the same way with its own stride, which differs from the source's
    // when the axes swap and the row lengths change.
    const MutablePixelRows to{out.Bits() + static_cast<std::ptrdiff_t>(h - 1) * out.Stride(),
                              -static_cast<std::ptrdiff_t>(out.Stride()), w, h, out.BitCount()};
    return OrientPixels(from, to, orientation) ? std::move(out) : CDib();
}
