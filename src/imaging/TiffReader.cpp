/*
 * Reads facts about TIFF pages through libtiff and shrinks 1-bit pages into bottom-up bitmaps.
 * Public calls take m_mutex and then select the page with ReadFacts, which leaves it as libtiff's
 * current directory for the decoding that follows. ReadReduced checks the request and hands it to
 * a strip or a tile loop; both feed source rows in order to a CBilevelReducer and write out its
 * finished rows. Meanwhile libtiff's warnings come back through callbacks into the same object,
 * where the loops consult them to reject damaged data.
 */
#include "imaging/TiffReader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <tiffio.h>

#include "imaging/BilevelReducer.h"

namespace {

constexpr std::array<int, 6> kFactors = {1, 2, 4, 8, 16, 32};
// Source rows between two polls of the progress function.
constexpr int kPollRows = 16;
constexpr float kCentimetresPerInch = 2.54f;

// The fax decoders fill the rest of a cut-short page with white and only
// warn; that page is damaged, not blank.
constexpr const char* kDataRanOutWarning = "Premature EOF";

// The user pointer is the reader that Open registered, so each message lands in the object whose
// file caused it.
int ForwardError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    if (user != nullptr) {
        static_cast<CTiffReader*>(user)->RecordMessage(module, format, args);
    }
    return 1; // handled: libtiff's global handlers (which print) stay out of it
}

int ForwardWarning(TIFF*, void* user, const char* module, const char* format, va_list args) {
    if (user != nullptr) {
        static_cast<CTiffReader*>(user)->RecordWarning(module, format, args);
    }
    return 1;
}

// The options may be freed once the open call returns, because libtiff copies the settings into
// its handle.
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// Gives 0 for unknown. The negated comparison also rejects NaN, and the upper bound keeps the
// rounded result within int. For example, 118.11 dots per centimetre times 2.54 rounds to 300.
int DotsPerInch(float resolution, uint16_t unit) {
    if (!(resolution > 0.0f) || resolution > 1.0e6f || unit == RESUNIT_NONE) {
        return 0;
    }
    const float dpi = unit == RESUNIT_CENTIMETER ? resolution * kCentimetresPerInch : resolution;
    return static_cast<int>(std::lround(dpi));
}

// A null progress function means carry on. The product is 64-bit so tall pages don't overflow it,
// and total must not be 0; 16 of 200 rows reports 8.
bool Poll(ImageProgressProc progress, int64_t done, int64_t total) {
    return progress == nullptr || progress(static_cast<intptr_t>(done * 100 / total)) != 0;
}

// Row 0 goes to the end of the buffer: with height 100 it starts at 99 * stride.
uint8_t* TopDownRow(uint8_t* bits, int stride, int height, int y) {
    return bits + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(stride);
}

// Needs stride to be at least the used bytes, which ReadReduced has checked; otherwise the
// unsigned subtraction would wrap. A width of 100 uses 13 bytes, so a stride of 16 leaves 3 to
// clear.
void EmitRow(CBilevelReducer& reducer, uint8_t* bits, int stride, int width, int height, int y) {
    uint8_t* out = TopDownRow(bits, stride, height, y);
    const std::size_t used = (static_cast<std::size_t>(width) + 7) / 8;
    reducer.TakeRow(out);
    std::memset(out + used, 0, static_cast<std::size_t>(stride) - used);
}

} // namespace

void CTiffReader::TiffCloser::operator()(tiff* t) const {
    TIFFClose(t);
}

CTiffReader::CTiffReader() = default;
CTiffReader::~CTiffReader() = default;

// Must not lock m_mutex: libtiff calls back while a method of this class already holds it, and the
// mutex isn't recursive. Text beyond 511 characters is cut off.
void CTiffReader::RecordMessage(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    m_lastMessage = module != nullptr ? std::string(module) + ": " + text : std::string(text);
}

void CTiffReader::RecordWarning(const char* module, const char* format, va_list args) {
    ++m_decodeWarnings;
    // Searches the format, not the finished text, so args is still unread when RecordMessage
    // formats it; a va_list can't be walked twice.
    if (format != nullptr && std::strstr(format, kDataRanOutWarning) != nullptr) {
        m_dataRanOut = true;
    }
    RecordMessage(module, format, args);
}

// Up to 64 warnings are tolerated and the 65th fails the page, but a single report that the data
// ran out is enough.
bool CTiffReader::DataIsDamaged() const {
    return m_dataRanOut || m_decodeWarnings > kMaxDecodeWarnings;
}

std::string CTiffReader::LastMessage() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastMessage;
}

// Closes a previously opened file first, so after a failed open the other methods find no handle
// and return 0.
int CTiffReader::Open(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tiff.reset();
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        return 0;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
    // The handle keeps this pointer for its callbacks, so the object must stay at one address
    // while the file is open; copying is deleted.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), ForwardError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ForwardWarning, this);
    // "m": read, never map, so a file shortened under us gives an error
    // instead of a bus fault.
    m_tiff.reset(TIFFOpenExt(path.c_str(), "rm", options.get()));
    return m_tiff ? 1 : 0;
}

