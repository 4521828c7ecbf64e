#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "imaging/ImageProgress.h"

struct tiff;

// One TIFF file open for reading: its pages, their facts, and the reduced
// decode of 1-bit pages (any compression libtiff decodes, CCITT G3/G4 and
// uncompressed above all), read row by row so a page is never held whole.
// libtiff's complaints are kept in the object, never printed; the file is
// read, not memory-mapped, so a file cut short while open cannot fault.
class CTiffReader {
public:
    // The largest single allocation libtiff may make for this file.
    static constexpr int64_t kMaxSingleAllocation = 256LL * 1024 * 1024;
    // The largest band of tiles held at once for a tiled page.
    static constexpr int64_t kMaxBandBytes = 64LL * 1024 * 1024;
    // Decoder warnings (bad lines) one page read may raise before it fails.
    static constexpr int kMaxDecodeWarnings = 64;

    // The facts of one page; see Rastrel.h for how they are numbered.
    struct PageFacts {
        int width = 0;
        int height = 0;
        int samplesPerPixel = 1;
        int bitsPerSample = 1;
        int compression = 1;
        int photometric = 0;
        int xDpi = 0;
        int yDpi = 0;
        int planar = 1;
        int tiled = 0;
        int orientation = 1;
    };

    CTiffReader();
    ~CTiffReader();
    CTiffReader(const CTiffReader&) = delete;
    CTiffReader& operator=(const CTiffReader&) = delete;

    // 1 when the file opens as a TIFF with a readable first page, else 0.
    [[nodiscard]] int Open(const std::string& path);
    [[nodiscard]] int PageCount(int& pages);
    [[nodiscard]] int GetPageFacts(int page, PageFacts& facts);
    // width / factor by height / factor of a page, and the plan value (the
    // source rows per reduced row) ReadReduced expects back.
    [[nodiscard]] int ReducedSize(int page, int factor, int& width, int& height, int& plan);
    // Fills the bottom-up rows of a 1-bit bitmap of the reduced size; the
    // bits keep the file's values (the palette says which is black).
    [[nodiscard]] int ReadReduced(int page, int factor, void* bits, int plan, int stride,
                                  ImageProgressProc progress);
    bool WasStopped() const { return m_stopped; }
    // The last complaint libtiff made about this file ("" when none).
    std::string LastMessage() const;

    // Kept public for libtiff's C callbacks.
    void RecordMessage(const char* module, const char* format, va_list args);
    void RecordWarning(const char* module, const char* format, va_list args);

private:
    struct TiffCloser {
        void operator()(tiff* t) const;
    };

    [[nodiscard]] int ReadFacts(int page, PageFacts& facts);
    bool DataIsDamaged() const;
    [[nodiscard]] int ReduceRows(const PageFacts& facts, int factor, int width, int height,
                                 uint8_t* bits, int stride, ImageProgressProc progress);
    [[nodiscard]] int ReduceTiledRows(const PageFacts& facts, int factor, int width, int height,
                                      uint8_t* bits, int stride, ImageProgressProc progress);

    std::unique_ptr<tiff, TiffCloser> m_tiff;
    mutable std::mutex m_mutex; // a libtiff handle serves one call at a time
    std::string m_lastMessage;
    int m_decodeWarnings = 0;
    bool m_dataRanOut = false;
    std::atomic<bool> m_stopped{false};
};
