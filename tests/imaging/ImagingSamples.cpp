/*
 * Makes the image files that the imaging tests read, and captures what is printed to stderr
 * meanwhile. A sample folder object owns a temporary directory: the constructor creates it, the
 * write methods put files in it and return their paths, and the destructor deletes it with its
 * contents. Corpus samples are built in memory by MakeCorpusFile and then go through Write, while
 * the TIFF writers take a full path and produce the file through libtiff, returning false as soon
 * as opening or writing a row or tile fails.
 */
#include "ImagingSamples.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <tiffio.h>

CSampleFolder::CSampleFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ark-imaging-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a
    // null character.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // If no directory can be made, m_path stays empty, and the destructor then has nothing to
    // remove.
    if (mkdtemp(buf.data()) != nullptr) {
        m_path = std::string(buf.data()) + "/";
    }
}

CSampleFolder::~CSampleFolder() {
    // With an error code remove_all reports a failed deletion there instead of throwing out of the
    // destructor.
    std::error_code ec;
    if (!m_path.empty()) {
        std::filesystem::remove_all(m_path, ec);
    }
}

std::string CSampleFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = m_path + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string CSampleFolder::WriteCorpusSample(const std::string& name) const {
    const CorpusFile* file = FindCorpusFile(name);
    std::vector<uint8_t> bytes;
    std::string error;
    // The null test has to come first, since the entry is dereferenced for the second one. A
    // failure is recorded without ending the test, and the caller gets an empty path.
    if (file == nullptr || !MakeCorpusFile(*file, bytes, error)) {
        ADD_FAILURE() << "cannot make sample " << name << ": " << error;
        return {};
    }
    return Write(name, bytes);
}

std::string CSampleFolder::WriteGenerated(const std::string& name, CorpusKind kind, int width,
                                          int height, int components, int pages,
                                          int variant) const {
    const CorpusFile file{"TEST",     name.c_str(), kind,    width, height,
                          components, pages,        variant, 300,   0};
    std::vector<uint8_t> bytes;
    std::string error;
    if (!MakeCorpusFile(file, bytes, error)) {
        ADD_FAILURE() << "cannot make " << name << ": " << error;
        return {};
    }
    return Write(name, bytes);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The match is exact, including case. The result points at an entry of the standard list, so the
// caller must not free it; null means that no entry has this name.
const CorpusFile* FindCorpusFile(const std::string& name) {
    for (const CorpusFile& f : StandardCorpusFiles()) {
        if (name == f.name) {
            return &f;
        }
    }
    return nullptr;
}

namespace {

// Lets unique_ptr close the file on each way out of the writers. Closing is also what makes
// libtiff write out pending data and the directory, so a file is complete only after the writer
// has returned.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

} // namespace

bool WriteRgbTiff(const std::string& path, int width, int height) {
    std::unique_ptr<TIFF, TiffCloser> t(TIFFOpen(path.c_str(), "w"));
    if (!t) {
        return false;
    }
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red grows to the right and green downwards, with blue constant. The division keeps
            // values below 255: at width 640 the last column gets 639 * 255 / 640 = 254.
            row[x * 3] = static_cast<uint8_t>(x * 255 / width);
            row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / height);
            row[x * 3 + 2] = 128;
        }
        if (TIFFWriteScanline(t.get(), row.data(), static_cast<uint32_t>(y), 0) < 0) {
            return false;
        }
    }
    return true;
}

bool WriteOverclaimingTiff(const std::string& path, int width, int height, int compression) {
    std::unique_ptr<TIFF, TiffCloser> t(TIFFOpen(path.c_str(), "w"));
    if (!t) {
        return false;
    }
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t.get(), TIFFTAG_COMPRESSION, compression);
    // One strip is declared for the full height, but the loop below supplies just two rows of it.
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    std::vector<uint8_t> row((static_cast<size_t>(width) + 7) / 8, 0);
    // The four leftmost pixels are black, as 1 bits are black in this photometric interpretation.
    // The width must be at least 1 for this byte to exist.
    row[0] = 0xF0;
    for (uint32_t y = 0; y < 2; ++y) {
        if (TIFFWriteScanline(t.get(), row.data(), y, 0) < 0) {
            return false;
        }
    }
    return true;
}

bool WriteBilevelTiff(const std::string& path, const std::vector<uint8_t>& rows, int width,
                      int height, const BilevelLayout& layout) {
    std::unique_ptr<TIFF, TiffCloser> t(TIFFOpen(path.c_str(), "w"));
    if (!t) {
        return false;
    }
    TIFF* tif = t.get();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tif, TIFFTAG_FILLORDER, layout.fillOrder);
    // libtiff knows this tag only while the G3 codec is selected, so the compression has to be set
    // before it.
    if (layout.compression == COMPRESSION_CCITTFAX3) {
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, layout.group3Options);
    }
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    if (layout.tileSide == 0) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
        for (int y = 0; y < height; ++y) {
            // TIFFWriteScanline takes a non-const buffer, so each row is handed over as a copy.
            std::vector<uint8_t> row(rows.begin() + y * rowBytes,
                                     rows.begin() + (y + 1) * rowBytes);
            if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) {
                return false;
            }
        }
        return true;
    }
    const int side = layout.tileSide;
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<uint32_t>(side));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<uint32_t>(side));
    // The side must be a multiple of 8 for tiles to start on whole bytes; TIFF itself asks for
    // multiples of 16.
    const size_t tileRowBytes = static_cast<size_t>(side) / 8;
    std::vector<uint8_t> tile(tileRowBytes * side);
    for (int ty = 0; ty < height; ty += side) {
        for (int tx = 0; tx < width; tx += side) {
            // Tiles at the right and bottom edges are filled only in part, and without clearing
            // they would carry bits of the tile before.
            std::fill(tile.begin(), tile.end(), 0);
            for (int r = 0; r < side && ty + r < height; ++r) {
                const size_t start = static_cast<size_t>(tx) / 8;
                // Stops at the end of the source row. With width 310 and side 128 a row has 39
                // bytes; the tile at x 256 starts at byte 32, so 7 bytes are copied and the other
                // 9 stay zero.
                const size_t n = std::min(tileRowBytes, rowBytes - start);
                std::copy_n(rows.begin() + (ty + r) * rowBytes + start, n,
                            tile.begin() + r * tileRowBytes);
            }
            if (TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>(tx),
                              static_cast<uint32_t>(ty), 0, 0) < 0) {
                return false;
            }
        }
    }
    return true;
}

// GoogleTest allows one stderr capture at a time, so two of these objects must not be alive
// together with their captures running.
CStderrCapture::CStderrCapture() {
    testing::internal::CaptureStderr();
}

CStderrCapture::~CStderrCapture() {
    if (m_active) {
        testing::internal::GetCapturedStderr();
    }
}

std::string CStderrCapture::Take() {
    // Fetching the text ends the capture, so the destructor must not fetch it again. For the same
    // reason Take may be called once per object.
    m_active = false;
    return testing::internal::GetCapturedStderr();
}
