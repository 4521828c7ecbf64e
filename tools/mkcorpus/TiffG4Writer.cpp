/*
 * Lets libtiff write Group 4 pages into a byte vector instead of a disk file. The callbacks below
 * act on a Stream, whose address is libtiff's client handle. The order is Open, AddPage for each
 * page in turn, then Close, which hands the bytes to the caller.
 */
#include "TiffG4Writer.h"

#include <algorithm>
#include <cstring>

#include <tiffio.h>

namespace {

using Stream = CTiffG4Writer::Stream;

// Gives at most what is left: with 10 bytes and position 8, a request for 4 copies 2 and moves to
// 10. At or past the end it gives 0.
tmsize_t StreamRead(thandle_t h, void* buf, tmsize_t size) {
    auto* s = static_cast<Stream*>(h);
    if (size < 0 || s->position >= s->bytes.size()) {
        return 0;
    }
    const uint64_t n =
        std::min<uint64_t>(static_cast<uint64_t>(size), s->bytes.size() - s->position);
    std::memcpy(buf, s->bytes.data() + s->position, n);
    s->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t StreamWrite(thandle_t h, void* buf, tmsize_t size) {
    auto* s = static_cast<Stream*>(h);
    if (size < 0) {
        return -1;
    }
    const uint64_t end = s->position + static_cast<uint64_t>(size);
    // Grows only when the write passes the end, since libtiff also goes back to patch offsets it
    // wrote earlier. After a seek past the end, resize fills the gap with zeros.
    if (end > s->bytes.size()) {
        s->bytes.resize(end);
    }
    std::memcpy(s->bytes.data() + s->position, buf, static_cast<size_t>(size));
    s->position = end;
    return size;
}

toff_t StreamSeek(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<Stream*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = s->position;
    } else if (whence == SEEK_END) {
        base = s->bytes.size();
    }
    // The offset is unsigned, so a step back arrives as a huge number and the sum wraps round to
    // the right place. SEEK_SET keeps base 0.
    s->position = base + offset;
    return s->position;
}

int StreamClose(thandle_t) {
    return 0;
}

toff_t StreamSize(thandle_t h) {
    return static_cast<Stream*>(h)->bytes.size();
}

// Returning 0 means the stream cannot be mapped, so libtiff reads through StreamRead.
int StreamMap(thandle_t, void**, toff_t*) {
    return 0;
}

void StreamUnmap(thandle_t, void*, toff_t) {}

} // namespace

// Closing may still write through the callbacks. m_tiff is declared after m_stream and so
// destroyed first, which keeps the stream alive for that.
void CTiffG4Writer::TiffCloser::operator()(tiff* t) const {
    TIFFClose(t);
}

CTiffG4Writer::CTiffG4Writer(bool whiteIsZero, int dotsPerInchX, int dotsPerInchY)
    : m_whiteIsZero(whiteIsZero), m_dpiX(dotsPerInchX), m_dpiY(dotsPerInchY) {}

CTiffG4Writer::~CTiffG4Writer() = default;

int CTiffG4Writer::Open(std::string& error) {
    m_stream = Stream{};
    // The name is only a label for libtiff's messages; the callbacks do all the input and output.
    m_tiff.reset(TIFFClientOpen("corpus.tif", "w", &m_stream, StreamRead, StreamWrite, StreamSeek,
                                StreamClose, StreamSize, StreamMap, StreamUnmap));
    if (!m_tiff) {
        error = "TIFF writer could not be opened";
        return 0;
    }
    return 1;
}

void CTiffG4Writer::PackRow(const CRaster& page, int y, std::vector<uint8_t>& bits) const {
    // The caller reuses one buffer for all rows and the loop only sets bits, so old ones must go
    // first.
    std::fill(bits.begin(), bits.end(), 0);
    const uint8_t* row = page.Row(y);
    const int channels = page.Channels();
    for (int x = 0; x < page.Width(); ++x) {
        const bool black = row[static_cast<size_t>(x) * channels] < 128;
        // With "min is white" the dark pixels become 1, otherwise the light ones do. Pixel 10 goes
        // to byte 1 with mask 0x20.
        if (black == m_whiteIsZero) {
            bits[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
}

int CTiffG4Writer::AddPage(const CRaster& page, int pageIndex, int pageCount, std::string& error) {
    tiff* t = m_tiff.get();
    if (!t) {
        error = "TIFF writer is not open";
        return 0;
    }
    const uint32_t width = static_cast<uint32_t>(page.Width());
    const uint32_t height = static_cast<uint32_t>(page.Height());
    // The chain stops at the first tag libtiff refuses. The whole page is one strip, and only
    // files of several pages carry page numbers.
    const bool tagsSet =
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, pageCount > 1 ? FILETYPE_PAGE : 0) &&
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width) &&
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height) && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1) &&
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) &&
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                     m_whiteIsZero ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK) &&
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height) &&
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(m_dpiX)) &&
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(m_dpiY)) &&
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
        (pageCount <= 1 || TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pageIndex),
                                        static_cast<uint16_t>(pageCount)));
    if (!tagsSet) {
        error = "TIFF page tags could not be set";
        return 0;
    }
    // Rounded up to whole bytes: 10 pixels need 2.
    std::vector<uint8_t> bits((width + 7) / 8);
    for (uint32_t y = 0; y < height; ++y) {
        PackRow(page, static_cast<int>(y), bits);
        if (TIFFWriteScanline(t, bits.data(), y, 0) < 0) {
            error = "TIFF scanline could not be written";
            return 0;
        }
    }
    // Ends this page's directory and starts a fresh one, so the next AddPage has to set all its
    // tags again.
    if (!TIFFWriteDirectory(t)) {
        error = "TIFF page could not be finished";
        return 0;
    }
    return 1;
}

int CTiffG4Writer::Close(std::vector<uint8_t>& out, std::string& error) {
    if (!m_tiff) {
        error = "TIFF writer is not open";
        return 0;
    }
    // Must come before the bytes are taken, because libtiff may still flush data into the stream
    // while closing.
    m_tiff.reset();
    out = std::move(m_stream.bytes);
    m_stream = Stream{};
    return 1;
}
