// The library's pictures are drawn by code at first use: a BMP file image
// for each bitmap and a PNG file image (stored, uncompressed deflate) for
// each icon, so the library carries no binary blobs.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "ArkResInternal.h"
#include "app/CommandIds.h"

namespace {

// One painted pixel. The member order is the byte order of a PNG pixel, so MakePng stores it as it
// stands; MakeBmp turns it round to b, g, r and drops a, so a kClear pixel in a bitmap would come
// out black.
struct Rgba {
    uint8_t r, g, b, a;
};

using Painter = std::function<Rgba(int x, int y, int w, int h)>;

// Writes the low 16 bits, lowest byte first, and drops anything above them: 0x1234 becomes 34 12.
// BMP fields and the lengths of stored deflate blocks use this order.
void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}
// PNG lengths, sizes and checksums, and the Adler-32 at the end of a zlib stream, have the highest
// byte first, unlike everything else written here.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// The CRC that ends a PNG chunk. The table is built once, on the first call, and holds the result
// of eight shift steps for each byte value, so the main loop needs one lookup per byte. PNG
// requires both the all-ones start value and the final inversion.
uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The zlib checksum: a is one plus the sum of the bytes, b the sum of the successive values of a.
// A single byte 1 gives a = 2 and b = 2, so 0x00020002; no data gives 1.
uint32_t Adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// Appends length, type, data and CRC. The length counts the data alone while the CRC covers type
// and data, hence the joined body. The type must have at least four characters to read. Empty data
// is valid and is how IEND is written.
void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    PutBe32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBe32(png, Crc32(body.data(), body.size()));
}

// Paints row by row from the top, wraps the rows in a zlib stream of stored blocks and puts that
// into one IDAT chunk. Each row takes 1 + 4 * w bytes, so a 32 x 32 icon gives 32 * 129 = 4128 raw
// bytes and fits in a single block.
std::vector<uint8_t> MakePng(int w, int h, const Painter& paint) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < w; ++x) {
            const Rgba p = paint(x, y, w, h);
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    // A stored block has a 16-bit length, so longer data is split every 65535 bytes. The pos == 0
    // case lets an empty picture still get its one final block, without which the deflate stream
    // would have no end.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        const size_t length = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + length >= raw.size();
        // Bit 0 marks the final block and the two bits above it, both zero, mean stored. The rest
        // of the byte is padding, because the length must start on a byte boundary.
        zlib.push_back(last ? 1 : 0);
        PutLe16(zlib, static_cast<uint32_t>(length));
        // The format repeats the length with its bits inverted as a check: 4128 is 0x1020, so
        // 0xEFDF follows.
        PutLe16(zlib, static_cast<uint32_t>(~length & 0xFFFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<long>(pos),
                    raw.begin() + static_cast<long>(pos + length));
        pos += length;
        if (last)
            break;
    }
    // Taken over the unpacked rows, not over the blocks with their headers.
    PutBe32(zlib, Adler32(raw));

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    PutBe32(header, static_cast<uint32_t>(w));
    PutBe32(header, static_cast<uint32_t>(h));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> MakeBmp(int w, int h, const Painter& paint) {
    // BMP rows are padded to a multiple of four bytes. Five pixels need 15 bytes and get (15 + 3)
    // & ~3 = 16; 360 pixels need 1080 and get no padding.
    const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * static_cast<uint32_t>(h);
    std::vector<uint8_t> bmp = {'B', 'M'};
    // File header, info header and pixels: for 360 x 240 that is 54 + 1080 * 240 = 259254 bytes.
    PutLe32(bmp, 14 + 40 + imageSize);
    PutLe32(bmp, 0);
    PutLe32(bmp, 14 + 40);
    PutLe32(bmp, 40);
    PutLe32(bmp, static_cast<uint32_t>(w));
    PutLe32(bmp, static_cast<uint32_t>(h)); // bottom-up
    PutLe16(bmp, 1);
    PutLe16(bmp, 24);
    PutLe32(bmp, 0); // BI_RGB
    PutLe32(bmp, imageSize);
    PutLe32(bmp, 2835);
    PutLe32(bmp, 2835);
    PutLe32(bmp, 0);
    PutLe32(bmp, 0);
    // A positive height in the header means the bottom row is stored first, so the rows are
    // painted from h - 1 upwards. Running the loop the other way would turn the picture upside
    // down.
    for (int y = h - 1; y >= 0; --y) {
        uint32_t written = 0;
        for (int x = 0; x < w; ++x) {
            const Rgba p = paint(x, y, w, h);
            bmp.insert(bmp.end(), {p.b, p.g, p.r});
            written += 3;
        }
        for (; written < stride; ++written)
            bmp.push_back(0);
    }
    return bmp;
}

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kInk{40, 60, 90, 255};
constexpr Rgba kPaper{250, 250, 250, 255};
constexpr Rgba kBlue{58, 110, 165, 255};

// The right and bottom edges are excluded, so right - left is the width and rectangles that share
// an edge do not overlap. The painters below depend on this for their one-pixel borders.
bool Inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

// The product name in a 5 x 7 pixel font, for the splash picture.
struct Glyph {
    char c;
    uint8_t rows[7]; // five bits a row, the leftmost pixel in bit 4
};

// Holds just the letters of kProductName. A character without a glyph, such as the space, is drawn
// as a gap, so a changed name needs its new letters added here.
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
};