int CTiffReader::PageCount(int& pages) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_tiff) {
        return 0;
    }
    const tdir_t count = TIFFNumberOfDirectories(m_tiff.get());
    if (count == 0 || count > static_cast<tdir_t>(INT_MAX)) {
        return 0;
    }
    pages = static_cast<int>(count);
    return 1;
}

// The caller must hold m_mutex. Success leaves the page current in libtiff, and the scanline and
// tile calls rely on that because they take no page number.
int CTiffReader::ReadFacts(int page, PageFacts& facts) {
    TIFF* t = m_tiff.get();
    if (t == nullptr || page < 0) {
        return 0;
    }
    // Skips parsing the directory again when the page is already current.
    if (TIFFCurrentDirectory(t) != static_cast<tdir_t>(page) &&
        !TIFFSetDirectory(t, static_cast<tdir_t>(page))) {
        return 0;
    }
    uint32_t width = 0, height = 0;
    // Both sizes must fit in int, because the facts and the later row arithmetic are signed.
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
        width > static_cast<uint32_t>(INT_MAX) || height > static_cast<uint32_t>(INT_MAX)) {
        return 0;
    }
    uint16_t samples = 1, bits = 1, compression = COMPRESSION_NONE, photometric = 0;
    uint16_t planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
    uint16_t unit = RESUNIT_INCH;
    float xRes = 0.0f, yRes = 0.0f;
    // The defaulted getter fills in the TIFF default when a tag is absent, so sparse files still
    // yield usable facts.
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Fax-style files may leave the interpretation out; they mean 0.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) {
        photometric = PHOTOMETRIC_MINISWHITE;
    }
    // A missing resolution leaves 0, which DotsPerInch passes on as unknown.
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &xRes);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &yRes);
    facts.width = static_cast<int>(width);
    facts.height = static_cast<int>(height);
    facts.samplesPerPixel = samples;
    facts.bitsPerSample = bits;
    facts.compression = compression;
    facts.photometric = photometric;
    facts.xDpi = DotsPerInch(xRes, unit);
    facts.yDpi = DotsPerInch(yRes, unit);
    facts.planar = planar;
    facts.tiled = TIFFIsTiled(t) ? 1 : 0;
    facts.orientation = orientation;
    return 1;
}

int CTiffReader::GetPageFacts(int page, PageFacts& facts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return ReadFacts(page, facts);
}

int CTiffReader::ReducedSize(int page, int factor, int& width, int& height, int& plan) {
    std::lock_guard<std::mutex> lock(m_mutex);
    PageFacts facts;
    if (std::find(kFactors.begin(), kFactors.end(), factor) == kFactors.end() ||
        !ReadFacts(page, facts)) {
        return 0;
    }
    // Division drops incomplete boxes at the right and bottom edges: 2550 by 3300 at factor 16
    // gives 159 by 206. The outputs are set once both are known to be positive.
    const int w = facts.width / factor;
    const int h = facts.height / factor;
    if (w <= 0 || h <= 0) {
        return 0;
    }
    width = w;
    height = h;
    plan = factor;
    return 1;
}

