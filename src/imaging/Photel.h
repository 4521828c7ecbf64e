#pragma once

#include <cstdint>

#include "imaging/ImageProgress.h"

// The JPEG reader's operations, handle-based. Every function returns 1 for
// success and 0 for failure. PhotelOpen returns a handle (1, 2, 3, ...)
// or 0 when the file cannot be read as a JPEG; every other operation on 0,
// -1, a closed or an unknown handle fails. Handles may be used from any
// thread; calls on one handle are served one at a time.

// PhotelInfo's fields.
inline constexpr int kPhotelInfoWidth = 0;
inline constexpr int kPhotelInfoHeight = 1;
inline constexpr int kPhotelInfoBitsPerPixel = 2; // 8 grey, 24 colour, 32 CMYK
inline constexpr int kPhotelInfoFields = 3;

// flags: 0 (no other value is defined).
[[nodiscard]] int PhotelOpen(const char* path, int flags);
int PhotelClose(int handle);
// Writes kPhotelInfoFields values.
[[nodiscard]] int PhotelInfo(int handle, int32_t* info);
// The EXIF orientation of the file (1 to 8; 1 when it has none or its EXIF
// block is broken). The reads give the stored rows; Orientation.h turns them.
[[nodiscard]] int PhotelOrientation(int handle, int* orientation);
// The size reduced by factor (1, 2, 4, 8, 16 or 32): width / factor by
// height / factor, and a value x to hand to PhotelReadReduced unchanged.
[[nodiscard]] int PhotelReducedSize(int handle, int factor, int* width, int* height, int* x);
// Fills the bottom-up rows of a bitmap of the reduced size and the file's
// depth (8 or 24 bits, blue, green, red for colour; 32 bits for CMYK, as
// blue, green, red, 0), stride bytes apart.
// progress (may be null) is polled per band of rows; when it returns 0 the
// read stops and fails.
[[nodiscard]] int PhotelReadReduced(int handle, int factor, void* bits, int x, int stride,
                                    ImageProgressProc progress);
