/*
 * Draws short lines of block letters into rasters and wraps them as JPEG, G4 TIFF or hand-built
 * PDF files for the OCR tests. A sample goes from a raster through an encoder or CPdfWriter into a
 * byte vector, and Write puts it in the object's temporary folder and returns the path. Encoder
 * failures are reported with EXPECT, so the test fails but runs on. The folder lives from
 * constructor to destructor, so a path is of use only while its COcrSamples object exists.
 */
#include "OcrSamples.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "JpegWriter.h"
#include "PdfWriter.h"
#include "Raster.h"
#include "TiffG4Writer.h"

namespace {

CRaster Page(const std::string& words) {
    CRaster raster(COcrSamples::kWidth, COcrSamples::kHeight, 1);
    raster.Fill({255, 255, 255});
    // Tests measure from this corner: at 300 dpi, pixel 60, 200 lies 60 * 72 / 300 = 14.4 points
    // from the left and 48 from the top. Moving the text means changing their expectations too.
    raster.DrawText(60, 200, 4, words, {0, 0, 0});
    return raster;
}

std::vector<uint8_t> Finish(const CPdfWriter& writer, int root) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(writer.Finish(root, 0, out, error)) << error;
    return out;
}

} // namespace

COcrSamples::COcrSamples() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ark-ocr-XXXXXX";
    // mkdtemp writes the final name over the X's in place, hence the writable data(). If it fails,
    // m_path stays empty and the destructor has nothing to remove.
    if (mkdtemp(pattern.data()) != nullptr)
        m_path = pattern + "/";
}

COcrSamples::~COcrSamples() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

// The stream is closed as the function returns, so the file is complete before the caller opens
// it. A file of the same name is replaced.
std::string COcrSamples::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(m_path + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return m_path + name;
}

std::string COcrSamples::Jpeg(const std::string& name, const std::string& words) const {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(CJpegWriter::Encode(Page(words), 90, kDpi, bytes, error)) << error;
    return Write(name, bytes);
}

std::string COcrSamples::TiffG4(const std::string& name,
                                const std::vector<std::string>& pages) const {
    CTiffG4Writer writer(true, kDpi, kDpi);
    std::string error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Open(error)) << error;
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(writer.AddPage(Page(pages[i]), static_cast<int>(i),
                                   static_cast<int>(pages.size()), error))
            << error;
    EXPECT_TRUE(writer.Close(bytes, error)) << error;
    return Write(name, bytes);
}

std::string COcrSamples::DenseTiffG4(const std::string& name, int pageCount) const {
    constexpr int kA4Width = 2480;
    constexpr int kA4Height = 3508;
    CRaster page(kA4Width, kA4Height, 1);
    page.Fill({255, 255, 255});
    const std::string line = "HARBOUR MEADOW CABLE WALRUS QUARTZ FOLDER HARBOUR MEADOW CABLE";
    // Lines start at 120, 164 and so on to 3332, which makes 74 a page; at 3376 the line would
    // reach into the bottom margin of 120 pixels.
    for (int y = 120; y + 40 < kA4Height - 120; y += 44)
        page.DrawText(100, y, 4, line, {0, 0, 0});
    CTiffG4Writer writer(true, kDpi, kDpi);
    std::string error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Open(error)) << error;
    for (int i = 0; i < pageCount; ++i)
        EXPECT_TRUE(writer.AddPage(page, i, pageCount, error)) << error;
    EXPECT_TRUE(writer.Close(bytes, error)) << error;
    return Write(name, bytes);
}

