#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>

class CDib;

// A packed device-independent bitmap (bottom-up rows, 24-bit pixels in
// blue-green-red order, 1-, 4- and 8-bit pixels through the palette) as a
// top-down QImage. A null image for a block whose header, palette or size
// do not add up, or for a depth Qt is not given here (16 and 32 bits).
QImage DibToImage(const uint8_t* block, std::size_t size);
// The same for a bitmap in hand.
QImage DibToImage(const CDib& dib);
