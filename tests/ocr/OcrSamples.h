#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Scans to recognise, drawn with the corpus raster at 300 dpi in a fresh
// temporary folder that goes with the object. The words are ones the
// raster's block letters are read back as reliably.
class COcrSamples {
public:
    static constexpr int kDpi = 300;
    static constexpr int kWidth = 1200; // 4 x 2 inches
    static constexpr int kHeight = 600;

    COcrSamples();
    ~COcrSamples();
    COcrSamples(const COcrSamples&) = delete;
    COcrSamples& operator=(const COcrSamples&) = delete;

    std::string Path(const std::string& name) const { return m_path + name; }

    // A grey JPEG page showing `words`.
    std::string Jpeg(const std::string& name, const std::string& words) const;
    // A G4 TIFF of one page for each entry of `pages`.
    std::string TiffG4(const std::string& name, const std::vector<std::string>& pages) const;
    // A G4 TIFF of `pageCount` A4 pages filled with lines of words: pages
    // that take Tesseract seconds each, for what happens during recognition.
    std::string DenseTiffG4(const std::string& name, int pageCount) const;
    // A PDF whose first page is only the JPEG of `words` (as the pages of a
    // scanner's PDF are) and whose second page holds `text` as real text.
    std::string ImagePdf(const std::string& name, const std::string& words, const std::string& text,
                         std::vector<uint8_t>& jpeg) const;
    // A one-page PDF shown turned by /Rotate 90, its JPEG stored the other
    // way round as a scanner stores a page it turns: upright as shown.
    std::string RotatedPdf(const std::string& name, const std::string& words) const;
    // A PDF of one huge page holding nothing to read.
    std::string HugePdf(const std::string& name) const;

private:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

    std::string m_path;
};

std::string ReadBytes(const std::string& path);
