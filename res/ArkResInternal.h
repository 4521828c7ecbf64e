#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One text of the catalogue.
struct ArkResText {
    unsigned id;
    const char* text;
};

// The catalogue, sorted by ID.
const ArkResText* ArkResTexts(std::size_t& count);

// Generated images: BMP file images for bitmaps, PNG file images for icons.
// Empty when the ID has no image of that kind.
const std::vector<uint8_t>& ArkResBitmap(unsigned id);
const std::vector<uint8_t>& ArkResIcon(unsigned id);

// Menus, accelerators, the tool bar and dialog texts: UTF-8 text data
// (the formats are described in ArkResFrame.cpp); null when the ID has no
// resource of that type.
const char* ArkResTextResource(unsigned id, unsigned type);
