/*
 * Makes the image samples that tests read, as files in a temporary folder or as bytes in memory. A
 * SamplePicture can go straight to the RGB TIFF writer, be packed by BilevelRows for
 * WriteBilevelTiff, or be encoded by EncodeJpeg, which takes an ExifBlock result as its APP1 data.
 * Corpus samples are looked up or described first, generated in memory and then written through
 * CSampleFolder::Write. The corpus writers record a test failure and return an empty path when
 * generation fails, while the TIFF writers return false and leave the reporting to the caller.
 */
#include "ImagingSamples.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <cstdio>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

// mkdtemp replaces the X's in place, so it gets a writable, terminated copy of the pattern. An
// unset or empty TMPDIR falls back to /tmp. If no folder can be made, m_path keeps its empty
// value, which the destructor checks for.
CSampleFolder::CSampleFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ark-imaging-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) {
        // The trailing slash lets Write join folder and name by plain concatenation.
        m_path = std::string(buf.data()) + "/";
    }
}

// The error_code form of remove_all reports failure without throwing a filesystem error out of the
// destructor.
CSampleFolder::~CSampleFolder() {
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

// An unknown name and a failed generation end the same way; for an unknown name the message has
// nothing after its colon. ADD_FAILURE does not stop the test, so the caller goes on with an empty
// path.
std::string CSampleFolder::WriteCorpusSample(const std::string& name) const {
    const CorpusFile* file = FindCorpusFile(name);
    std::vector<uint8_t> bytes;
    std::string error;
    if (file == nullptr || !MakeCorpusFile(*file, bytes, error)) {
        ADD_FAILURE() << "cannot make sample " << name << ": " << error;
        return {};
    }
    return Write(name, bytes);
}

std::string CSampleFolder::WriteGenerated(const std::string& name, CorpusKind kind, int width,
                                          int height, int components, int pages,
                                          int variant) const {
    // The descriptor borrows the characters of name, so it must not outlive this call.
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

// A file that cannot be opened gives an empty vector, just as an empty file does. The stream
// buffer iterators read raw bytes and skip no white space.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const CorpusFile* FindCorpusFile(const std::string& name) {
    for (const CorpusFile& f : StandardCorpusFiles()) {
        if (name == f.name) {
            return &f;
        }
    }
    return nullptr;
}

namespace {

// TIFFClose also writes out pending data and the directory, so a sample is complete only once its
// unique_ptr has gone, after the writer returns.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

} // namespace

// Writes a gradient: red rises from left to right, green from top to bottom, blue stays at 128.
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
            // Integer division keeps the value below 255: with width 100 the last column gives 99
            // * 255 / 100 = 252.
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

// The tags promise height rows but only two are written, so for a larger height a reader runs out
// of data early. True means that those two rows were accepted. The width must be at least 1, since
// the first byte of the row is set.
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
    // One strip spans the whole claimed height, so the shortage lies inside a strip that exists
    // rather than in absent strips.
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    std::vector<uint8_t> row((static_cast<size_t>(width) + 7) / 8, 0);
    // Under MINISWHITE set bits are black, so each written row starts with four black pixels.
    row[0] = 0xF0;
    for (uint32_t y = 0; y < 2; ++y) {
        if (TIFFWriteScanline(t.get(), row.data(), y, 0) < 0) {
            return false;
        }
    }
    return true;
}

// Expects rows packed as BilevelRows packs them: leftmost pixel in the top bit, each row rounded
// up to whole bytes, height rows in all. The bits are stored unchanged in meaning, so
// layout.photometric decides whether a set bit shows black or white. A tileSide of 0 selects
// strips.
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
    // 0 is no valid orientation; here it means that the tag is left out.
    if (layout.orientation != 0) {
        TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.orientation);
    }
    // This tag belongs to the Group 3 codec, so libtiff knows it only after the compression has
    // been set.
    if (layout.compression == COMPRESSION_CCITTFAX3) {
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, layout.group3Options);
    }
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    if (layout.tileSide == 0) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
        for (int y = 0; y < height; ++y) {
            // libtiff takes a writable buffer and may alter it, so each row is copied out of the
            // const input.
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
    // The side must be a multiple of 8 for tiles to begin on byte boundaries; TIFF itself asks for
    // multiples of 16.
    const size_t tileRowBytes = static_cast<size_t>(side) / 8;
    std::vector<uint8_t> tile(tileRowBytes * side);
    for (int ty = 0; ty < height; ty += side) {
        for (int tx = 0; tx < width; tx += side) {
            // The buffer is reused, so without clearing, an edge tile would carry bits of the
            // previous tile beyond the picture.
            std::fill(tile.begin(), tile.end(), 0);
            for (int r = 0; r < side && ty + r < height; ++r) {
                const size_t start = static_cast<size_t>(tx) / 8;
                // At the right edge only the remaining bytes are copied: width 100 and side 64
                // give 13 bytes a row, so the second tile starts at byte 8 and takes 5, not 8.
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

// Only the top left corner is marked, so a flip or turn of the picture can be told from where the
// mark ends up. A 40 by 20 picture gets a 10 by 5 mark; a side shorter than 4 gets none.
SamplePicture MarkedPicture(int width, int height, int components) {
    SamplePicture picture{width, height, components, {}};
    // Ink for CMYK: 0 is white, full black on the mark.
    const uint8_t white = components == 4 ? 0 : 255;
    const uint8_t black = components == 4 ? 255 : 0;
    picture.pixels.assign(static_cast<size_t>(width) * height * components, white);
    for (int y = 0; y < height / 4; ++y) {
        for (int x = 0; x < width / 4; ++x) {
            uint8_t* p = picture.pixels.data() + (static_cast<size_t>(y) * width + x) * components;
            if (components == 4) {
                p[3] = black; // key ink only
            } else {
                std::fill(p, p + components, black);
            }
        }
    }
    return picture;
}

// Takes three components only. The file is opened before that check, so a refused picture still
// truncates whatever was at path.
bool WriteRgbTiff(const std::string& path, const SamplePicture& picture, int orientation) {
    std::unique_ptr<TIFF, TiffCloser> t(TIFFOpen(path.c_str(), "w"));
    if (!t || picture.components != 3) {
        return false;
    }
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(picture.width));
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height));
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, 16);
    if (orientation != 0) {
        TIFFSetField(t.get(), TIFFTAG_ORIENTATION, orientation);
    }
    std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * row.size(),
                    row.size(), row.begin());
        if (TIFFWriteScanline(t.get(), row.data(), static_cast<uint32_t>(y), 0) < 0) {
            return false;
        }
    }
    return true;
}