constexpr char kProductName[] = "ARK TOOLKIT";
constexpr int kLetterScale = 3;

// True when (x, y) is ink of the product name centred on the line whose top
// is at top.
bool ProductNameInk(int x, int y, int w, int top) {
    const int cell = 6 * kLetterScale; // five columns and a gap
    const int length = static_cast<int>(sizeof kProductName) - 1;
    // The gap after the last letter is added back so that the ink itself is centred. With w = 360
    // and 11 characters of 18 pixels, left is (360 - 198 + 3) / 2 = 82, leaving 82 pixels on the
    // left and 83 on the right.
    const int left = (w - length * cell + kLetterScale) / 2;
    // Points left of the text must go before the division: -1 / 18 is 0 in C++, which would count
    // them as part of the first letter.
    if (x < left || y < top || y >= top + 7 * kLetterScale)
        return false;
    const int index = (x - left) / cell;
    const int column = (x - left) % cell / kLetterScale;
    const int row = (y - top) / kLetterScale;
    if (index >= length || column >= 5)
        return false;
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.c == kProductName[index])
            return (glyph.rows[row] >> (4 - column) & 1) != 0;
    }
    return false;
}

// A banner: blue gradient, white frame, a printer outline in the middle,
// and on a picture tall enough the product name below it.
Rgba Banner(int x, int y, int w, int h) {
    if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3)
        return {255, 255, 255, 255};
    if (h >= 200 && ProductNameInk(x, y, w, h * 4 / 5))
        return {255, 255, 255, 255};
    const int cx = w / 2, cy = h / 2;
    // bodyW is half the width of the printer and bodyH two thirds of its height. At 360 x 240 the
    // body covers x 60 to 299 and y 90 to 179, the sheet x 120 to 239 and y 30 to 119. The sheet
    // is tested first, so it hides the body where they overlap.
    const int bodyW = h / 2, bodyH = h / 4;
    const bool body = Inside(x, y, cx - bodyW, cy - bodyH / 2, cx + bodyW, cy + bodyH);
    const bool paper = Inside(x, y, cx - bodyW / 2, cy - bodyH * 3 / 2, cx + bodyW / 2, cy);
    if (paper)
        return kPaper;
    if (body)
        return {230, 230, 214, 255};
    // Rises from 120 at the top to at most 219 at the bottom, so the sum fits in a byte.
    const uint8_t shade = static_cast<uint8_t>(120 + 100 * y / (h > 0 ? h : 1));
    return {static_cast<uint8_t>(shade / 3), static_cast<uint8_t>(shade / 2 + 40), shade, 255};
}

Rgba PrinterIcon(int x, int y, int, int) {
    if (Inside(x, y, 9, 3, 23, 13))
        return Inside(x, y, 10, 4, 22, 13) ? kPaper : kInk;
    if (Inside(x, y, 3, 12, 29, 25))
        return Inside(x, y, 4, 13, 28, 24) ? Rgba{200, 205, 215, 255} : kInk;
    if (Inside(x, y, 8, 24, 24, 29))
        return kPaper;
    return kClear;
}

// The half width grows by one every two rows. At 16 x 16 the ink fills rows 4 to 11 and widens
// from 1 to 7 pixels.
Rgba ArrowUp(int x, int y, int w, int h) {
    const int half = (y - h / 4) / 2;
    return y >= h / 4 && y < h * 3 / 4 && std::abs(x - w / 2) <= half ? kInk : kClear;
}

Rgba ArrowDown(int x, int y, int w, int h) {
    return ArrowUp(x, h - 1 - y, w, h);
}