std::string COcrSamples::ImagePdf(const std::string& name, const std::string& words,
                                  const std::string& text, std::vector<uint8_t>& jpeg) const {
    std::string error;
    EXPECT_TRUE(CJpegWriter::Encode(Page(words), 90, kDpi, jpeg, error)) << error;
    // Pixels to points, multiplied before dividing: 1200 * 72 / 300 = 288 and 600 * 72 / 300 =
    // 144. In whole numbers, 72 / 300 first would give 0.
    const int w = kWidth * 72 / kDpi;
    const int h = kHeight * 72 / kDpi;
    const std::string box = "/MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) + "]";
    CPdfWriter pdf;
    // All numbers are reserved before any object is set, because page tree and pages refer to each
    // other.
    const int catalog = pdf.Reserve(), tree = pdf.Reserve(), page1 = pdf.Reserve(),
              content1 = pdf.Reserve(), image = pdf.Reserve(), page2 = pdf.Reserve(),
              content2 = pdf.Reserve(), font = pdf.Reserve();
    auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
    pdf.SetObject(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    pdf.SetObject(tree,
                  "<< /Type /Pages /Kids [" + ref(page1) + " " + ref(page2) + "] /Count 2 >>");
    pdf.SetObject(page1, "<< /Type /Page /Parent " + ref(tree) + " " + box + " /Contents " +
                             ref(content1) + " /Resources << /XObject << /Im0 " + ref(image) +
                             " >> >> >>");
    // An image fills the unit square, so this matrix stretches it to 288 by 144 points, the whole
    // page.
    pdf.SetStream(content1, "",
                  "q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 cm /Im0 Do Q\n");
    pdf.SetStream(image,
                  "/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                      std::to_string(kHeight) +
                      " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                  jpeg);
    pdf.SetObject(page2, "<< /Type /Page /Parent " + ref(tree) + " " + box + " /Contents " +
                             ref(content2) + " /Resources << /Font << /F1 " + ref(font) +
                             " >> >> >>");
    pdf.SetStream(content2, "",
                  "BT /F1 24 Tf 20 60 Td " + CPdfWriter::LiteralString(text) + " Tj ET\n");
    // Helvetica is one of the standard PDF fonts, so no font file has to be embedded.
    pdf.SetObject(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return Write(name, Finish(pdf, catalog));
}

std::string COcrSamples::RotatedPdf(const std::string& name, const std::string& words) const {
    // Turned a quarter against the clock, for the page to turn it back.
    const CRaster shown = Page(words);
    CRaster stored(kHeight, kWidth, 1);
    // Pixel x, y of the page as shown goes to y, 1199 - x of the stored picture, which is 600 wide
    // and 1200 high. The text's corner at 60, 200 is thus stored at 200, 1139, and the clockwise
    // /Rotate 90 brings it back.
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* row = shown.Row(y);
        for (int x = 0; x < kWidth; ++x)
            stored.FillRect(y, kWidth - 1 - x, 1, 1, {row[x], row[x], row[x]});
    }
    std::vector<uint8_t> jpeg;
    std::string error;
    EXPECT_TRUE(CJpegWriter::Encode(stored, 90, kDpi, jpeg, error)) << error;
    // The MediaBox is given before rotation, so the sides are swapped: 144 by 288 points, shown as
    // 288 by 144.
    const std::string w = std::to_string(kHeight * 72 / kDpi);
    const std::string h = std::to_string(kWidth * 72 / kDpi);
    CPdfWriter pdf;
    // The order of these calls matters: the objects below name each other by fixed numbers, tree
    // as 2, page as 3, content as 4 and image as 5.
    const int catalog = pdf.Reserve(), tree = pdf.Reserve(), page = pdf.Reserve(),
              content = pdf.Reserve(), image = pdf.Reserve();
    pdf.SetObject(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.SetObject(tree, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.SetObject(page, "<< /Type /Page /Parent 2 0 R /Rotate 90 /MediaBox [0 0 " + w + " " + h +
                            "] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>");
    pdf.SetStream(content, "", "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n");
    pdf.SetStream(image,
                  "/Type /XObject /Subtype /Image /Width " + std::to_string(kHeight) + " /Height " +
                      std::to_string(kWidth) +
                      " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                  jpeg);
    return Write(name, Finish(pdf, catalog));
}

std::string COcrSamples::HugePdf(const std::string& name) const {
    CPdfWriter pdf;
    const int catalog = pdf.Reserve(), tree = pdf.Reserve(), page = pdf.Reserve();
    pdf.SetObject(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.SetObject(tree, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // 14400 points are 200 inches, which at 300 dpi would be 60000 pixels a side.
    pdf.SetObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] >>");
    return Write(name, Finish(pdf, catalog));
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return std::move(buffer).str();
}
