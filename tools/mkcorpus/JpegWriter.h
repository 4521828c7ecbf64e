#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Raster.h"

// Baseline JPEG encoding of a grey or RGB raster with libjpeg-turbo.
class CJpegWriter {
public:
    // Appends nothing on failure; returns 1 on success, 0 with `error` set.
    static int Encode(const CRaster& raster, int quality, int dotsPerInch,
                      std::vector<uint8_t>& out, std::string& error);
};
