#pragma once

#include <cstdint>

#include "imaging/ImageProgress.h"

// The TIFF reader's operations, handle-based. Every function returns 1 for
// success and 0 for failure. RastrelOpen returns a handle (1, 2, 3, ...)
// or 0 when the file cannot be read as a TIFF; every other operation on 0,
// -1, a closed or an unknown handle fails. Pages count from 0. Handles may
// be used from any thread; calls on one handle are served one at a time.

// RastrelPageInfo's fields, signed 32-bit each.
inline constexpr int kRastrelInfoPage = 0;
inline constexpr int kRastrelInfoWidth = 1;
inline constexpr int kRastrelInfoHeight = 2;
inline constexpr int kRastrelInfoSamplesPerPixel = 3;
inline constexpr int kRastrelInfoBitsPerSample = 4;
inline constexpr int kRastrelInfoCompression = 5; // the TIFF code: 1 none, 3 G3, 4 G4, ...
inline constexpr int kRastrelInfoPhotometric = 6; // 0 white is zero, 1 black is zero, ...
inline constexpr int kRastrelInfoXDpi = 7;        // 0 when unknown
inline constexpr int kRastrelInfoYDpi = 8;
inline constexpr int kRastrelInfoPlanar = 9;
inline constexpr int kRastrelInfoTiled = 10; // 1 tiled, 0 strips
inline constexpr int kRastrelInfoOrientation = 11;
inline constexpr int kRastrelInfoFields = 12;

// flags: 0 (no other value is defined).
[[nodiscard]] int RastrelOpen(const char* path, int flags);
int RastrelClose(int handle);
[[nodiscard]] int RastrelPageCount(int handle, int* pages);
// Writes kRastrelInfoFields values.
[[nodiscard]] int RastrelPageInfo(int handle, int page, int32_t* info);
// The page's size reduced by factor (1, 2, 4, 8, 16 or 32): width / factor
// by height / factor, and a value x to hand to RastrelReadReduced unchanged.
[[nodiscard]] int RastrelReducedSize(int handle, int page, int factor, int* width, int* height,
                                     int* x);
// Fills the bottom-up rows of a 1-bit bitmap of the reduced size, stride
// bytes apart, for a page of one 1-bit sample. The bits keep the file's
// values: with photometric interpretation 0, 1 is black. A reduced pixel is
// black when at least a quarter of the pixels it stands for are. progress
// (may be null) is polled per band of rows; when it returns 0 the read
// stops and fails.
[[nodiscard]] int RastrelReadReduced(int handle, int page, int factor, void* bits, int x,
                                     int stride, ImageProgressProc progress);