int CTiffReader::ReadReduced(int page, int factor, void* bits, int plan, int stride,
                             ImageProgressProc progress) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared before any check, so a call refused early doesn't still report an earlier stop. The
    // flag is atomic because WasStopped reads it without the lock.
    m_stopped = false;
    PageFacts facts;
    if (bits == nullptr || plan != factor ||
        std::find(kFactors.begin(), kFactors.end(), factor) == kFactors.end() ||
        !ReadFacts(page, facts) || facts.samplesPerPixel != 1 || facts.bitsPerSample != 1 ||
        !TIFFIsCODECConfigured(static_cast<uint16_t>(facts.compression))) {
        return 0;
    }
    const int width = facts.width / factor;
    const int height = facts.height / factor;
    // Widened to 64 bits so that adding 7 can't overflow. A width of 159 needs a stride of at
    // least 20.
    if (width <= 0 || height <= 0 || stride < (static_cast<int64_t>(width) + 7) / 8) {
        return 0;
    }
    // Reset after ReadFacts, so warnings about the directory don't count against the decoding of
    // the page.
    m_decodeWarnings = 0;
    m_dataRanOut = false;
    try {
        auto* out = static_cast<uint8_t*>(bits);
        return facts.tiled ? ReduceTiledRows(facts, factor, width, height, out, stride, progress)
                           : ReduceRows(facts, factor, width, height, out, stride, progress);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CTiffReader::ReduceRows(const PageFacts& facts, int factor, int width, int height,
                            uint8_t* bits, int stride, ImageProgressProc progress) {
    TIFF* t = m_tiff.get();
    // The line buffer takes libtiff's size, which must also cover the page's width, since the
    // reducer is fed from it.
    const tmsize_t lineBytes = TIFFScanlineSize(t);
    if (lineBytes <= 0 || lineBytes > kMaxSingleAllocation ||
        lineBytes < (static_cast<int64_t>(facts.width) + 7) / 8) {
        return 0;
    }
    std::vector<uint8_t> line(static_cast<std::size_t>(lineBytes));
    CBilevelReducer reducer(width, factor, facts.photometric == PHOTOMETRIC_MINISWHITE);
    const int rows = height * factor; // rows past the last whole box are never read
    // Rows are taken strictly in order, as compressed strips can't be entered at an arbitrary row.
    // Row 0 polls too, so a stop can come before any decoding.
    for (int row = 0; row < rows; ++row) {
        if (row % kPollRows == 0 && !Poll(progress, row, rows)) {
            m_stopped = true;
            return 0;
        }
        // The warning state is checked after every row because libtiff may report success for a
        // line it had to patch up.
        if (TIFFReadScanline(t, line.data(), static_cast<uint32_t>(row), 0) < 0 ||
            DataIsDamaged()) {
            return 0;
        }
        // The quotient names the output row: at factor 4, source rows 0 to 3 all belong to row 0.
        if (reducer.AddRow(line.data())) {
            EmitRow(reducer, bits, stride, width, height, row / factor);
        }
    }
    return 1;
}

// Tiles hold pieces of many rows, so one full-width band of tiles is assembled before its rows can
// go to the reducer. Tile widths must be multiples of 8 so that every tile starts on a byte
// boundary.
int CTiffReader::ReduceTiledRows(const PageFacts& facts, int factor, int width, int height,
                                 uint8_t* bits, int stride, ImageProgressProc progress) {
    TIFF* t = m_tiff.get();
    uint32_t tileWidth = 0, tileHeight = 0;
    if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileWidth) ||
        !TIFFGetField(t, TIFFTAG_TILELENGTH, &tileHeight) || tileWidth == 0 || tileHeight == 0 ||
        tileWidth % 8 != 0) {
        return 0;
    }
    const int64_t lineBytes = (static_cast<int64_t>(facts.width) + 7) / 8;
    const int64_t bandBytes = lineBytes * tileHeight;
    const tmsize_t tileBytes = TIFFTileSize(t);
    const tmsize_t tileRowBytes = TIFFTileRowSize(t);
    // Bounds both buffers before they are allocated, and makes sure that tileHeight rows of
    // tileRowBytes lie inside one tile, as the copy below assumes.
    if (bandBytes > kMaxBandBytes || tileBytes <= 0 || tileBytes > kMaxSingleAllocation ||
        tileRowBytes <= 0 || static_cast<int64_t>(tileRowBytes) * tileHeight > tileBytes) {
        return 0;
    }
    std::vector<uint8_t> band(static_cast<std::size_t>(bandBytes));
    std::vector<uint8_t> tile(static_cast<std::size_t>(tileBytes));
    // Lives outside the band loop because a box may span bands: at factor 32 with tiles 16 rows
    // high, each box needs two.
    CBilevelReducer reducer(width, factor, facts.photometric == PHOTOMETRIC_MINISWHITE);
    const int rows = height * factor;
    for (int64_t top = 0; top < rows; top += tileHeight) {
        for (uint64_t x = 0; x < static_cast<uint64_t>(facts.width); x += tileWidth) {
            // Polled per tile, though the percentage moves only from band to band because top is
            // fixed across it.
            if (!Poll(progress, top, rows)) {
                m_stopped = true;
                return 0;
            }
            if (TIFFReadTile(t, tile.data(), static_cast<uint32_t>(x), static_cast<uint32_t>(top),
                             0, 0) < 0 ||
                DataIsDamaged()) {
                return 0;
            }
            const auto start = static_cast<int64_t>(x / 8);
            // The last tile may overhang the page. At width 1000 with 256-wide tiles, the tile at
            // 768 starts at byte 96 of 125, so 29 of its 32 bytes are copied.
            const auto copy =
                static_cast<std::size_t>(std::min<int64_t>(tileRowBytes, lineBytes - start));
            for (uint32_t r = 0; r < tileHeight; ++r) {
                std::memcpy(band.data() + r * lineBytes + start, tile.data() + r * tileRowBytes,
                            copy);
            }
        }
        // Leaves out the last band's padding and any rows past the last whole box: with 1000 rows
        // and tiles 256 high, the band at 768 supplies 232.
        const int64_t bandRows = std::min<int64_t>(tileHeight, rows - top);
        for (int64_t r = 0; r < bandRows; ++r) {
            if (reducer.AddRow(band.data() + r * lineBytes)) {
                EmitRow(reducer, bits, stride, width, height, static_cast<int>((top + r) / factor));
            }
        }
    }
    return 1;
}