Rgba DocumentIcon(int x, int y, int, int) {
    if (!Inside(x, y, 6, 2, 26, 30))
        return kClear;
    if (x - 18 > y - 2 + 1)
        return kClear; // the folded corner
    if (x == 6 || x == 25 || y == 2 || y == 29 || x - 18 == y - 2)
        return kInk;
    if (y >= 12 && y <= 24 && y % 3 == 0 && x >= 9 && x <= 22)
        return kBlue;
    return kPaper;
}

// The page of a type icon: the document's outline and corner, and what the
// type holds inside it.
Rgba TypePage(int x, int y, Rgba (*inside)(int, int)) {
    if (!Inside(x, y, 6, 2, 26, 30))
        return kClear;
    if (x - 18 > y - 2 + 1)
        return kClear;
    if (x == 6 || x == 25 || y == 2 || y == 29 || x - 18 == y - 2)
        return kInk;
    return inside(x, y);
}

// A photograph: sky, sun and a green hill.
Rgba PhotoInside(int x, int y) {
    if (!Inside(x, y, 8, 11, 24, 27))
        return kPaper;
    if ((x - 19) * (x - 19) + (y - 15) * (y - 15) <= 5)
        return {250, 200, 40, 255};
    if (y > 22 - (x - 8) / 4)
        return {70, 150, 60, 255};
    return {120, 180, 235, 255};
}

// A scanned fax: black and white bars of uneven length, as a bi-level page.
Rgba FaxInside(int x, int y) {
    static constexpr int kEnds[] = {22, 19, 23, 16, 21, 18};
    if (y < 9 || y > 26 || (y - 9) % 3 == 2 || x < 9)
        return kPaper;
    return x <= kEnds[(y - 9) / 3] ? Rgba{30, 30, 30, 255} : kPaper;
}

// A document: a red title band and grey lines of text.
Rgba PdfInside(int x, int y) {
    if (Inside(x, y, 7, 5, 19, 10))
        return {200, 30, 30, 255};
    if (y >= 13 && y <= 27 && y % 3 == 1 && x >= 9 && x <= 22)
        return {130, 130, 130, 255};
    return kPaper;
}

Rgba JpegIcon(int x, int y, int, int) {
    return TypePage(x, y, PhotoInside);
}

Rgba TiffIcon(int x, int y, int, int) {
    return TypePage(x, y, FaxInside);
}

Rgba PdfIcon(int x, int y, int, int) {
    return TypePage(x, y, PdfInside);
}

