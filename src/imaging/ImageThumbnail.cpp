/*
 * Makes small, upright bitmaps and reads page facts through handle-based reader functions. Each
 * entry point opens a handle that closes itself on return and checks the header facts. For a
 * thumbnail it then asks for the reduced size, allocates a bitmap of that size, lets the reader
 * fill it and turns it. The caller's result is written only after the last step that can fail, so
 * a 0 leaves it as it was.
 */
#include "imaging/ImageThumbnail.h"

#include <cstdint>

#include "imaging/Orientation.h"
#include "imaging/Photel.h"
#include "imaging/Rastrel.h"

namespace {

// Closes a reader handle on every path.
class CReaderHandle {
public:
    using CloseFn = int (*)(int);
    CReaderHandle(int handle, CloseFn close) : m_handle(handle), m_close(close) {}
    ~CReaderHandle() {
        // A refused handle was never opened, so it must not reach the close function.
        if (IsOpen()) {
            m_close(m_handle);
        }
    }
    // A copy would close the same handle a second time.
    CReaderHandle(const CReaderHandle&) = delete;
    CReaderHandle& operator=(const CReaderHandle&) = delete;
    // The failure value of an open is 0; -1 is refused as well.
    bool IsOpen() const { return m_handle != 0 && m_handle != -1; }
    int Get() const { return m_handle; }

private:
    int m_handle;
    CloseFn m_close;
};

bool IsSingleBitPage(const int32_t* info) {
    return info[kRastrelInfoSamplesPerPixel] == 1 && info[kRastrelInfoBitsPerSample] == 1;
}

void SetBilevelPalette(CDib& dib, int photometric) {
    const uint8_t zero = photometric == 0 ? 255 : 0;
    const uint8_t one = photometric == 0 ? 0 : 255;
    dib.SetPaletteEntry(0, zero, zero, zero);
    dib.SetPaletteEntry(1, one, one, one);
}

// Page count and page-0 facts of a TIFF whose first page has one 1-bit
// sample.
bool ReadBilevelFirstPage(const CReaderHandle& tiff, int& pages, int32_t* info) {
    // The order matters: the handle is used only once it is known to be open, and info is judged
    // only after the reader has filled it.
    return tiff.IsOpen() && RastrelPageCount(tiff.Get(), &pages) &&
           RastrelPageInfo(tiff.Get(), 0, info) && IsSingleBitPage(info);
}

// A failed query does not fail the picture; it is then shown as stored.
int JpegOrientation(const CReaderHandle& jpeg) {
    int orientation = kOrientationNormal;
    return PhotelOrientation(jpeg.Get(), &orientation) ? orientation : kOrientationNormal;
}

// The picture as the screen shows it, and the full size the same way round.
int TakeOriented(CDib dib, int orientation, int width, int height, int pages,
                 ThumbnailResult& result) {
    CDib turned = OrientDib(std::move(dib), orientation);
    if (!turned) {
        return 0;
    }
    result.bitmap = std::move(turned);
    result.pageCount = pages;
    // The full size goes through the same axis swap as the bitmap: a stored 4000 x 3000 picture
    // with orientation 6 is reported as 3000 x 4000.
    OrientedSize(orientation, width, height, result.width, result.height);
    return 1;
}

} // namespace

int MakeJpegThumbnail(const char* path, ImageProgressProc progress, ThumbnailResult& result) {
    CReaderHandle jpeg(PhotelOpen(path, 0), PhotelClose);
    int32_t info[kPhotelInfoFields] = {};
    if (!jpeg.IsOpen() || !PhotelInfo(jpeg.Get(), info)) {
        return 0;
    }
    const int depth = info[kPhotelInfoBitsPerPixel];
    // The depth also sets the bitmap's format and row stride below, so other depths are refused
    // before anything is allocated.
    if (depth != 8 && depth != 24) {
        return 0;
    }
    const int width = info[kPhotelInfoWidth];
    const int height = info[kPhotelInfoHeight];
    // The target is square, so the stored size serves here even when the orientation swaps the
    // axes later.
    const int factor = ReductionFactor(kThumbnailSide, kThumbnailSide, width, height);
    int w = 0, h = 0, x = 0;
    // x belongs to this factor and goes back unchanged into the read call.
    if (!PhotelReducedSize(jpeg.Get(), factor, &w, &h, &x)) {
        return 0;
    }
    CDib dib = AllocateDib(w, h, depth);
    if (!dib || !PhotelReadReduced(jpeg.Get(), factor, dib.Bits(), x,
                                   static_cast<int>(DibStride(w, depth)), progress)) {
        return 0;
    }
    return TakeOriented(std::move(dib), JpegOrientation(jpeg), width, height, 1, result);
}

int MakeTiffThumbnail(const char* path, ImageProgressProc progress, ThumbnailResult& result) {
    CReaderHandle tiff(RastrelOpen(path, 0), RastrelClose);
    int pages = 0;
    int32_t info[kRastrelInfoFields] = {};
    if (!ReadBilevelFirstPage(tiff, pages, info)) {
        return 0;
    }
    const int width = info[kRastrelInfoWidth];
    const int height = info[kRastrelInfoHeight];
    const int factor = ReductionFactor(kThumbnailSide, kThumbnailSide, width, height);
    int w = 0, h = 0, x = 0;
    if (!RastrelReducedSize(tiff.Get(), 0, factor, &w, &h, &x)) {
        return 0;
    }
    CDib dib = AllocateDib(w, h, 1);
    if (!dib) {
        return 0;
    }
    // The palette has to be in place before TakeOriented, because turning the picture copies the
    // entries into a new bitmap.
    SetBilevelPalette(dib, info[kRastrelInfoPhotometric]);
    if (!RastrelReadReduced(tiff.Get(), 0, factor, dib.Bits(), x, static_cast<int>(DibStride(w, 1)),
                            progress)) {
        return 0;
    }
    return TakeOriented(std::move(dib), info[kRastrelInfoOrientation], width, height, pages,
                        result);
}

int ReadJpegImageInfo(const char* path, int& pageCount, int& width, int& height) {
    CReaderHandle jpeg(PhotelOpen(path, 0), PhotelClose);
    int32_t info[kPhotelInfoFields] = {};
    if (!jpeg.IsOpen() || !PhotelInfo(jpeg.Get(), info)) {
        return 0;
    }
    pageCount = 1;
    OrientedSize(JpegOrientation(jpeg), info[kPhotelInfoWidth], info[kPhotelInfoHeight], width,
                 height);
    return 1;
}

int ReadTiffImageInfo(const char* path, int& pageCount, int& width, int& height) {
    CReaderHandle tiff(RastrelOpen(path, 0), RastrelClose);
    int pages = 0;
    int32_t info[kRastrelInfoFields] = {};
    // The same test as for the thumbnail, so both functions accept the same kind of first page.
    if (!ReadBilevelFirstPage(tiff, pages, info)) {
        return 0;
    }
    pageCount = pages;
    OrientedSize(info[kRastrelInfoOrientation], info[kRastrelInfoWidth], info[kRastrelInfoHeight],
                 width, height);
    return 1;
}
