/*
 * Turns a colour into one of a fixed set of greys in two steps: a weighted, brightened luminance,
 * then a table lookup that takes the last step not above it.
 */
#include "filelist/IconGrey.h"

#include <algorithm>

namespace {

struct GreyStep {
    int lowest; // the first luminance that maps to grey
    uint8_t grey;
};
// Ascending; each step holds up to the next one's lowest value.
constexpr GreyStep kGreySteps[] = {
    {0, 0x00},   {12, 0x16},  {26, 0x1C},  {32, 0x22},  {38, 0x29},  {47, 0x33},  {55, 0x39},
    {62, 0x42},  {72, 0x4D},  {82, 0x55},  {94, 0x66},  {111, 0x77}, {124, 0x80}, {132, 0x86},
    {143, 0x96}, {165, 0xB2}, {186, 0xC0}, {198, 0xCB}, {204, 0xCC}, {210, 0xD7}, {219, 0xDD},
    {225, 0xE3}, {231, 0xEA}, {238, 0xF1}, {245, 0xF8}, {252, 0xFF},
};

} // namespace

int IconLuminance(int red, int green, int blue) {
    // The added 60 lifts dark pixels: black gives 60 and ends as 0x39, while pure red gives
    // 136.245, cut to 136, and ends as 0x86.
    const double luminance = 0.299 * red + 0.587 * green + 0.114 * blue + 60.0;
    return std::min(255, static_cast<int>(luminance));
}

uint8_t GreyForLuminance(int luminance) {
    const int value = std::clamp(luminance, 0, 255);
    uint8_t grey = kGreySteps[0].grey;
    // Stopping at the first larger step is right only while the table stays ascending.
    for (const GreyStep& step : kGreySteps) {
        if (value < step.lowest)
            break;
        grey = step.grey;
    }
    return grey;
}