// Tool bar pictures, 24 x 24.
constexpr Rgba kGreen{46, 139, 87, 255};
constexpr Rgba kRed{196, 40, 40, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kLightBlue{200, 225, 245, 255};
constexpr Rgba kFolder{226, 180, 84, 255};
constexpr Rgba kFolderEdge{150, 110, 30, 255};

// Measures from the middle of the pixel, hence the 0.5. A centre of 17.5 is the middle of pixel
// 17, while 12 lies on the line between pixels 11 and 12, the middle of a 24-pixel picture.
bool Disk(int x, int y, double cx, double cy, double r) {
    const double dx = x + 0.5 - cx;
    const double dy = y + 0.5 - cy;
    return dx * dx + dy * dy <= r * r;
}

// Within half a width of the segment from (x0, y0) to (x1, y1).
bool NearSegment(int x, int y, double x0, double y0, double x1, double y1, double width) {
    const double px = x + 0.5, py = y + 0.5;
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    // t is the place of the nearest point along the line, 0 at the start and 1 at the end. A
    // segment of no length would divide by zero, so it is treated as its start point. The clamp
    // that follows keeps the point on the segment and gives the stroke round ends.
    double t = length2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
    return ex * ex + ey * ey <= width * width / 4;
}

// A small printer with its top-left corner at (ox, oy), 17 x 15.
bool SmallPrinter(int x, int y, int ox, int oy, Rgba& out) {
    // Moves the point into the printer's own coordinates. On false, out is left unset, so callers
    // may read it only after true.
    x -= ox;
    y -= oy;
    if (Inside(x, y, 4, 0, 13, 6)) {
        out = Inside(x, y, 5, 1, 12, 6) ? kPaper : kInk;
        return true;
    }
    if (Inside(x, y, 0, 5, 17, 13)) {
        out = Inside(x, y, 1, 6, 16, 12) ? Rgba{200, 205, 215, 255} : kInk;
        if (Inside(x, y, 12, 7, 14, 9))
            out = kGreen;
        return true;
    }
    if (Inside(x, y, 3, 12, 14, 15)) {
        out = Inside(x, y, 4, 12, 13, 14) ? kPaper : kInk;
        return true;
    }
    return false;
}

Rgba ConnectIcon(int x, int y, int, int) {
    // The badge is tested before the printer so that it lies on top of it, and its white arrow
    // before its green ground.
    if (Disk(x, y, 17.5, 17.5, 6)) {
        if (NearSegment(x, y, 14.5, 17.5, 20, 17.5, 2) ||
            NearSegment(x, y, 17.5, 15, 20.5, 17.5, 2) ||
            NearSegment(x, y, 17.5, 20, 20.5, 17.5, 2))
            return kWhite;
        return kGreen;
    }
    Rgba out;
    return SmallPrinter(x, y, 0, 1, out) ? out : kClear;
}

Rgba DisconnectIcon(int x, int y, int, int) {
    if (Disk(x, y, 17.5, 17.5, 6)) {
        if (NearSegment(x, y, 15, 15, 20, 20, 2) || NearSegment(x, y, 20, 15, 15, 20, 2))
            return kWhite;
        return kRed;
    }
    Rgba out;
    return SmallPrinter(x, y, 0, 1, out) ? out : kClear;
}

Rgba RefreshIcon(int x, int y, int, int) {
    const double px = x + 0.5, py = y + 0.5;
    const double dx = px - 12, dy = py - 12;
    const double r2 = dx * dx + dy * dy;
    // The ring leaves the upper right quarter open; its upper end carries an
    // arrow head pointing clockwise.
    if (r2 <= 8.5 * 8.5 && r2 >= 5.5 * 5.5 && !(dx > 0 && dy < 0))
        return kGreen;
    // The arrow head is a triangle centred on y = 5, halfway through the ring's thickness at its
    // top. It is 4.8 high to each side at px = 11 and closes to a point at px = 17.
    if (px >= 11 && px <= 17 && std::abs(py - 5) <= (17 - px) * 0.8)
        return kGreen;
    return kClear;
}

Rgba StopIcon(int x, int y, int, int) {
    // Cuts the four corners off an 18 x 18 square to make an octagon. Each limit removes three
    // diagonals, 1 + 2 + 3 = 6 pixels a corner; at the upper left these have x + y of 6, 7 and 8.
    if (!Inside(x, y, 3, 3, 21, 21) || x + y < 9 || x + y > 37 || x - y > 14 || y - x > 14)
        return kClear;
    if (Inside(x, y, 7, 10, 17, 14))
        return kWhite;
    return kRed;
}

Rgba ViewIcon(int x, int y, int, int) {
    if (NearSegment(x, y, 14.5, 14.5, 20.5, 20.5, 3.5))
        return kInk;
    if (Disk(x, y, 10, 10, 7))
        return Disk(x, y, 10, 10, 5) ? kLightBlue : kInk;
    return kClear;
}

Rgba OpenIcon(int x, int y, int, int) {
    // The inside of the tab reaches down to row 7, over the top edge of the folder body, so that
    // tab and body join without a line between them.
    if (Inside(x, y, 2, 5, 10, 8))
        return Inside(x, y, 3, 6, 9, 8) ? kFolder : kFolderEdge;
    if (Inside(x, y, 2, 7, 22, 20))
        return Inside(x, y, 3, 8, 21, 19) ? kFolder : kFolderEdge;
    return kClear;
}

Rgba DeleteIcon(int x, int y, int, int) {
    return NearSegment(x, y, 5, 5, 19, 19, 3.5) || NearSegment(x, y, 19, 5, 5, 19, 3.5) ? kRed
                                                                                        : kClear;
}

Rgba LargeIconsIcon(int x, int y, int, int) {
    const bool cell = (Inside(x, y, 3, 3, 11, 11) || Inside(x, y, 13, 3, 21, 11) ||
                       Inside(x, y, 3, 13, 11, 21) || Inside(x, y, 13, 13, 21, 21));
    if (!cell)
        return kClear;
    const bool edge =
        x == 3 || x == 10 || x == 13 || x == 20 || y == 3 || y == 10 || y == 13 || y == 20;
    return edge ? kInk : kBlue;
}

Rgba DetailsIcon(int x, int y, int, int) {
    for (int row = 0; row < 4; ++row) {
        const int top = 3 + row * 5;
        if (Inside(x, y, 3, top, 7, top + 4))
            return kBlue;
        if (Inside(x, y, 9, top + 1, 21, top + 3))
            return kInk;
    }
    return kClear;
}

Rgba ThumbnailsIcon(int x, int y, int, int) {
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const int left = 2 + col * 7, top = 2 + row * 7;
            if (Inside(x, y, left, top, left + 6, top + 6)) {
                if (x == left || y == top || x == left + 5 || y == top + 5)
                    return kInk;
                return y < top + 3 ? kLightBlue : kGreen;
            }
        }
    }
    return kClear;
}