// Sets a bit for each pixel whose first component is below 128, so it suits grey and RGB, not
// CMYK, where 0 means no ink. Pixel x = 10 goes to byte 1 as 0x80 >> 2 = 0x20; padding bits stay
// 0.
std::vector<uint8_t> BilevelRows(const SamplePicture& picture) {
    const size_t rowBytes = (static_cast<size_t>(picture.width) + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * picture.height, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const size_t at = (static_cast<size_t>(y) * picture.width + x) * picture.components;
            if (picture.pixels[at] < 128) {
                rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return rows;
}

// The standard error manager exits the process on a fatal libjpeg error, so there is no failure
// value to check for.
std::vector<uint8_t> EncodeJpeg(const SamplePicture& picture, const std::vector<uint8_t>& app1,
                                int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = picture.components;
    cinfo.in_color_space = picture.components == 1   ? JCS_GRAYSCALE
                           : picture.components == 4 ? JCS_CMYK
                                                     : JCS_RGB;
    // The defaults are derived from in_color_space, so it must be set before this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between the start of compression and the first scanline.
    if (!app1.empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    const size_t rowBytes = static_cast<size_t>(picture.width) * picture.components;
    std::vector<uint8_t> row(rowBytes);
    while (cinfo.next_scanline < cinfo.image_height) {
        std::copy_n(picture.pixels.begin() +
                        static_cast<std::ptrdiff_t>(cinfo.next_scanline * rowBytes),
                    rowBytes, row.begin());
        if (picture.components == 4) {
            for (uint8_t& v : row) {
                v = static_cast<uint8_t>(255 - v); // Adobe's inverted inks
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Starting from a null buffer, libjpeg allocates the memory itself, and pointer and size are
    // final only after jpeg_finish_compress. The bytes are copied out before the buffer is freed
    // here.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// Builds a 32-byte block: the Exif identifier, a TIFF header and a directory with the orientation
// as its single entry. bigEndian changes both the byte-order mark and every number after it.
std::vector<uint8_t> ExifBlock(int orientation, bool bigEndian) {
    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    auto put16 = [&](unsigned v) {
        const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
        block.insert(block.end(), bigEndian ? std::initializer_list<uint8_t>{hi, lo}
                                            : std::initializer_list<uint8_t>{lo, hi});
    };
    auto put32 = [&](uint32_t v) {
        put16(bigEndian ? v >> 16 : v & 0xFFFF);
        put16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    block.push_back(bigEndian ? 'M' : 'I');
    block.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    // The offset counts from the byte-order mark, not from the identifier before it.
    put32(8); // the directory follows the header
    put16(1); // one entry
    put16(0x0112);
    put16(3); // SHORT
    put32(1);
    // A SHORT sits at the start of its four-byte field in either byte order, so the padding
    // follows it: orientation 6 gives 0 6 0 0 big-endian and 6 0 0 0 little-endian.
    put16(static_cast<unsigned>(orientation));
    put16(0); // the rest of the value field
    put32(0); // no next directory
    return block;
}

// GoogleTest allows one stderr capture at a time, so two of these objects must not be capturing
// together.
CStderrCapture::CStderrCapture() {
    testing::internal::CaptureStderr();
}

// Ends a capture that was not taken, dropping its text, so that stderr is restored.
CStderrCapture::~CStderrCapture() {
    if (m_active) {
        testing::internal::GetCapturedStderr();
    }
}

std::string CStderrCapture::Take() {
    // Keeps the destructor from ending the same capture again; for the same reason Take may be
    // called only once.
    m_active = false;
    return testing::internal::GetCapturedStderr();
}
