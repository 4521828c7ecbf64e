#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// An 8-bit grey or RGB picture in memory that the sample writers draw into.
class CRaster {
public:
    struct Colour {
        uint8_t r = 0, g = 0, b = 0;
    };

    CRaster(int width, int height, int channels);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Channels() const { return m_channels; }
    const uint8_t* Row(int y) const { return m_pixels.data() + RowOffset(y); }
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }

    void Fill(Colour c);
    // Rectangles and circles are clipped to the picture.
    void FillRect(int x, int y, int w, int h, Colour c);
    void FillCircle(int cx, int cy, int radius, Colour c);
    void FrameRect(int x, int y, int w, int h, int thickness, Colour c);
    // A smooth diagonal blend, so JPEG pictures look like photographs.
    void FillGradient(int x, int y, int w, int h, Colour from, Colour to);
    // Upper-case 5x7 glyphs; `scale` pixels per glyph dot. Unknown characters
    // are drawn as blanks.
    void DrawText(int x, int y, int scale, std::string_view text, Colour c);
    static int TextWidth(std::string_view text, int scale) {
        return static_cast<int>(text.size()) * 6 * scale;
    }

private:
    size_t RowOffset(int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(m_width) * m_channels;
    }
    void Put(int x, int y, Colour c);

    int m_width;
    int m_height;
    int m_channels;
    std::vector<uint8_t> m_pixels;
};
