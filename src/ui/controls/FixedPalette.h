#pragma once

#include <array>
#include <cstdint>

// The program's fixed 256-colour palette, kept as data: the 216 colours
// whose red, green and blue each take one of 0, 51, 102, 153, 204 and 255,
// and 40 further colours at fixed indices. Index 0 is black, index 255
// white. Displays of today need no palette; thumbnails and pictures that
// are reduced to 256 colours use this one.
struct PaletteColor {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

inline constexpr int kFixedPaletteSize = 256;

const std::array<PaletteColor, kFixedPaletteSize>& FixedPalette();
