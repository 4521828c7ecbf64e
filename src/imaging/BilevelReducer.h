#pragma once

#include <cstdint>
#include <vector>

// Shrinks 1-bit rows by a factor in both directions as they arrive, so a
// page is never held at full size. A reduced pixel is ink when at least a
// quarter of its factor x factor box is ink: thin strokes of text survive
// without the page turning black. Rows are packed with the first pixel in
// the high bit; which bit value is ink follows the file's photometric
// interpretation, and the reduced rows keep the file's bit values.
class CBilevelReducer {
public:
    // outWidth reduced pixels per row; factor 1, 2, 4, 8, 16 or 32.
    CBilevelReducer(int outWidth, int factor, bool inkIsOne);

    // Adds one source row of at least outWidth * factor pixels. True when
    // factor rows are gathered and TakeRow gives the reduced row.
    bool AddRow(const uint8_t* row);
    // Writes (outWidth + 7) / 8 bytes, padding bits 0, and starts anew.
    void TakeRow(uint8_t* out);

private:
    void CountRow(const uint8_t* row);

    int m_width;
    int m_factor;
    bool m_inkIsOne;
    int m_rows = 0;
    std::vector<uint16_t> m_setBits; // per reduced pixel, over the gathered rows
    std::vector<uint8_t> m_copy;     // factor 1: the row itself
};
