#include "JpegPageSource.h"

#include <QFile>
#include <QImageReader>

#include "ViewerReduction.h"
#include "imaging/Dib.h"
#include "imaging/Photel.h"
#include "imaging/gui/DibImage.h"

std::unique_ptr<CJpegPageSource> CJpegPageSource::Open(const QString& path, QString& error) {
    const int handle = PhotelOpen(QFile::encodeName(path).constData(), 0);
    if (handle == 0) {
        error = QStringLiteral("The JPEG picture is damaged or incomplete.");
        return nullptr;
    }
    auto source = std::make_unique<CJpegPageSource>(path, handle);
    int32_t info[kPhotelInfoFields] = {};
    if (!PhotelInfo(handle, info)) {
        error = QStringLiteral("The JPEG picture is damaged or incomplete.");
        return nullptr;
    }
    source->m_width = info[kPhotelInfoWidth];
    source->m_height = info[kPhotelInfoHeight];
    source->m_depth = info[kPhotelInfoBitsPerPixel];
    return source;
}

CJpegPageSource::~CJpegPageSource() {
    PhotelClose(m_handle);
}

QSize CJpegPageSource::PageSize(int) const {
    return {m_width, m_height};
}

QImage CJpegPageSource::RenderPage(int page, double, QString& error) {
    if (page != 0) {
        error = QStringLiteral("A JPEG picture has one page.");
        return {};
    }
    if (m_picture.isNull()) {
        m_picture = Decode(error);
    }
    return m_picture;
}

QImage CJpegPageSource::Decode(QString& error) {
    if (m_depth != 8 && m_depth != 24) {
        QImageReader reader(m_path, "jpeg");
        QImage image = reader.read();
        if (image.isNull()) {
            error = QStringLiteral("This kind of JPEG picture cannot be shown.");
        }
        return image;
    }
    const int factor = ViewerReductionFactor(m_width, m_height, kMaxViewerPixels);
    int w = 0, h = 0, x = 0;
    CDib dib;
    if (PhotelReducedSize(m_handle, factor, &w, &h, &x)) {
        dib = AllocateDib(w, h, m_depth);
    }
    if (!dib) {
        error = QStringLiteral("The JPEG picture is too large to show.");
        return {};
    }
    if (!PhotelReadReduced(m_handle, factor, dib.Bits(), x, dib.Stride(), nullptr)) {
        error = QStringLiteral("The JPEG picture is damaged or incomplete.");
        return {};
    }
    return DibToImage(dib);
}
