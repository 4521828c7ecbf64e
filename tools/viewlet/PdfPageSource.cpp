/*
 * Opens a PDF through Poppler and draws its pages as images at the scale the caller asks for. Open
 * turns away a file that fails to load, is locked or has no pages, each with its own message. Page
 * sizes are pixels at 96 dots per inch, and RenderPage bases its resolution and its pixel limit on
 * the same figures. No picture is kept here, so a second call for a page draws it again.
 */
#include "PdfPageSource.h"

#include <algorithm>
#include <cmath>

#include <poppler-qt6.h>

namespace {

void IgnorePopplerMessage(const QString&, const QVariant&) {}

constexpr double kPointsPerInch = 72.0;
// Page sides beyond this many pixels at 100 % are taken as this (a hostile
// page size must not overflow the arithmetic).
constexpr double kMaxPageSide = 200000.0;

// A width of 612 points gives 612 * 96 / 72 = 816 pixels. The result stays within 1 to 200000, so
// a page that loads never has an empty size.
int PixelSide(double points) {
    const double pixels = points * CPdfPageSource::kDotsPerInch / kPointsPerInch;
    if (!(pixels >= 1.0)) { // also NaN
        return 1;
    }
    return static_cast<int>(std::lround(std::min(pixels, kMaxPageSide)));
}

} // namespace

CPdfPageSource::CPdfPageSource(std::unique_ptr<Poppler::Document> document)
    : m_document(std::move(document)) {}

CPdfPageSource::~CPdfPageSource() = default;

std::unique_ptr<CPdfPageSource> CPdfPageSource::Open(const QString& path, QString& error) {
    Poppler::setDebugErrorFunction(IgnorePopplerMessage, QVariant());
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document) {
        error = QStringLiteral("The PDF document is damaged or incomplete.");
        return nullptr;
    }
    if (document->isLocked()) {
        error = QStringLiteral("The PDF document is protected by a password.");
        return nullptr;
    }
    if (document->numPages() < 1) {
        error = QStringLiteral("The PDF document has no pages.");
        return nullptr;
    }
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    return std::make_unique<CPdfPageSource>(std::move(document));
}

int CPdfPageSource::PageCount() const {
    return m_document->numPages();
}

QSize CPdfPageSource::PageSize(int page) const {
    const std::unique_ptr<Poppler::Page> p =
        page >= 0 && page < PageCount() ? m_document->page(page) : nullptr;
    if (!p) {
        return {};
    }
    const QSizeF points = p->pageSizeF();
    return {PixelSide(points.width()), PixelSide(points.height())};
}

QImage CPdfPageSource::RenderPage(int page, double scale, QString& error) {
    const std::unique_ptr<Poppler::Page> p =
        page >= 0 && page < PageCount() ? m_document->page(page) : nullptr;
    // Empty for a page number out of range, which the test below reports together with a page that
    // failed to load.
    const QSize size = PageSize(page);
    if (!p || size.isEmpty()) {
        error = QStringLiteral("The PDF page is damaged.");
        return {};
    }
    double dpi = kDotsPerInch * scale;
    // Computed in double, since 200000 by 200000 does not fit an int.
    const double pixels = static_cast<double>(size.width()) * size.height() * scale * scale;
    if (pixels > static_cast<double>(kMaxViewerPixels)) {
        // Pixels grow with the square of the resolution, hence the root: at four times the limit
        // the resolution is halved.
        dpi *= std::sqrt(static_cast<double>(kMaxViewerPixels) / pixels);
    }
    QImage image = p->renderToImage(dpi, dpi);
    if (image.isNull()) {
        error = QStringLiteral("The PDF page could not be drawn.");
    }
    return image;
}
