#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/Dib.h"

// The orientation value of EXIF and TIFF (1 to 8) says how the stored rows
// reach the screen. Every value is one step of this form: the axes swapped
// or not, then columns and rows mirrored or not; any other value is 1.
struct OrientationStep {
    bool swapsAxes; // stored rows become screen columns
    bool mirrorX;   // counted in stored columns
    bool mirrorY;   // counted in stored rows
};

inline constexpr int kOrientationNormal = 1;

// The step of an orientation value; the value 1 for one outside 1 to 8.
[[nodiscard]] OrientationStep OrientationStepOf(int orientation);
// The value itself when it is 1 to 8, else 1.
[[nodiscard]] int KnownOrientation(int orientation);
// The size on screen of a stored width x height picture.
void OrientedSize(int orientation, int width, int height, int& screenWidth, int& screenHeight);

// Rows of pixels in memory: row 0 is the top stored row, the next row lies
// step bytes on (negative for bottom-up bitmaps). 1 (most significant bit
// first), 8, 24 or 32 bits per pixel.
struct PixelRows {
    const uint8_t* top = nullptr;
    std::ptrdiff_t step = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
};
struct MutablePixelRows {
    uint8_t* top = nullptr;
    std::ptrdiff_t step = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
};

// Writes the stored pixels of from into to as the screen shows them. to has
// the oriented size and the same depth; the pixels 1-bit rows leave unused
// must be zero beforehand. 1 on success, 0 for rows that do not fit.
[[nodiscard]] int OrientPixels(const PixelRows& from, const MutablePixelRows& to, int orientation);
// The bitmap as the screen shows it, palette kept: the bitmap itself for
// orientation 1, else a new one (empty when it cannot be allocated).
CDib OrientDib(CDib dib, int orientation);
