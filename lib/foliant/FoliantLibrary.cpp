/*
 * Keeps the open PDF documents and does the work behind the exported functions: opening, page
 * choice, fitting, drawing and copying. Initialize creates the document list and must succeed
 * first; until then no handle is found and no file is opened. Each document is a record with its
 * file, its active page and a handle that Find looks up. Drawing and copying share FitZoom for the
 * scale and Render for the pixels. Errors go into one internal error field through Fail, from
 * where the caller of these methods fetches them.
 */
#include "foliant/FoliantLibrary.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QThread>

#include "foliant/Foliant.h"

namespace {

// A valid one-page PDF: the renderer is usable when it opens and draws this.
constexpr std::string_view kProbePdf =
    "%PDF-1.4\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] "
    ">>\nendobj\n"
    "xref\n0 4\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000058 00000 n \n"
    "0000000115 00000 n \n"
    "trailer\n<< /Size 4 /Root 1 0 R >>\n"
    "startxref\n184\n%%EOF\n";

constexpr int kMaxZoom = 32767; // the zoom travels as a signed 16-bit value

// The renderer reports malformed input on stderr by default; the caller
// learns about it through the error codes instead.
void DiscardRendererMessage(const QString&, const QVariant&) {}

// Goes through loading, page access and drawing once, so a renderer that fails at one of them is
// noticed at initialisation and not at the first real file. At 72 dpi the probe page is 72 x 72
// pixels.
bool RendererOpensProbe() {
    const QByteArray data(kProbePdf.data(), static_cast<qsizetype>(kProbePdf.size()));
    const auto document = Poppler::Document::loadFromData(data);
    if (!document || document->isLocked() || document->numPages() != 1)
        return false;
    const auto page = document->page(0);
    return page && !page->renderToImage(72.0, 72.0).isNull();
}

// Opens path for reading only when it names a regular file: a FIFO or a
// device would block or never end.
std::unique_ptr<QFile> OpenRegularFile(const char* path) {
    // O_NONBLOCK keeps the open itself from waiting for a writer on a FIFO, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    // The check uses the open descriptor, not the path, so the file examined is the file read.
    // Once it is known to be regular, O_NONBLOCK is taken off again.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // From a successful open on, the QFile closes the descriptor; until then it is closed by hand.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// The part of the painter's coordinate space that reaches its device. A
// widget reports its size in logical pixels, an image in device pixels:
// scaling both by the pixel ratio covers the device either way.
QRectF VisibleArea(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    bool invertible = false;
    // Maps device pixels back to painter coordinates. A transform that cannot be inverted, such as
    // a scale of 0, shows nothing, and the empty area makes DrawPage succeed without drawing.
    const QTransform toLogical = painter.deviceTransform().inverted(&invertible);
    if (!device || !invertible)
        return {};
    const qreal ratio = std::max<qreal>(1.0, device->devicePixelRatio());
    QRectF area =
        toLogical.mapRect(QRectF(0, 0, device->width() * ratio, device->height() * ratio));
    if (painter.hasClipping())
        area = area.intersected(painter.clipBoundingRect());
    return area;
}

} // namespace

CFoliantLibrary& CFoliantLibrary::Instance() {
    static CFoliantLibrary library;
    return library;
}

// Returns 0, the failure value of most methods, so they can record a code and leave in one
// statement. OpenFile returns its -1 separately.
int CFoliantLibrary::Fail(int code) {
    m_internalError = code;
    return 0;
}

// The pointer stays valid while other documents are opened, because the list holds owning pointers
// and not the records themselves. It ends with CloseFile or Uninitialize.
DocumentRecord* CFoliantLibrary::Find(int handle) {
    if (!m_documents)
        return nullptr;
    for (const auto& record : *m_documents)
        if (record->handle == handle)
            return record.get();
    return nullptr;
}

int CFoliantLibrary::Initialize() {
    if (m_application || m_documents)
        return Fail(FOLIANT_ERROR_RENDERER);
    Poppler::setDebugErrorFunction(DiscardRendererMessage, QVariant());
    // The probe runs before any member is set, so after a failure the library is still
    // uninitialised and can be tried again.
    if (!RendererOpensProbe())
        return Fail(FOLIANT_ERROR_REGISTRATION);
    m_documents.emplace();
    m_application = true;
    m_fitMode = FitMode::WholePage;
    return 1;
}

// m_lastHandle is left as it is: a handle from before stays unknown after a new Initialize.
void CFoliantLibrary::Uninitialize() {
    m_application = false;
    // Closing here releases the renderer's files and memory even when a
    // caller forgot a document.
    m_documents.reset();
}

int CFoliantLibrary::OpenFile(const char* path) {
    if (!path) {
        Fail(FOLIANT_ERROR_NULL_ARGUMENT);
        return -1;
    }
    if (!m_documents)
        return -1;
    // One more handle would overflow the integer.
    if (m_lastHandle == INT32_MAX) {
        Fail(FOLIANT_ERROR_RENDERER);
        return -1;
    }
    // Until it is moved into the list, the record belongs to this function, so each early return
    // below releases the file and the document.
    auto owned = std::make_unique<DocumentRecord>();
    DocumentRecord& record = *owned;
    record.file = OpenRegularFile(path);
    // Poppler reads from the file but does not take it over, which is why the record keeps both.
    if (record.file)
        record.document = Poppler::Document::load(record.file.get());
    // A document without pages is no PDF document a reader would open.
    if (!record.document || record.document->isLocked() || record.document->numPages() <= 0) {
        Fail(FOLIANT_ERROR_OPEN);
        return -1;
    }
    record.document->setRenderHint(Poppler::Document::Antialiasing);
    record.document->setRenderHint(Poppler::Document::TextAntialiasing);
    record.page = record.document->page(0);
    if (!record.page) {
        Fail(FOLIANT_ERROR_RENDERER);
        return -1;
    }
    record.pageCount = record.document->numPages();
    record.activePage = 0;
    record.handle = m_lastHandle + 1;
    m_documents->push_back(std::move(owned));
    // Raised only after the record is in the list; if push_back throws, no number is used up.
    m_lastHandle = record.handle;
    return m_lastHandle;
}

int CFoliantLibrary::CloseFile(int handle) {
    if (!Find(handle))
        return Fail(FOLIANT_ERROR_HANDLE);
    // Find succeeded, so the list exists and can be dereferenced.
    std::erase_if(*m_documents, [handle](const auto& record) { return record->handle == handle; });
    return 1;
}

int CFoliantLibrary::GetFileInfo(int handle, int* pageCount) {
    if (!pageCount)
        return Fail(FOLIANT_ERROR_NULL_ARGUMENT);
    const DocumentRecord* record = Find(handle);
    if (!record)
        return Fail(FOLIANT_ERROR_HANDLE);
    *pageCount = record->pageCount;
    return 1;
}

// Rounds the active page's size to whole points: A4 with 595.28 x 841.89 becomes 595 x 842. Zero
// and negative sizes pass here and are turned down by FitZoom.
int CFoliantLibrary::PageSize(const DocumentRecord& record, int& width, int& height) {
    const QSizeF size = record.page->pageSizeF();
    const auto toPoints = [](double value, int& out) {
        const double rounded = std::round(value);
        // The range is tested before the cast, since converting a NaN or a value too large for int
        // is undefined.
        if (!std::isfinite(rounded) || rounded < INT16_MIN || rounded > INT16_MAX)
            return false;
        out = static_cast<int>(rounded);
        return true;
    };
    if (!toPoints(size.width(), width) || !toPoints(size.height(), height))
        return Fail(FOLIANT_ERROR_RENDERER);
    return 1;
}

int CFoliantLibrary::GetPageInfo(int handle, int* size) {
    if (!size)
        return Fail(FOLIANT_ERROR_NULL_ARGUMENT);
    const DocumentRecord* record = Find(handle);
    if (!record)
        return Fail(FOLIANT_ERROR_HANDLE);
    // Local variables, because PageSize may have written the width when the height fails; the
    // caller's array is then left alone.
    int width = 0;
    int height = 0;
    if (!PageSize(*record, width, height))
        return 0;
    size[0] = width;
    size[1] = height;
    return 1;
}

int CFoliantLibrary::SetActivePage(int handle, int page) {
    DocumentRecord* record = Find(handle);
    if (!record)
        return Fail(FOLIANT_ERROR_HANDLE);
    if (page < 0 || page > record->pageCount)
        return Fail(FOLIANT_ERROR_PAGE_INDEX);
    if (page == record->activePage)
        return 1;
    // The new page is loaded before the old one is let go, so after a failure the previous page is
    // still active and usable.
    auto acquired = record->document->page(page);
    if (!acquired)
        return Fail(FOLIANT_ERROR_RENDERER);
    record->page = std::move(acquired);
    record->activePage = page;
    return 1;
}

int CFoliantLibrary::GetActivePage(int handle, int* page) {
    if (!page)
        return Fail(FOLIANT_ERROR_NULL_ARGUMENT);
    const DocumentRecord* record = Find(handle);
    if (!record)
        return Fail(FOLIANT_ERROR_HANDLE);
    *page = record->activePage;
    return 1;
}

// Finds the whole percentage at which the page fits and passes the page size back too. A4 (595 x
// 842) in 800 x 600 gives 134 by width and 71 by height, so the whole page fits at 71.
int CFoliantLibrary::FitZoom(const DocumentRecord& record, int width, int height, int& zoom,
                             int& pageWidth, int& pageHeight) {
    if (!PageSize(record, pageWidth, pageHeight))
        return 0;
    if (pageWidth <= 0 || pageHeight <= 0)
        return Fail(FOLIANT_ERROR_ZOOM);
    // 64-bit, because a width above about 21 million times 100 overflows an int. The division
    // rounds down, so the scaled page does not outgrow the box.
    const int64_t byWidth = int64_t{width} * 100 / pageWidth;
    const int64_t byHeight = int64_t{height} * 100 / pageHeight;
    int64_t fit = 100;
    if (m_fitMode == FitMode::WholePage)
        fit = std::min(byWidth, byHeight);
    else if (m_fitMode == FitMode::PageWidth)
        fit = byWidth;
    // A box under 1 percent of the page gives 0: 5 x 100 / 595.
    if (fit <= 0 || fit > kMaxZoom)
        return Fail(FOLIANT_ERROR_ZOOM);
    zoom = static_cast<int>(fit);
    return 1;
}

// Renders part, given in pixels of the page at this zoom, with pixelRatio times as many pixels
// each way. The ratio is stored in the image, so a painter shows it at its logical size.
QImage CFoliantLibrary::Render(const Poppler::Page& page, int zoom, const QRect& part,
                               double pixelRatio) {
    // 72 dpi is one pixel per point. Zoom 71 gives 51.12 dpi, and 102.24 at a ratio of 2.
    const double resolution = 72.0 * zoom / 100.0 * pixelRatio;
    // A fractional ratio can put edges between pixels; the aligned rectangle grows outward so that
    // nothing is cut off.
    const QRect pixels = pixelRatio == 1.0
                             ? part
                             : QRectF(part.x() * pixelRatio, part.y() * pixelRatio,
                                      part.width() * pixelRatio, part.height() * pixelRatio)
                                   .toAlignedRect();
    QImage image = page.renderToImage(resolution, resolution, pixels.x(), pixels.y(),
                                      pixels.width(), pixels.height());
    image.setDevicePixelRatio(pixelRatio);
    return image;
}

int CFoliantLibrary::DrawPage(int handle, QPainter* painter, int x, int y, int width, int height) {
    if (!painter)
        return Fail(FOLIANT_ERROR_NULL_ARGUMENT);
    const DocumentRecord* record = Find(handle);
    if (!record)
        return Fail(FOLIANT_ERROR_HANDLE);
    int zoom = 0;
    int pageWidth = 0;
    int pageHeight = 0;
    // Replaces the code FitZoom has set, so an unreadable page size is reported as a zoom error
    // here, whereas CopyToClipboard keeps the original code.
    if (!FitZoom(*record, width, height, zoom, pageWidth, pageHeight))
        return Fail(FOLIANT_ERROR_ZOOM);
    const int scaledWidth = static_cast<int>(static_cast<double>(pageWidth) * zoom * 0.01);
    const int scaledHeight = static_cast<int>(static_cast<double>(pageHeight) * zoom * 0.01);
    // Matters for the page-width mode, where the height does not limit the zoom.
    if (width < scaledWidth || height < scaledHeight)
        return Fail(FOLIANT_ERROR_ZOOM);
    // Half of the spare space goes to the left and top: A4 at 71 percent is 422 x 597, so in 800 x
    // 600 it starts 189 right of x and 1 below y. The sum is 64-bit because x may be close to
    // INT_MAX.
    const int64_t left = int64_t{x} + (width - scaledWidth) / 2;
    const int64_t top = int64_t{y} + (height - scaledHeight) / 2;
    // An inactive painter has no device, so this test must come before VisibleArea and the pixel
    // ratio below.
    if (!painter->isActive() || left + scaledWidth > INT_MAX || top + scaledHeight > INT_MAX)
        return Fail(FOLIANT_ERROR_HANDLE);

    // Render only what the painter can show: a page drawn into a large,
    // mostly scrolled-away rectangle costs no more than the visible part.
    const QRect target(static_cast<int>(left), static_cast<int>(top), scaledWidth, scaledHeight);
    // Rounding outward keeps pixels that are only partly visible.
    const QRect visible = VisibleArea(*painter).toAlignedRect().intersected(target);
    if (visible.isEmpty())
        return 1;
    // On a high-density device the page is rendered at its pixel density.
    const double ratio = std::max<qreal>(1.0, painter->device()->devicePixelRatio());
    // Render counts from the page's corner, not the painter's origin: with the page at (189, 1), a
    // visible part starting at (189, 101) becomes (0, 100).
    const QImage image = Render(*record->page, zoom, visible.translated(-target.topLeft()), ratio);
    if (image.isNull())
        return Fail(FOLIANT_ERROR_HANDLE);
    painter->drawImage(visible.topLeft(), image);
    return 1;
}

int CFoliantLibrary::CopyToClipboard(int handle, int width, int height, int* copiedWidth,
                                     int* copiedHeight) {
    if (!copiedWidth || !copiedHeight)
        return Fail(FOLIANT_ERROR_NULL_ARGUMENT);
    const DocumentRecord* record = Find(handle);
    if (!record)
        return Fail(FOLIANT_ERROR_HANDLE);
    int zoom = 0;
    int pageWidth = 0;
    int pageHeight = 0;
    if (!FitZoom(*record, width, height, zoom, pageWidth, pageHeight))
        return 0;
    // Zoom and page side are each at most 32767, so the product fits an int. A small page at a low
    // zoom can come out as 0, such as 1 x 50 / 100, and is refused below.
    const int outWidth = zoom * pageWidth / 100;
    const int outHeight = zoom * pageHeight / 100;
    // The clipboard belongs to the application's thread.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Tested before rendering, so a call from the wrong thread costs no drawing and does not touch
    // the clipboard.
    if (!application || QThread::currentThread() != application->thread() || outWidth <= 0 ||
        outHeight <= 0)
        return Fail(FOLIANT_ERROR_CLIPBOARD);
    const QImage image = Render(*record->page, zoom, QRect(0, 0, outWidth, outHeight), 1.0);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (image.isNull() || !clipboard)
        return Fail(FOLIANT_ERROR_CLIPBOARD);
    // The size is handed back only after this point; on failure the caller's two values stay as
    // they were.
    clipboard->setImage(image);
    *copiedWidth = outWidth;
    *copiedHeight = outHeight;
    return 1;
}
