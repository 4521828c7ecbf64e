/*
 * Exposes TIFF readers as plain functions keyed by integer handle. Opening puts a new reader in a
 * table shared by the process, and the other calls find it there, check the caller's pointers
 * where they write through them, and pass the work on. Locking for the TIFF data itself happens
 * inside the reader, not here.
 */
#include "imaging/Rastrel.h"

#include <memory>
#include <new>

#include "imaging/HandleTable.h"
#include "imaging/TiffReader.h"

namespace {

// The table is built on the first call, and C++ makes that initialisation thread-safe.
CHandleTable<CTiffReader>& Readers() {
    static CHandleTable<CTiffReader> table;
    return table;
}

} // namespace

int RastrelOpen(const char* path, int /*flags*/) {
    if (path == nullptr) {
        return 0;
    }
    try {
        auto reader = std::make_shared<CTiffReader>();
        if (!reader->Open(path)) {
            return 0;
        }
        // Reached after a successful open, so a file that fails to open never gets a handle.
        return Readers().Add(std::move(reader));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int RastrelClose(int handle) {
    return Readers().Remove(handle) ? 1 : 0;
}

int RastrelPageCount(int handle, int* pages) {
    const auto reader = Readers().Find(handle);
    return reader && pages != nullptr ? reader->PageCount(*pages) : 0;
}

int RastrelPageInfo(int handle, int page, int32_t* info) {
    const auto reader = Readers().Find(handle);
    CTiffReader::PageFacts facts;
    // The order matters: the page is read last, into a local copy, so on failure info stays
    // untouched.
    if (!reader || info == nullptr || !reader->GetPageFacts(page, facts)) {
        return 0;
    }
    info[kRastrelInfoPage] = page;
    info[kRastrelInfoWidth] = facts.width;
    info[kRastrelInfoHeight] = facts.height;
    info[kRastrelInfoSamplesPerPixel] = facts.samplesPerPixel;
    info[kRastrelInfoBitsPerSample] = facts.bitsPerSample;
    info[kRastrelInfoCompression] = facts.compression;
    info[kRastrelInfoPhotometric] = facts.photometric;
    info[kRastrelInfoXDpi] = facts.xDpi;
    info[kRastrelInfoYDpi] = facts.yDpi;
    info[kRastrelInfoPlanar] = facts.planar;
    info[kRastrelInfoTiled] = facts.tiled;
    info[kRastrelInfoOrientation] = facts.orientation;
    return 1;
}

int RastrelReducedSize(int handle, int page, int factor, int* width, int* height, int* x) {
    const auto reader = Readers().Find(handle);
    if (!reader || width == nullptr || height == nullptr || x == nullptr) {
        return 0;
    }
    // Dereferenced after the null tests above, because the reader writes through references.
    return reader->ReducedSize(page, factor, *width, *height, *x);
}

int RastrelReadReduced(int handle, int page, int factor, void* bits, int x, int stride,
                       ImageProgressProc progress) {
    const auto reader = Readers().Find(handle);
    return reader ? reader->ReadReduced(page, factor, bits, x, stride, progress) : 0;
}
