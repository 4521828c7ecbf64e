/*
 * Adds up packed 1-bit rows as per-pixel counts and turns each full box into one output pixel.
 * Once AddRow returns true, TakeRow must follow before the next row, as it resets the counts and
 * the row number. Factor 1 copies the row instead of counting.
 */
#include "imaging/BilevelReducer.h"

#include <bit>
#include <cstring>

namespace {

std::size_t PackedBytes(int pixels) {
    return (static_cast<std::size_t>(pixels) + 7) / 8;
}

} // namespace

CBilevelReducer::CBilevelReducer(int outWidth, int factor, bool inkIsOne)
    : m_width(outWidth), m_factor(factor), m_inkIsOne(inkIsOne) {
    if (m_factor == 1) {
        m_copy.assign(PackedBytes(m_width), 0);
    } else {
        m_setBits.assign(static_cast<std::size_t>(m_width), 0);
    }
}

void CBilevelReducer::CountRow(const uint8_t* row) {
    // From 8 up a box spans whole bytes. A count reaches at most 32 * 32 = 1024, which fits
    // uint16_t.
    if (m_factor >= 8) {
        const int bytes = m_factor / 8;
        for (int x = 0; x < m_width; ++x) {
            const uint8_t* p = row + static_cast<std::size_t>(x) * bytes;
            int n = 0;
            for (int i = 0; i < bytes; ++i) {
                n += std::popcount(p[i]);
            }
            m_setBits[x] = static_cast<uint16_t>(m_setBits[x] + n);
        }
        return;
    }
    // Factors 2 and 4 divide 8, so a group never crosses a byte. With factor 4, x = 1 starts at
    // bit 4 and shift 0 takes the low nibble.
    const unsigned mask = (1u << m_factor) - 1;
    for (int x = 0; x < m_width; ++x) {
        const std::size_t bit = static_cast<std::size_t>(x) * m_factor;
        const unsigned shift = 8 - static_cast<unsigned>(bit & 7) - static_cast<unsigned>(m_factor);
        const unsigned group = (row[bit >> 3] >> shift) & mask;
        m_setBits[x] = static_cast<uint16_t>(m_setBits[x] + std::popcount(group));
    }
}

bool CBilevelReducer::AddRow(const uint8_t* row) {
    if (m_factor == 1) {
        std::memcpy(m_copy.data(), row, m_copy.size());
    } else {
        CountRow(row);
    }
    return ++m_rows == m_factor;
}

void CBilevelReducer::TakeRow(uint8_t* out) {
    const std::size_t bytes = PackedBytes(m_width);
    m_rows = 0;
    if (m_factor == 1) {
        std::memcpy(out, m_copy.data(), bytes);
        if (const int tail = m_width % 8; tail != 0) {
            out[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - tail));
        }
        return;
    }
    const int area = m_factor * m_factor;
    std::memset(out, 0, bytes);
    for (int x = 0; x < m_width; ++x) {
        const int set = m_setBits[x];
        const int ink = m_inkIsOne ? set : area - set;
        // With factor 2 one ink pixel of 4 is enough; with factor 8 it takes 16 of 64.
        const bool inkPixel = ink > 0 && ink * 4 >= area;
        // Sets the bit for ink when 1 is ink, and for paper when 0 is ink.
        if (inkPixel == m_inkIsOne) {
            out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
        }
        m_setBits[x] = 0;
    }
}
