#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Raster.h"

struct tiff;

// Writes 1-bit CCITT Group 4 TIFF files, one page at a time, into memory.
class CTiffG4Writer {
public:
    // whiteIsZero picks the photometric interpretation: fax-style
    // "min is white" (black dots are 1) or "min is black".
    CTiffG4Writer(bool whiteIsZero, int dotsPerInchX, int dotsPerInchY);
    ~CTiffG4Writer();
    CTiffG4Writer(const CTiffG4Writer&) = delete;
    CTiffG4Writer& operator=(const CTiffG4Writer&) = delete;

    int Open(std::string& error);
    // Pixels darker than mid-grey become black.
    int AddPage(const CRaster& page, int pageIndex, int pageCount, std::string& error);
    // Finishes the file and hands its bytes over.
    int Close(std::vector<uint8_t>& out, std::string& error);

    // The memory the libtiff client callbacks read and write.
    struct Stream {
        std::vector<uint8_t> bytes;
        uint64_t position = 0;
    };

private:
    struct TiffCloser {
        void operator()(tiff* t) const;
    };

    void PackRow(const CRaster& page, int y, std::vector<uint8_t>& bits) const;

    bool m_whiteIsZero;
    int m_dpiX;
    int m_dpiY;
    Stream m_stream;
    std::unique_ptr<tiff, TiffCloser> m_tiff;
};