// A tray at the bottom with an arrow pointing down (into it) or up.
Rgba TrayArrow(int x, int y, bool down, Rgba arrow) {
    if (Inside(x, y, 3, 15, 21, 21) && !Inside(x, y, 5, 15, 19, 19))
        return kInk;
    const double tip = down ? 15 : 2;
    const double base = down ? 8 : 9;
    if (NearSegment(x, y, 12, down ? 2 : 15, 12, base, 4))
        return arrow;
    const double height = std::abs(tip - base);
    // Distance from the base of the arrow head towards its tip, whichever way it points, so one
    // test serves both directions. The half width shrinks from 7 at the base to 0 at the tip.
    const double along = down ? (y + 0.5 - base) : (base - (y + 0.5));
    if (along >= 0 && along <= height && std::abs(x + 0.5 - 12) <= (height - along) * 1.0)
        return arrow;
    return kClear;
}

Rgba BackupIcon(int x, int y, int, int) {
    return TrayArrow(x, y, true, kBlue);
}

Rgba RestoreIcon(int x, int y, int, int) {
    return TrayArrow(x, y, false, kGreen);
}

Rgba AboutIcon(int x, int y, int, int) {
    if (!Disk(x, y, 12, 12, 10))
        return kClear;
    if (Inside(x, y, 11, 5, 13, 8) || Inside(x, y, 11, 10, 13, 19) || Inside(x, y, 9, 10, 11, 11) ||
        Inside(x, y, 9, 17, 15, 19))
        return kWhite;
    return kBlue;
}

// The painter is a plain function pointer so that the tables can be constexpr; it becomes a
// Painter when passed to MakeBmp or MakePng.
struct ImageRecipe {
    unsigned id;
    int width;
    int height;
    Rgba (*paint)(int, int, int, int);
};

constexpr ImageRecipe kBitmaps[] = {
    {160, 360, 240, Banner}, // splash
    {161, 320, 96, Banner},  // about box
};

constexpr ImageRecipe kIcons[] = {
    {128, 32, 32, PrinterIcon},
    {170, 16, 16, ArrowUp},
    {171, 16, 16, ArrowDown},
    {183, 32, 32, DocumentIcon},
    // One picture per file type: JPEG, TIFF, PDF.
    {184, 32, 32, JpegIcon},
    {185, 32, 32, TiffIcon},
    {186, 32, 32, PdfIcon},
    // Tool bar buttons, by command ID.
    {kCmdConnect, 24, 24, ConnectIcon},
    {kCmdDisconnect, 24, 24, DisconnectIcon},
    {kCmdSuspendThumbnails, 24, 24, StopIcon},
    {kCmdViewFile, 24, 24, ViewIcon},
    {kCmdOpenFile, 24, 24, OpenIcon},
    {kCmdDeleteFile, 24, 24, DeleteIcon},
    {kCmdDisplayIcons, 24, 24, LargeIconsIcon},
    {kCmdDisplayDetails, 24, 24, DetailsIcon},
    {kCmdDisplayThumbnails, 24, 24, ThumbnailsIcon},
    {kCmdRefresh, 24, 24, RefreshIcon},
    {kCmdBackup, 24, 24, BackupIcon},
    {kCmdRestore, 24, 24, RestoreIcon},
    {kCmdAbout, 24, 24, AboutIcon},
};

template <size_t N>
const std::vector<uint8_t>& Lookup(const ImageRecipe (&recipes)[N], unsigned id, bool bitmap) {
    // Each instantiation has its own statics. The cache is keyed by ID alone, so the two tables
    // must keep different lengths to have separate caches. The lock is held while painting, so a
    // second caller for the same ID waits and then finds the finished image.
    static std::mutex mutex;
    static std::map<unsigned, std::vector<uint8_t>> cache;
    static const std::vector<uint8_t> none;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = cache.find(id);
    if (found != cache.end())
        return found->second;
    for (const ImageRecipe& recipe : recipes) {
        if (recipe.id == id) {
            auto image = bitmap ? MakeBmp(recipe.width, recipe.height, recipe.paint)
                                : MakePng(recipe.width, recipe.height, recipe.paint);
            // References to map elements survive later insertions, and nothing is erased, so the
            // returned image stays valid after the lock is released.
            return cache.emplace(id, std::move(image)).first->second;
        }
    }
    return none;
}

} // namespace

const std::vector<uint8_t>& ArkResBitmap(unsigned id) {
    return Lookup(kBitmaps, id, true);
}

const std::vector<uint8_t>& ArkResIcon(unsigned id) {
    return Lookup(kIcons, id, false);
}
