#pragma once

#include <cstddef>
#include <cstdint>

// The Orientation entry (tag 0x0112) of the first image directory of an
// EXIF block: the body of a JPEG APP1 segment, "Exif\0\0" and a TIFF-style
// header first. 1 to 8; 1 for a block without the entry and for anything
// short, out of bounds or of the wrong type, and for a directory that runs
// past the block. Only that one directory is read, so no chain of offsets
// is followed and a loop of them costs nothing.
[[nodiscard]] int ExifOrientation(const uint8_t* block, std::size_t size);
