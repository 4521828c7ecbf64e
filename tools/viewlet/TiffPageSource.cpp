/*
 * Decodes TIFF pages with two readers. Open keeps one reader handle for the object's life and
 * notes the size, kind and orientation of the pages; the index into those notes is also the page
 * number given to both readers. RenderPage sends black-and-white pages through that handle and the
 * others through libtiff, which opens the file anew for each decoding. Both ways end with the
 * picture turned, to match PageSize, and the last decoded page is kept.
 */
#include "TiffPageSource.h"

#include <cstdarg>

#include <QFile>
#include <tiffio.h>

#include "ViewerReduction.h"
#include "imaging/Dib.h"
#include "imaging/Orientation.h"
#include "imaging/Rastrel.h"
#include "imaging/gui/DibImage.h"
#include "imaging/gui/OrientedImage.h"

namespace {

const QString kDamaged = QStringLiteral("The TIFF picture is damaged or incomplete.");

int IgnoreTiffMessage(TIFF*, void*, const char*, const char*, va_list) {
    // A result other than zero also keeps libtiff from calling its global handler.
    return 1; // nothing reaches the terminal
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

std::unique_ptr<TIFF, TiffCloser> OpenQuietly(const QString& path) {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        return nullptr;
    }
    // Four bytes for each pixel of the limit, 256 MiB, is the most libtiff may allocate at once.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), 4 * kMaxViewerPixels);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), IgnoreTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreTiffMessage, nullptr);
    return std::unique_ptr<TIFF, TiffCloser>(
        TIFFOpenExt(QFile::encodeName(path).constData(), "rm", options.get()));
}

} // namespace

std::unique_ptr<CTiffPageSource> CTiffPageSource::Open(const QString& path, QString& error) {
    const int handle = RastrelOpen(QFile::encodeName(path).constData(), 0);
    if (handle == 0) {
        error = kDamaged;
        return nullptr;
    }
    // From here the source owns the handle, and the early returns below close it through the
    // destructor.
    auto source = std::make_unique<CTiffPageSource>(path, handle);
    int pages = 0;
    if (!RastrelPageCount(handle, &pages)) {
        error = kDamaged;
        return nullptr;
    }
    for (int page = 0; page < pages; ++page) {
        int32_t info[kRastrelInfoFields] = {};
        // Stopping rather than skipping keeps index and page number equal: with the third of five
        // pages damaged, the document has two pages.
        if (!RastrelPageInfo(handle, page, info)) {
            break; // show the pages before a damaged one
        }
        PageFacts facts;
        facts.width = info[kRastrelInfoWidth];
        facts.height = info[kRastrelInfoHeight];
        facts.bilevel =
            info[kRastrelInfoSamplesPerPixel] == 1 && info[kRastrelInfoBitsPerSample] == 1;
        facts.photometric = info[kRastrelInfoPhotometric];
        facts.orientation = KnownOrientation(info[kRastrelInfoOrientation]);
        source->m_pages.push_back(facts);
    }
    if (source->m_pages.empty()) {
        error = kDamaged;
        return nullptr;
    }
    return source;
}

CTiffPageSource::~CTiffPageSource() {
    RastrelClose(m_handle);
}

// Gives the unreduced size as turned, even when the picture comes out reduced: the view lays the
// page out by this size, so a reduced picture still fills the page's place.
QSize CTiffPageSource::PageSize(int page) const {
    if (page < 0 || page >= PageCount()) {
        return {};
    }
    const PageFacts& facts = m_pages[page];
    int w = 0, h = 0;
    OrientedSize(facts.orientation, facts.width, facts.height, w, h);
    return {w, h};
}

QImage CTiffPageSource::RenderPage(int page, double, QString& error) {
    if (page < 0 || page >= PageCount()) {
        error = QStringLiteral("There is no such page.");
        return {};
    }
    if (page != m_cachedPage) {
        // The old page is let go before the new one is decoded, and after a failure the next call
        // decodes again.
        m_cached = {};
        m_cachedPage = -1;
        QImage image =
            m_pages[page].bilevel ? DecodeBilevel(page, error) : DecodeOther(page, error);
        if (image.isNull()) {
            return {};
        }
        m_cached = std::move(image);
        m_cachedPage = page;
    }
    return m_cached;
}

QImage CTiffPageSource::DecodeBilevel(int page, QString& error) const {
    const PageFacts& facts = m_pages[page];
    const int factor = ViewerReductionFactor(facts.width, facts.height, kMaxViewerPixels);
    int w = 0, h = 0, x = 0;
    CDib dib;
    // The reader names the size so that the bitmap matches what it will write; a refusal and a
    // failed allocation both leave dib empty.
    if (RastrelReducedSize(m_handle, page, factor, &w, &h, &x)) {
        dib = AllocateDib(w, h, 1);
    }
    if (!dib) {
        error = QStringLiteral("The TIFF page is too large to show.");
        return {};
    }
    // White is zero for interpretation 0, black is zero otherwise.
    const uint8_t zero = facts.photometric == 0 ? 255 : 0;
    dib.SetPaletteEntry(0, zero, zero, zero);
    dib.SetPaletteEntry(1, 255 - zero, 255 - zero, 255 - zero);
    if (!RastrelReadReduced(m_handle, page, factor, dib.Bits(), x, dib.Stride(), nullptr)) {
        error = kDamaged;
        return {};
    }
    dib = OrientDib(std::move(dib), facts.orientation);
    if (!dib) {
        error = QStringLiteral("The TIFF page is too large to show.");
        return {};
    }
    return DibToImage(dib);
}

QImage CTiffPageSource::DecodeOther(int page, QString& error) const {
    const PageFacts& facts = m_pages[page];
    // Widened before multiplying, since the product can exceed an int. These pages are not
    // reduced: 8192 by 8192 is just within the limit, and a larger page is refused.
    if (static_cast<long long>(facts.width) * facts.height > kMaxViewerPixels) {
        error = QStringLiteral("The TIFF page is too large to show.");
        return {};
    }
    auto tiff = OpenQuietly(m_path);
    QImage image(facts.width, facts.height, QImage::Format_RGBA8888);
    if (!tiff || image.isNull() || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(page))) {
        error = kDamaged;
        return {};
    }
    // libtiff packs red in the low byte: RGBA in memory on this platform.
    // Asked for the page's own orientation it leaves the rows as stored
    // (its own turning flips but never swaps the axes); the turn is ours.
    auto* raster = reinterpret_cast<uint32_t*>(image.bits());
    // Four-byte pixels leave no padding between rows, as libtiff expects of its raster. The last 0
    // lets it go on after a decoding error, so a partly damaged page can still be shown.
    if (!TIFFReadRGBAImageOriented(tiff.get(), static_cast<uint32_t>(facts.width),
                                   static_cast<uint32_t>(facts.height), raster, facts.orientation,
                                   0)) {
        error = QStringLiteral("This kind of TIFF page cannot be shown.");
        return {};
    }
    image = OrientedImage(image, facts.orientation);
    if (image.isNull()) {
        error = QStringLiteral("The TIFF page is too large to show.");
    }
    return image;
}
