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

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

using Painter = std::function<Rgba(int x, int y, int w, int h)>;

void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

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

uint32_t Adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    PutBe32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBe32(png, Crc32(body.data(), body.size()));
}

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
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        const size_t length = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + length >= raw.size();
        zlib.push_back(last ? 1 : 0);
        PutLe16(zlib, static_cast<uint32_t>(length));
        PutLe16(zlib, static_cast<uint32_t>(~length & 0xFFFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<long>(pos),
                    raw.begin() + static_cast<long>(pos + length));
        pos += length;
        if (last)
            break;
    }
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
    const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * static_cast<uint32_t>(h);
    std::vector<uint8_t> bmp = {'B', 'M'};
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

bool Inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

// A banner: blue gradient, white frame, a printer outline in the middle.
Rgba Banner(int x, int y, int w, int h) {
    if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3)
        return {255, 255, 255, 255};
    const int cx = w / 2, cy = h / 2;
    const int bodyW = h / 2, bodyH = h / 4;
    const bool body = Inside(x, y, cx - bodyW, cy - bodyH / 2, cx + bodyW, cy + bodyH);
    const bool paper = Inside(x, y, cx - bodyW / 2, cy - bodyH * 3 / 2, cx + bodyW / 2, cy);
    if (paper)
        return kPaper;
    if (body)
        return {230, 230, 214, 255};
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
};

template <size_t N>
const std::vector<uint8_t>& Lookup(const ImageRecipe (&recipes)[N], unsigned id, bool bitmap) {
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
