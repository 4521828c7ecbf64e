// Writes A4 scans at 300 dpi of lines of words for the OCR benchmark: 10
// JPEG, 5 G4 TIFF of two pages and 5 PDFs of one JPEG page each (as a
// scanner makes them).
//
//   ark_ocr_scans DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "JpegWriter.h"
#include "PdfWriter.h"
#include "Raster.h"
#include "TiffG4Writer.h"

namespace {

// Draws pages of pseudo-random words and stores them as JPEG files, two-page TIFF files and PDFs
// that each wrap one JPEG. main counts a single seed up through the three groups (1 to 10, 11 to
// 20, 21 to 25), so each page starts from its own seed and a rerun draws the same text. Each file
// is built in memory first and then handed to Write; the first failure ends the run and leaves the
// earlier files in place.
constexpr int kDpi = 300;
constexpr int kWidth = 2480; // A4
constexpr int kHeight = 3508;
constexpr int kLines = 30;
constexpr const char* kWords[] = {
    "HARBOUR", "MEADOW", "CABLE",  "FOLDER", "WALRUS", "DELTA",   "MARBLE", "SPIRIT",
    "INVOICE", "ORDER",  "PAPER",  "LETTER", "OFFICE", "PRINTER", "DRAWER", "COPPER",
    "SILVER",  "GARDEN", "WINTER", "SUMMER", "MARKET", "BASKET",  "POCKET", "LADDER",
    "4711",    "2026",   "31415",  "ROCKET", "SADDLE", "THREAD",  "HAMMER", "BOTTLE"};

// Lines of words, different for each page.
CRaster Page(unsigned seed) {
    CRaster raster(kWidth, kHeight, 1);
    raster.Fill({255, 255, 255});
    // The last line is placed at 200 + 29 * 105 = 3245, still inside the 3508 rows.
    for (int line = 0; line < kLines; ++line) {
        std::string text;
        while (text.size() < 70) {
            // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The
            // upper half picks the word because the low bits of such a generator repeat quickly:
            // seed 1 gives 1103527590, 1103527590 >> 16 is 16838, and 16838 % 32 = 6 selects
            // MARBLE.
            seed = seed * 1103515245u + 12345u;
            text += std::string(kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])]) + " ";
        }
        raster.DrawText(150, 200 + line * 105, 4, text, {0, 0, 0});
    }
    return raster;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open is reported here too, since writing to a failed stream leaves it failed.
    return static_cast<bool>(out);
}

bool Pdf(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& out, std::string& error) {
    // Pixels to points: 2480 * 72 / 300 = 595.2 and 3508 * 72 / 300 = 841.92.
    const std::string w = std::to_string(kWidth * 72.0 / kDpi);
    const std::string h = std::to_string(kHeight * 72.0 / kDpi);
    CPdfWriter pdf;
    // The dictionaries below refer to objects 2 to 5 by literal number, so this order of
    // reservation must stay as it is.
    const int catalog = pdf.Reserve(), tree = pdf.Reserve(), page = pdf.Reserve(),
              content = pdf.Reserve(), image = pdf.Reserve();
    pdf.SetObject(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.SetObject(tree, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.SetObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                            "] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>");
    // PDF draws an image into a unit square; the matrix stretches it over the whole page.
    pdf.SetStream(content, "", "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n");
    // DCTDecode takes the JPEG bytes as they are, so size, colour space and depth must agree with
    // what was encoded.
    pdf.SetStream(image,
                  "/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                      std::to_string(kHeight) +
                      " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                  jpeg);
    return pdf.Finish(catalog, 0, out, error);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ark_ocr_scans DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string error;
    unsigned seed = 1;
    char name[64];
    for (int i = 1; i <= 10; ++i) {
        std::vector<uint8_t> jpeg;
        std::snprintf(name, sizeof name, "/scan%02d.jpg", i);
        if (!CJpegWriter::Encode(Page(seed++), 85, kDpi, jpeg, error) || !Write(dir + name, jpeg))
            return std::fprintf(stderr, "%s: %s\n", name, error.c_str()), 1;
    }
    for (int i = 1; i <= 5; ++i) {
        CTiffG4Writer tiff(true, kDpi, kDpi);
        std::vector<uint8_t> bytes;
        std::snprintf(name, sizeof name, "/fax%02d.tif", i);
        // The chain runs left to right and stops at the first failure, which keeps page 0 before
        // page 1.
        if (!tiff.Open(error) || !tiff.AddPage(Page(seed++), 0, 2, error) ||
            !tiff.AddPage(Page(seed++), 1, 2, error) || !tiff.Close(bytes, error) ||
            !Write(dir + name, bytes))
            return std::fprintf(stderr, "%s: %s\n", name, error.c_str()), 1;
    }
    for (int i = 1; i <= 5; ++i) {
        std::vector<uint8_t> jpeg, pdf;
        std::snprintf(name, sizeof name, "/pdf%02d.pdf", i);
        if (!CJpegWriter::Encode(Page(seed++), 85, kDpi, jpeg, error) || !Pdf(jpeg, pdf, error) ||
            !Write(dir + name, pdf))
            return std::fprintf(stderr, "%s: %s\n", name, error.c_str()), 1;
    }
    return 0;
}
