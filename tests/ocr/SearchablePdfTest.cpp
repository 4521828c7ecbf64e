/*
 * Makes searchable PDFs from drawn scans by calling CSearchablePdf directly, then opens the
 * results with two libraries. Poppler tells what a reader sees, the words, their place and the
 * page size, while qpdf gives the stored streams, to show that pictures and text pages came
 * through unchanged. Tests that expect success mostly go through the fixture's Make, which leaves
 * the output path in m_output. Those for refusals, progress and cancelling call
 * CSearchablePdf::Make themselves, as they need their own options and the error, and check that no
 * output is left where that matters.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <zlib.h>

#include "OcrSamples.h"
#include "ocr/OcrErrors.h"
#include "ocr/SearchablePdf.h"

namespace {

// The decoded content of a page.
std::string Content(QPDF& pdf, size_t index) {
    // Pages count from 0 here, and at() throws for one that is not there. /Contents has to be a
    // single stream, as CPdfWriter's samples have it; an array of streams would not do.
    QPDFObjectHandle contents =
        QPDFPageDocumentHelper(pdf).getAllPages().at(index).getObjectHandle().getKey("/Contents");
    const std::shared_ptr<Buffer> data = contents.getStreamData();
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

std::string Inflate(const std::string& packed) {
    std::string out;
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    char chunk[65536];
    int status = Z_OK;
    // inflate gives Z_OK as long as there is more to do. The end of the stream, damaged data and
    // input that stops short each give another status and so end the loop.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out is what was left unused of the chunk, so only the bytes really written are
        // added.
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    inflateEnd(&stream);
    // Data that did not unpack to its end counts as nothing, so a part of it cannot pass for the
    // whole picture.
    return status == Z_STREAM_END ? out : std::string();
}

// Sizes and places are in points. The -1 stays on a page without words, which the position checks
// then reject, as they expect 14.4 and 48 within 3.
struct PdfPage {
    std::string text;
    double width = 0, height = 0;
    double firstLeft = -1, firstTop = -1; // where the first word lies, top-down
};

// A file that cannot be opened gives no pages, which the tests catch by asserting the page count
// before they index.
std::vector<PdfPage> ReadPages(const std::string& path) {
    std::vector<PdfPage> pages;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc)
        return pages;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        const poppler::byte_array utf8 = page->text().to_utf8();
        const poppler::rectf box = page->page_rect(poppler::media_box);
        PdfPage read{std::string(utf8.begin(), utf8.end()), box.width(), box.height()};
        const std::vector<poppler::text_box> words = page->text_list();
        if (!words.empty()) {
            read.firstLeft = words[0].bbox().left();
            read.firstTop = words[0].bbox().top();
        }
        pages.push_back(read);
    }
    return pages;
}

// The bytes of each picture of a page, as stored or (raw false) as the
// picture's own coding has them, a Flate layer above it undone; its filter.
std::vector<std::pair<std::string, std::string>> PageImages(QPDF& pdf, size_t index,
                                                            bool raw = true) {
    std::vector<std::pair<std::string, std::string>> images;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (auto& [name, image] : pages.at(index).getImages()) {
        // Raw means no filter is undone, so for a plain /DCTDecode picture these are the bytes of
        // the JPEG file itself.
        const std::shared_ptr<Buffer> data = image.getRawStreamData();
        std::string bytes(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        const std::string filter = image.getDict().getKey("/Filter").unparse();
        // Only a filter array that begins with Flate is unpacked, such as "[ /FlateDecode
        // /DCTDecode ]", and only that outer layer: the JPEG inside stays coded. A lone
        // "/FlateDecode" has no bracket and is left as it is.
        if (!raw && filter.rfind("[ /FlateDecode", 0) == 0)
            bytes = Inflate(bytes);
        images.emplace_back(bytes, filter);
    }
    return images;
}

// Looks for each word by itself, so spacing, line breaks and order in the recognised text do not
// matter, and every missing word is reported.
void ExpectWords(const std::string& text, const std::vector<std::string>& words) {
    for (const std::string& word : words)
        EXPECT_NE(text.find(word), std::string::npos) << word << " not in: " << text;
}

class SearchablePdfTest : public ::testing::Test {
protected:
    // Takes the way a caller would: the kind of the input decides the output name, and both are
    // settled before the document is made. A failure is reported here, but the empty result still
    // goes back and the test runs on.
    SOcrResult Make(const std::string& input, int jobs = 1) {
        SOcrOptions options;
        options.jobs = jobs;
        SOcrResult result;
        CErrorInfo error;
        const CSearchablePdf::Kind kind = CSearchablePdf::KindOf(input);
        m_output = CSearchablePdf::OutputName(input, kind, "");
        EXPECT_TRUE(CSearchablePdf::Make(input, m_output, options, result, error)) << error.Text();
        return result;
    }

    COcrSamples m_samples;
    std::string m_output;
    // 288 by 144 points. The 72.0 keeps the division from being done in whole numbers.
    static constexpr double kPageWidth = COcrSamples::kWidth * 72.0 / COcrSamples::kDpi;
    static constexpr double kPageHeight = COcrSamples::kHeight * 72.0 / COcrSamples::kDpi;
};

TEST_F(SearchablePdfTest, JpegBecomesPdfOfTheSamePictureWithItsWords) {
    const std::string input = m_samples.Jpeg("scan.jpg", "HARBOUR MEADOW CABLE");
    const SOcrResult result = Make(input);
    EXPECT_EQ(m_output, m_samples.Path("scan.pdf"));
    EXPECT_EQ(result.pages, 1);
    EXPECT_EQ(result.recognised, 1);
    const std::vector<PdfPage> pages = ReadPages(m_output);
    ASSERT_EQ(pages.size(), 1u);
    ExpectWords(pages[0].text, {"HARBOUR", "MEADOW", "CABLE"});
    EXPECT_NEAR(pages[0].width, kPageWidth, 0.5);
    EXPECT_NEAR(pages[0].height, kPageHeight, 0.5);
    QPDF pdf;
    pdf.processFile(m_output.c_str());
    // The white paper packs well: Flate over the JPEG, whose bytes stay.
    const auto images = PageImages(pdf, 0, false);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].first, ReadBytes(input)) << "the JPEG was not embedded as it is";
    EXPECT_EQ(images[0].second, "[ /FlateDecode /DCTDecode ]");
    // Without unpacking, the stored stream must be smaller than the JPEG file, which shows that
    // the Flate layer earns its place.
    EXPECT_LT(PageImages(pdf, 0)[0].first.size(), ReadBytes(input).size());
}

TEST_F(SearchablePdfTest, EveryPageOfAG4TiffStaysG4AndIsReadInOrder) {
    const std::string input = m_samples.TiffG4("fax.tif", {"WALRUS QUARTZ", "CABLE FOLDER"});
    // With two jobs the second page may be finished first; the different words on each page show
    // that the order is kept all the same.
    const SOcrResult result = Make(input, 2);
    EXPECT_EQ(m_output, m_samples.Path("fax.pdf"));
    EXPECT_EQ(result.recognised, 2);
    const std::vector<PdfPage> pages = ReadPages(m_output);
    ASSERT_EQ(pages.size(), 2u);
    ExpectWords(pages[0].text, {"WALRUS", "QUARTZ"});
    ExpectWords(pages[1].text, {"CABLE", "FOLDER"});
    QPDF pdf;
    pdf.processFile(m_output.c_str());
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_NEAR(pages[i].width, kPageWidth, 0.5);
        EXPECT_NEAR(pages[i].height, kPageHeight, 0.5);
        const auto images = PageImages(pdf, i);
        ASSERT_EQ(images.size(), 1u);
        // The PDF filter for fax coding, G4 included: a picture coded anew as JPEG or Flate would
        // show another name.
        EXPECT_EQ(images[0].second, "/CCITTFaxDecode");
    }
}

TEST_F(SearchablePdfTest, ImagePdfGetsTextOverItsUntouchedPicturesAndTextPagesStayAlone) {
    std::vector<uint8_t> jpeg;
    const std::string input =
        m_samples.ImagePdf("scan.pdf", "DELTA MARBLE SPIRIT", "Already text", jpeg);
    QPDF before;
    before.processFile(input.c_str());
    // Taken from the input before the run, to be compared with the same page of the output at the
    // end.
    const std::string textPageBefore = Content(before, 1);

    const SOcrResult result = Make(input, 2); // the text page is handed on in turn
    // The input is scan.pdf already, so the output needs another name to lie beside it.
    EXPECT_EQ(m_output, m_samples.Path("scan.ocr.pdf"));
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(result.recognised, 1);
    // Page numbers in the result count from 1, so this is the page at index 1.
    EXPECT_EQ(result.withText, std::vector<int>{2});
    EXPECT_TRUE(result.unreadable.empty());

    const std::vector<PdfPage> pages = ReadPages(m_output);
    ASSERT_EQ(pages.size(), 2u);
    ExpectWords(pages[0].text, {"DELTA", "MARBLE", "SPIRIT"});
    // Over the words of the picture (drawn from 60, 200 pixels at 300 dpi).
    EXPECT_NEAR(pages[0].firstLeft, 60 * 72.0 / COcrSamples::kDpi, 3);
    // The allowance of 3 points is 12.5 pixels at 300 dpi: enough for how tightly a word's box is
    // drawn, too little for text laid elsewhere on the page.
    EXPECT_NEAR(pages[0].firstTop, 200 * 72.0 / COcrSamples::kDpi, 3);
    EXPECT_NE(pages[1].text.find("Already text"), std::string::npos) << pages[1].text;
    for (const PdfPage& page : pages) {
        EXPECT_NEAR(page.width, kPageWidth, 0.01);
        EXPECT_NEAR(page.height, kPageHeight, 0.01);
    }
    QPDF after;
    after.processFile(m_output.c_str());
    const auto images = PageImages(after, 0);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].first, std::string(jpeg.begin(), jpeg.end()));
    // No Flate layer here, unlike the PDF made from a JPEG file: a picture already in a PDF keeps
    // its stream byte for byte.
    EXPECT_EQ(images[0].second, "/DCTDecode");
    EXPECT_EQ(Content(after, 1), textPageBefore);
}

// A page the scanner turned is read as shown, its text over the words.
TEST_F(SearchablePdfTest, TurnedPageIsReadAsShown) {
    const std::string input = m_samples.RotatedPdf("turned.pdf", "WALRUS QUARTZ DELTA");
    const SOcrResult result = Make(input);
    EXPECT_EQ(result.recognised, 1);
    const std::vector<PdfPage> pages = ReadPages(m_output);
    ASSERT_EQ(pages.size(), 1u);
    ExpectWords(pages[0].text, {"WALRUS", "QUARTZ", "DELTA"});
    // The same place as on the unturned page, although the picture stores this corner at pixel
    // 200, 1139. Text laid by the stored axes would miss it.
    EXPECT_NEAR(pages[0].firstLeft, 60 * 72.0 / COcrSamples::kDpi, 3);
    EXPECT_NEAR(pages[0].firstTop, 200 * 72.0 / COcrSamples::kDpi, 3);
}

TEST_F(SearchablePdfTest, PageTooLargeToRenderKeepsNoTextAndIsNamed) {
    const std::string input = m_samples.HugePdf("poster.pdf");
    // Make succeeds even though its only page could not be read: such a page is listed in
    // unreadable and still copied to the output.
    const SOcrResult result = Make(input);
    EXPECT_EQ(result.unreadable, std::vector<int>{1});
    EXPECT_EQ(result.recognised, 0);
    ASSERT_EQ(ReadPages(m_output).size(), 1u);
}

TEST_F(SearchablePdfTest, LanguagesWithoutDataOrUnfitNamesAreRefusedClearly) {
    struct Case {
        const char* languages;
        uint32_t code;
        const char* says;
    };
    // The package name has a hyphen where the language has an underscore, so chi_zzq asks for
    // tesseract-ocr-chi-zzq. A path such as ../eng, or a plus with nothing after it, is refused as
    // a list before data is looked for, hence the other code.
    constexpr Case kCases[] = {
        {"eng+zzq", kOcrNoTrainedData, "install the Debian package tesseract-ocr-zzq."},
        {"chi_zzq", kOcrNoTrainedData, "tesseract-ocr-chi-zzq"},
        {"../eng", kOcrBadLanguage, "no list of OCR languages"},
        {"", kOcrBadLanguage, "no list of OCR languages"},
        {"eng+", kOcrBadLanguage, "no list of OCR languages"},
    };
    const std::string input = m_samples.Jpeg("scan.jpg", "HARBOUR");
    for (const Case& c : kCases) {
        SOcrOptions options;
        options.languages = c.languages;
        SOcrResult result;
        CErrorInfo error;
        EXPECT_FALSE(CSearchablePdf::Make(input, m_samples.Path("out.pdf"), options, result, error))
            << c.languages;
        EXPECT_EQ(error.Code(), c.code) << c.languages;
        EXPECT_NE(error.Text().find(c.says), std::string::npos) << error.Text();
    }
    // Every case was given the same output path, so one look after the loop covers them all.
    EXPECT_FALSE(std::filesystem::exists(m_samples.Path("out.pdf")));
}

// Each page is told once it is through, in page order, with the count; a
// cancel given between pages ends the document without an output.
TEST_F(SearchablePdfTest, ProgressCountsThePagesAndACancelBetweenThemKeepsNothing) {
    const std::string input =
        m_samples.TiffG4("fax.tif", {"WALRUS QUARTZ", "CABLE FOLDER", "HARBOUR MEADOW"});
    std::vector<std::pair<int, int>> told;
    SOcrOptions options;
    // One job for each page, so the pages may end in any order, yet the counts must still arrive
    // as 1, 2, 3.
    options.jobs = 3;
    options.progress = [&told](int done, int total) { told.emplace_back(done, total); };
    SOcrResult result;
    CErrorInfo error;
    ASSERT_TRUE(CSearchablePdf::Make(input, m_samples.Path("all.pdf"), options, result, error))
        << error.Text();
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    std::atomic<int> cancel{0};
    told.clear();
    // With a single job no other page is under way when the callback sets cancel after the first
    // one, so exactly one call is certain. With more jobs the count could differ from run to run.
    options.jobs = 1;
    options.cancel = &cancel;
    options.progress = [&](int done, int total) {
        told.emplace_back(done, total);
        cancel = 1;
    };
    EXPECT_FALSE(CSearchablePdf::Make(input, m_samples.Path("cut.pdf"), options, result, error));
    EXPECT_EQ(error.Code(), kOcrCancelled);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_FALSE(std::filesystem::exists(m_samples.Path("cut.pdf")));
}

// A cancel during a long page ends it there: no page is ever through.
TEST_F(SearchablePdfTest, ACancelInsideAPageEndsItWithoutOutput) {
    const std::string input = m_samples.DenseTiffG4("dense.tif", 1);
    std::atomic<int> cancel{0};
    // Atomic, so that the count holds whichever thread the callback is run on.
    std::atomic<int> through{0};
    SOcrOptions options;
    options.jobs = 1;
    options.cancel = &cancel;
    options.progress = [&through](int, int) { ++through; };
    // The thread is declared after cancel, so it is destroyed and joined first and cannot write to
    // a flag that is gone.
    std::jthread canceller([&cancel] {
        // The wait has to end while the page is still being recognised. A page that took less than
        // 200 ms would be told as done and fail the test, which is why the dense sample is used.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = 1;
    });
    SOcrResult result;
    CErrorInfo error;
    EXPECT_FALSE(CSearchablePdf::Make(input, m_samples.Path("dense.pdf"), options, result, error));
    EXPECT_EQ(error.Code(), kOcrCancelled);
    EXPECT_EQ(through.load(), 0) << "the page was read to its end";
    EXPECT_FALSE(std::filesystem::exists(m_samples.Path("dense.pdf")));
}

TEST_F(SearchablePdfTest, OtherFilesAreNoScans) {
    // The stream in the braces below is a temporary, closed at the end of its statement, so the
    // text is on disk before Make reads the file.
    const std::string input = m_samples.Path("notes.txt");
    { std::ofstream(input) << "not a scan"; }
    SOcrResult result;
    CErrorInfo error;
    EXPECT_FALSE(
        CSearchablePdf::Make(input, m_samples.Path("notes.pdf"), SOcrOptions(), result, error));
    EXPECT_EQ(error.Code(), kOcrUnknownFormat);
}

} // namespace
