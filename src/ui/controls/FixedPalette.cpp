/*
 * Builds a 256-colour table at compile time from two sources: 40 entries pinned to given indices
 * and a 6 by 6 by 6 colour cube poured into the indices left over. The pinned entries go in first
 * and mark their slots as taken, so the cube steps around them. FixedPalette hands out a reference
 * to this one constant table.
 */
#include "ui/controls/FixedPalette.h"

#include <cstddef>

namespace {

struct PaletteEntry {
    int index;
    PaletteColor color;
};

constexpr PaletteColor Grey(uint8_t level) {
    return {level, level, level};
}

constexpr PaletteEntry kFixedEntries[] = {
    {1, {128, 0, 0}},      {2, {0, 128, 0}},       {3, {128, 128, 0}},    {4, {0, 0, 128}},
    {5, {128, 0, 128}},    {6, {0, 128, 128}},     {7, {192, 192, 192}},  {8, {192, 220, 192}},
    {9, {212, 208, 200}},  {14, Grey(22)},         {15, Grey(28)},        {16, Grey(34)},
    {17, Grey(41)},        {18, Grey(85)},         {19, Grey(77)},        {20, Grey(66)},
    {21, Grey(57)},        {22, {255, 124, 128}},  {23, {255, 80, 80}},   {24, {214, 0, 147}},
    {25, {204, 236, 255}}, {26, {239, 214, 198}},  {27, {231, 231, 214}}, {28, {173, 169, 144}},
    {233, {165, 0, 33}},   {234, Grey(95)},        {235, Grey(119)},      {236, Grey(134)},
    {237, Grey(150)},      {238, Grey(203)},       {239, Grey(178)},      {240, Grey(215)},
    {241, Grey(221)},      {242, Grey(227)},       {243, Grey(234)},      {244, Grey(241)},
    {245, Grey(248)},      {246, {255, 251, 240}}, {247, {58, 110, 165}}, {248, {128, 128, 128}},
};

constexpr uint8_t kCubeLevels[] = {0, 51, 102, 153, 204, 255};

constexpr std::array<PaletteColor, kFixedPaletteSize> BuildPalette() {
    std::array<PaletteColor, kFixedPaletteSize> palette{};
    std::array<bool, kFixedPaletteSize> taken{};
    for (const PaletteEntry& entry : kFixedEntries) {
        palette[static_cast<std::size_t>(entry.index)] = entry.color;
        taken[static_cast<std::size_t>(entry.index)] = true;
    }
    // The cube fills the free indices in order: black first, white last.
    std::size_t next = 0;
    for (uint8_t red : kCubeLevels) {
        for (uint8_t green : kCubeLevels) {
            for (uint8_t blue : kCubeLevels) {
                // Indices 1 to 9 are taken, so after black at 0 the colour (0, 0, 51) lands on 10;
                // (0, 0, 204) lands on 13, and (0, 0, 255) skips 14 to 28 and lands on 29.
                while (taken[next])
                    ++next;
                palette[next] = {red, green, blue};
                taken[next] = true;
            }
        }
    }
    return palette;
}

constexpr std::array<PaletteColor, kFixedPaletteSize> kPalette = BuildPalette();

// The cube has 6 * 6 * 6 = 216 colours; one more pinned entry would push the search for a free
// slot past the end of the table.
static_assert(std::size(kFixedEntries) + 216 == kFixedPaletteSize, "40 fixed entries");
static_assert(kPalette[0].red == 0 && kPalette[0].green == 0 && kPalette[0].blue == 0);
// A pinned index used twice would leave a slot free at the end, and white would land before 255.
static_assert(kPalette[255].red == 255 && kPalette[255].green == 255 && kPalette[255].blue == 255);

} // namespace

const std::array<PaletteColor, kFixedPaletteSize>& FixedPalette() {
    return kPalette;
}
