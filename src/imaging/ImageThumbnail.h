#pragma once

#include "imaging/Dib.h"
#include "imaging/ImageProgress.h"

// The thumbnail and image-information steps for JPEG and TIFF files, over
// the Photel and Rastrel readers. 1 when a picture (or the information) was
// made, 0 when not; a file that gives no picture is no error. After a 0 the
// caller tells a stop from a file without a picture by its own stop flag.
// Pictures and sizes are the way round the file's orientation (EXIF in a
// JPEG, the Orientation tag in a TIFF) shows them.

// Reduced pictures keep more than this many pixels per side when the file
// has them.
inline constexpr int kThumbnailSide = 160;

struct ThumbnailResult {
    CDib bitmap;
    int pageCount = 0;
    int width = 0; // full size of the (first) page in pixels, as shown
    int height = 0;
};

// A JPEG of 8 or 24 bits, reduced by ReductionFactor(160, 160, w, h).
[[nodiscard]] int MakeJpegThumbnail(const char* path, ImageProgressProc progress,
                                    ThumbnailResult& result);
// The first page of a TIFF of one 1-bit sample, reduced the same way; the
// palette is white, black for photometric interpretation 0 and black,
// white otherwise.
[[nodiscard]] int MakeTiffThumbnail(const char* path, ImageProgressProc progress,
                                    ThumbnailResult& result);

// Page count and the full size of the first page, from the headers only.
[[nodiscard]] int ReadJpegImageInfo(const char* path, int& pageCount, int& width, int& height);
// Only for TIFF files whose first page has one 1-bit sample.
[[nodiscard]] int ReadTiffImageInfo(const char* path, int& pageCount, int& width, int& height);
