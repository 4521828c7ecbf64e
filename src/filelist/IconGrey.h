#pragma once

#include <cstdint>

// The grey a colour pixel of a type icon turns into when the file's picture
// could not be made: luminance 0.299 R + 0.587 G + 0.114 B plus 60,
// truncated and capped at 255, mapped through a fixed table of greys.
[[nodiscard]] int IconLuminance(int red, int green, int blue);
// The grey level (red = green = blue) for a luminance of 0..255; values
// outside are clamped.
uint8_t GreyForLuminance(int luminance);
inline uint8_t IconGrey(int red, int green, int blue) {
    return GreyForLuminance(IconLuminance(red, green, blue));
}
