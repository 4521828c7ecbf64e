/*
 * Puts an integer-handle interface over CJpegReader objects. PhotelOpen makes a reader and files
 * it in one process-wide table; the other calls look it up there by handle, return 0 when it is
 * not found, and otherwise pass the work on to it until PhotelClose removes it.
 */
#include "imaging/Photel.h"

#include <memory>
#include <new>

#include "imaging/HandleTable.h"
#include "imaging/JpegReader.h"

namespace {

// Built at the first call, which C++ guarantees happens once even when threads race for it.
CHandleTable<CJpegReader>& Readers() {
    static CHandleTable<CJpegReader> table;
    return table;
}

} // namespace

int PhotelOpen(const char* path, int /*flags*/) {
    if (path == nullptr) {
        return 0;
    }
    try {
        auto reader = std::make_shared<CJpegReader>();
        if (!reader->Open(path)) {
            return 0;
        }
        // Reached only after Open succeeded, so a file that cannot be read never takes up a
        // handle.
        return Readers().Add(std::move(reader));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int PhotelClose(int handle) {
    return Readers().Remove(handle) ? 1 : 0;
}

int PhotelInfo(int handle, int32_t* info) {
    const auto reader = Readers().Find(handle);
    if (!reader || info == nullptr) {
        return 0;
    }
    info[kPhotelInfoWidth] = reader->Width();
    info[kPhotelInfoHeight] = reader->Height();
    info[kPhotelInfoBitsPerPixel] = reader->BitsPerPixel();
    return 1;
}

int PhotelOrientation(int handle, int* orientation) {
    const auto reader = Readers().Find(handle);
    if (!reader || orientation == nullptr) {
        return 0;
    }
    *orientation = reader->Orientation();
    return 1;
}

int PhotelReducedSize(int handle, int factor, int* width, int* height, int* x) {
    const auto reader = Readers().Find(handle);
    if (!reader || width == nullptr || height == nullptr || x == nullptr) {
        return 0;
    }
    // The reader's own 1 or 0 is the result.
    return reader->ReducedSize(factor, *width, *height, *x);
}

int PhotelReadReduced(int handle, int factor, void* bits, int x, int stride,
                      ImageProgressProc progress) {
    const auto reader = Readers().Find(handle);
    return reader ? reader->ReadReduced(factor, bits, x, stride, progress) : 0;
}
