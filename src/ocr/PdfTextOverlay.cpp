/*
 * Adds recognised text to the pages of an in-memory PDF that hold none, and returns the new PDF in
 * memory. Poppler finds existing text and draws pages as grey pictures, while qpdf measures their
 * images and rewrites the document. Make first plans each page, then gives CPageRecogniser a
 * loader that its workers call, which produces a text-only PDF in the scratch folder. LayOver
 * finally places the pages of that file over their originals, matched through the index list that
 * Run fills.
 */
#include "ocr/PdfTextOverlay.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <leptonica/allheaders.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ocr/OcrErrors.h"
#include "ocr/PageRecogniser.h"
#include "ocr/TrainedData.h"

namespace {

using Document = std::unique_ptr<poppler::document>;

// Tesseract takes no side over 32767 pixels; far smaller is still a page.
constexpr int kMaxSide = 20000;
constexpr int kMinDpi = 72;
constexpr int kMaxDpi = 1200;

// One entry per page, by index from 0. Plan fills them before any worker starts and they are only
// read afterwards, so the workers share them without a lock.
struct PagePlan {
    bool hasText = false;
    int dpi = 0;
};

// Null for a damaged or password-locked file. Poppler reads from the caller's bytes without
// copying them, so they must outlive the document.
Document Load(const std::string& bytes) {
    Document doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (doc && doc->is_locked())
        doc.reset();
    return doc;
}

// White space alone does not count, so a page yielding only line breaks is still recognised; a
// single other character makes the page count as text.
bool HasText(const poppler::page& page) {
    const poppler::byte_array text = page.text().to_utf8();
    return std::any_of(text.begin(), text.end(), [](char c) {
        return c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f';
    });
}

// The resolution of the page's largest picture across the page; the default
// when it holds none.
int ScanDpi(QPDFPageObjectHelper& page, int fallback) {
    const QPDFObjectHandle::Rectangle box = page.getCropBox(false, true).getArrayAsRectangle();
    // Page boxes are in points, 72 to the inch, and their corners may come in either order, hence
    // the absolute value.
    const double widthInches = std::fabs(box.urx - box.llx) / 72.0;
    double best = 0;
    // Each picture is taken to span the full page width: 2550 pixels on a page 612 points (8.5
    // inches) wide give 300 dpi. A 500-pixel picture there gives about 59, which the clamp raises
    // to 72.
    for (auto& [name, image] : page.getImages()) {
        QPDFObjectHandle width = image.getDict().getKey("/Width");
        if (width.isInteger() && widthInches > 0)
            best = std::max(best, static_cast<double>(width.getIntValue()) / widthInches);
    }
    if (best <= 0)
        return fallback;
    return std::clamp(static_cast<int>(std::lround(best)), kMinDpi, kMaxDpi);
}

// The page's picture as 8-bit grey, turned by its /Rotate as it is shown:
// a scanner stores a turned page the other way round, upright only so.
CPageRecogniser::PixPtr Render(const poppler::document& doc, int index, const PagePlan& plan) {
    std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page)
        return {};
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    // Checked before drawing, so an oversized bitmap is never allocated: a page 1224 points wide
    // at 1200 dpi would need 20400 pixels and is refused. An empty result makes the loader mark
    // the page Unreadable.
    if (box.width() * plan.dpi / 72.0 > kMaxSide || box.height() * plan.dpi / 72.0 > kMaxSide)
        return {};
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    const poppler::image image = renderer.render_page(page.get(), plan.dpi, plan.dpi);
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0)
        return {};
    CPageRecogniser::PixPtr pix(pixCreate(image.width(), image.height(), 8));
    if (!pix)
        return {};
    pixSetResolution(pix.get(), plan.dpi, plan.dpi);
    const int wpl = pixGetWpl(pix.get());
    l_uint32* data = pixGetData(pix.get());
    for (int y = 0; y < image.height(); ++y) {
        // The two libraries lay rows out differently: Poppler's stride is in bytes, Leptonica's in
        // 32-bit words. SET_DATA_BYTE also handles the byte order within a word, which a plain row
        // copy would get wrong on little-endian machines.
        const auto* row = reinterpret_cast<const unsigned char*>(image.const_data()) +
                          static_cast<size_t>(y) * image.bytes_per_row();
        l_uint32* line = data + static_cast<size_t>(y) * wpl;
        for (int x = 0; x < image.width(); ++x)
            SET_DATA_BYTE(line, x, row[x]);
    }
    return pix;
}

// Draws the text page's content over the original page, whose own content
// is wrapped in q/Q so that nothing it leaves set moves the text.
void Overlay(QPDF& pdf, QPDFPageObjectHelper& page, QPDFPageObjectHelper& textPage) {
    // The copied form may still fetch its stream data from the text document, which must therefore
    // stay open until the writer has finished.
    QPDFObjectHandle form = pdf.copyForeignObject(textPage.getFormXObjectForPage(false));
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    // Pages may share one resource dictionary. Both it and its /XObject entry are copied before
    // the change, since a shallow copy still shares nested dictionaries and the form would
    // otherwise show up in other pages' resources.
    resources =
        resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
    int suffix = 0;
    const std::string name = resources.getUniqueResourceName("/OCRText", suffix);
    xobjects.replaceKey(name, form);
    resources.replaceKey("/XObject", xobjects);
    page.getObjectHandle().replaceKey("/Resources", resources);
    const QPDFObjectHandle::Rectangle box = page.getCropBox(false, true).getArrayAsRectangle();
    // The text was read on the page as shown: it is turned back with it.
    const std::string draw = page.placeFormXObject(form, name, box, true, true, true);
    // The page's content becomes q, the original streams, Q, then the form; drawing before the Q
    // would leave the text under the page's own transformations.
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "Q\n" + draw), false);
}

