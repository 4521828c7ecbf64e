#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "imaging/ImageProgress.h"

// One JPEG file open for reading, decoded at a reduced size by the
// decoder's own DCT scaling (1/2, 1/4, 1/8) and, for 1/16 and 1/32, by
// averaging boxes of the 1/8 image, so the full-size picture is never held.
// Grey files give 8-bit rows, colour files 24-bit rows in blue, green, red
// order, CMYK files 32-bit rows of blue, green, red and 0, written bottom-up. Damaged, truncated
// and oversized files fail; the decoder never prints and never ends the process.
class CJpegReader {
public:
    // Memory the decoder may take for multi-scan (progressive) files.
    static constexpr long kMaxDecoderMemory = 256L * 1024 * 1024;
    // More scans than this are treated as a hostile file.
    static constexpr int kMaxScans = 1000;

    CJpegReader() = default;
    CJpegReader(const CJpegReader&) = delete;
    CJpegReader& operator=(const CJpegReader&) = delete;

    // Opens the file and reads its header. 1 on success, else 0.
    [[nodiscard]] int Open(const std::string& path);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // 8 per component: 8 grey, 24 colour, 32 CMYK.
    int BitsPerPixel() const { return 8 * m_components; }
    // The EXIF orientation (1 to 8; 1 without one or for a broken block).
    int Orientation() const { return m_orientation; }

    // The size reduced by factor (1, 2, 4, 8, 16, 32): width / factor by
    // height / factor, and the plan value (the decoder's scale denominator)
    // that ReadReduced expects back. 0 for another factor or an empty result.
    int ReducedSize(int factor, int& width, int& height, int& plan) const;
    // Fills the rows of a bitmap of the reduced size at bits, stride bytes
    // apart, bottom-up; the padding bytes of each row are zeroed. 1 on
    // success; 0 on a damaged file, a wrong plan or stride, or a stop.
    [[nodiscard]] int ReadReduced(int factor, void* bits, int plan, int stride,
                                  ImageProgressProc progress);
    // Fills top-down rows of the reduced size at top, bytesPerLine apart, as
    // 32-bit pixels of blue, green, red and 255 (what Qt's RGB32 holds in
    // memory) for every kind of file. 1 on success; 0 as ReadReduced.
    [[nodiscard]] int ReadForScreen(int factor, uint8_t* top, int bytesPerLine);
    // True when the last read ended because progress asked to stop.
    bool WasStopped() const { return m_stopped; }

private:
    struct ReadRequest {
        int factor;
        int plan; // 0: whatever the factor needs
        uint8_t* top;
        int rowBytes;
        bool bottomUp;
        bool screen;
        ImageProgressProc progress;
    };
    [[nodiscard]] int Decode(const ReadRequest& request);

    struct FileCloser {
        void operator()(FILE* f) const { std::fclose(f); }
    };

    std::unique_ptr<FILE, FileCloser> m_file;
    std::mutex m_readMutex;
    int m_width = 0;
    int m_height = 0;
    int m_components = 0;
    int m_orientation = 1;
    std::atomic<bool> m_stopped{false};
};
