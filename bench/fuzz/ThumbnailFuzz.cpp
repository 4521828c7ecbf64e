// libFuzzer target for the JPEG and TIFF thumbnail decoders (over libjpeg
// and libtiff). Input: the first byte picks the decoder, the rest is the
// image file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "imaging/ImageThumbnail.h"

namespace {

int GoOn(intptr_t) {
    return 1;
}

void CheckPicture(const ThumbnailResult& result) {
    if (!result.bitmap || result.bitmap.Width() <= 0 || result.bitmap.Height() <= 0 ||
        result.bitmap.Width() > CDib::kMaxSide || result.bitmap.Height() > CDib::kMaxSide)
        __builtin_trap(); // a made picture is a real bitmap
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool jpeg = data[0] % 2 == 0;
    const std::string path =
        CFuzzScratch::Write(jpeg ? "scan.jpg" : "scan.tif", data + 1, size - 1);
    int pages = 0, width = 0, height = 0;
    ThumbnailResult result;
    if (jpeg) {
        (void)ReadJpegImageInfo(path.c_str(), pages, width, height);
        if (MakeJpegThumbnail(path.c_str(), GoOn, result))
            CheckPicture(result);
    } else {
        (void)ReadTiffImageInfo(path.c_str(), pages, width, height);
        if (MakeTiffThumbnail(path.c_str(), GoOn, result))
            CheckPicture(result);
    }
    return 0;
}