int Fail(CErrorInfo& error, uint32_t code, const std::string& text) {
    error.Set(code, text.c_str(), kStyleStop);
    return 0;
}

// Text comes from Poppler and resolution from qpdf, paired by index, so differing page counts
// return 0. It leaves the error to Make, which also catches what qpdf throws on a damaged file.
int Plan(const std::string& bytes, const poppler::document& doc, int fallbackDpi,
         std::vector<PagePlan>& plans) {
    QPDF pdf;
    pdf.processMemoryFile("input", bytes.data(), bytes.size());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (static_cast<int>(pages.size()) != doc.pages())
        return 0;
    plans.resize(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        std::unique_ptr<poppler::page> page(doc.create_page(static_cast<int>(i)));
        // A page Poppler cannot open counts as having no text, so it still reaches Render instead
        // of being reported as left alone.
        plans[i].hasText = page && HasText(*page);
        plans[i].dpi = ScanDpi(pages[i], fallbackDpi);
    }
    return 1;
}

// Page k of the text PDF belongs to original page rendered[k]: with {0, 2}, the second text page
// goes over the third original. Unequal counts return 0 before anything is changed.
int LayOver(const std::string& bytes, const std::string& textPdf, const std::vector<int>& rendered,
            std::string& out) {
    QPDF pdf;
    pdf.processMemoryFile("input", bytes.data(), bytes.size());
    QPDF text;
    text.processFile(textPdf.c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    std::vector<QPDFPageObjectHelper> textPages = QPDFPageDocumentHelper(text).getAllPages();
    if (textPages.size() != rendered.size())
        return 0;
    for (size_t k = 0; k < rendered.size(); ++k)
        Overlay(pdf, pages[static_cast<size_t>(rendered[k])], textPages[k]);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // Streams go out as they came: the pictures keep their bytes.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    out.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    return 1;
}

} // namespace

int CPdfTextOverlay::Make(const std::string& pdfBytes, const std::string& scratch,
                          const SOcrOptions& options, std::string& out, SOcrResult& result,
                          CErrorInfo& error) {
    const Document doc = Load(pdfBytes);
    if (!doc)
        return Fail(error, kOcrReadFailed, "The PDF cannot be read or is protected by a password.");
    std::vector<PagePlan> plans;
    try {
        if (!Plan(pdfBytes, *doc, options.defaultDpi, plans))
            return Fail(error, kOcrReadFailed, "The pages of the PDF cannot be counted.");
    } catch (const std::exception& e) {
        return Fail(error, kOcrReadFailed, std::string("The PDF cannot be read: ") + e.what());
    }
    // Set before recognition starts, so the page count and the list of pages with text are filled
    // even if a later step fails.
    result.pages = static_cast<int>(plans.size());
    for (size_t i = 0; i < plans.size(); ++i)
        if (plans[i].hasText)
            result.withText.push_back(static_cast<int>(i) + 1);
    // Also true for a document without pages. The input goes back byte for byte and Tesseract is
    // never started.
    if (result.withText.size() == plans.size()) {
        out = pdfBytes;
        return 1;
    }
    CPageRecogniser recogniser(options, CTrainedData::Folder());
    std::vector<Document> docs;
    // Each worker draws from its own Poppler document, so no two threads use one at once. The
    // count must come from the same options and page total that Run uses, because the worker
    // number indexes this list.
    for (int i = 0; i < recogniser.WorkerCount(result.pages); ++i) {
        docs.push_back(Load(pdfBytes));
        if (!docs.back())
            return Fail(error, kOcrReadFailed, "The PDF cannot be read.");
    }
    // Runs on several workers at once. It returns 1 even for a page that cannot be drawn, since 0
    // would end the whole document.
    const CPageRecogniser::Loader loader = [&](int worker, int index, CPageRecogniser::Page& page,
                                               CErrorInfo&) {
        const PagePlan& plan = plans[static_cast<size_t>(index)];
        if (plan.hasText) {
            page.kind = CPageRecogniser::PageKind::LeaveOut;
            return 1;
        }
        page.dpi = plan.dpi;
        page.pix = Render(*docs[static_cast<size_t>(worker)], index, plan);
        if (!page.pix)
            page.kind = CPageRecogniser::PageKind::Unreadable;
        return 1;
    };
    std::vector<int> rendered;
    // The renderer appends ".pdf" to this base, which is the file LayOver opens below.
    const std::string base = scratch + "/text";
    if (!recogniser.Run(result.pages, loader, base, true, rendered, result, error))
        return 0;
    try {
        // Empty when no page without text could be drawn. That is still a success: the input is
        // returned unchanged and result.unreadable names those pages.
        if (rendered.empty())
            out = pdfBytes;
        else if (!LayOver(pdfBytes, base + ".pdf", rendered, out))
            return Fail(error, kOcrWriteFailed, "The text layer does not match the pages.");
    } catch (const std::exception& e) {
        return Fail(error, kOcrWriteFailed,
                    std::string("The text layer cannot be laid over: ") + e.what());
    }
    return 1;
}
