// libFuzzer target for the bitmap reader: bytes taken over as a packed
// bitmap, then every row and palette entry read as a painter would.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/Dib.h"

namespace {

// Reads every byte of every row, so a row past the block is seen.
void ReadAllRows(const CDib& dib) {
    const int height = dib.Height();
    const int stride = dib.Stride();
    volatile uint8_t sink = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = dib.TopDownRow(y);
        if (!row)
            __builtin_trap(); // every row of an adopted bitmap exists
        for (int x = 0; x < stride; ++x)
            sink = sink ^ row[x];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDib dib = CDib::Adopt(std::vector<uint8_t>(data, data + size));
    if (!dib)
        return 0;
    if (dib.Width() <= 0 || dib.Width() > CDib::kMaxSide || dib.Size() != size)
        __builtin_trap();
    if (dib.Height() > 0)
        ReadAllRows(dib);
    uint8_t red, green, blue;
    for (int i = 0; i < dib.PaletteEntries(); ++i)
        if (!dib.GetPaletteEntry(i, red, green, blue))
            __builtin_trap();
    return 0;
}
