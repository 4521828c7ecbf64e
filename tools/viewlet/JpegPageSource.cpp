#include "JpegPageSource.h"

#include <algorithm>
#include <array>

#include <QFile>
#include <QImageReader>

#include "ViewerReduction.h"
#include "imaging/Dib.h"
#include "imaging/Orientation.h"
#include "imaging/Photel.h"
#include "imaging/gui/DibImage.h"

namespace {

const QString kDamaged = QStringLiteral("The JPEG picture is damaged or incomplete.");
const QString kTooLarge = QStringLiteral("The JPEG picture is too large to show.");

constexpr std::array<int, 6> kFactorsLargestFirst = {32, 16, 8, 4, 2, 1};
// A zoom a hair below 1/f still decodes at 1/f.
constexpr double kScaleSlack = 1e-6;

} // namespace

std::unique_ptr<CJpegPageSource> CJpegPageSource::Open(const QString& path, QString& error) {
    const int handle = PhotelOpen(QFile::encodeName(path).constData(), 0);
    if (handle == 0) {
        error = kDamaged;
        return nullptr;
    }
    auto source = std::make_unique<CJpegPageSource>(path, handle);
    int32_t info[kPhotelInfoFields] = {};
    int orientation = kOrientationNormal;
    if (!PhotelInfo(handle, info) || !PhotelOrientation(handle, &orientation)) {
        error = kDamaged;
        return nullptr;
    }
    source->m_width = info[kPhotelInfoWidth];
    source->m_height = info[kPhotelInfoHeight];
    source->m_depth = info[kPhotelInfoBitsPerPixel];
    source->m_orientation = orientation;
    return source;
}

CJpegPageSource::~CJpegPageSource() {
    PhotelClose(m_handle);
}

QSize CJpegPageSource::PageSize(int) const {
    int w = 0, h = 0;
    OrientedSize(m_orientation, m_width, m_height, w, h);
    return {w, h};
}

bool CJpegPageSource::IsReaderDepth() const {
    return m_depth == 8 || m_depth == 24 || m_depth == 32;
}

int CJpegPageSource::FactorFor(double scale) const {
    const int smallest = ViewerReductionFactor(m_width, m_height, kMaxViewerPixels);
    for (int factor : kFactorsLargestFirst) {
        if (factor * scale <= 1.0 + kScaleSlack && m_width / factor > 0 && m_height / factor > 0) {
            return std::max(factor, smallest);
        }
    }
    return smallest;
}

QImage CJpegPageSource::RenderPage(int page, double scale, QString& error) {
    if (page != 0) {
        error = QStringLiteral("A JPEG picture has one page.");
        return {};
    }
    if (!IsReaderDepth()) {
        if (m_picture.isNull()) {
            m_picture = DecodeOtherKind(error);
        }
        return m_picture;
    }
    const int factor = FactorFor(scale);
    if (factor != m_factor || m_picture.isNull()) {
        m_picture = {}; // the old scale goes before the new one is decoded
        m_factor = 0;
        m_picture = Decode(factor, error);
        m_factor = m_picture.isNull() ? 0 : factor;
    }
    return m_picture;
}

QImage CJpegPageSource::Decode(int factor, QString& error) {
    int w = 0, h = 0, x = 0;
    CDib dib;
    if (PhotelReducedSize(m_handle, factor, &w, &h, &x)) {
        dib = AllocateDib(w, h, m_depth);
    }
    if (!dib) {
        error = kTooLarge;
        return {};
    }
    if (!PhotelReadReduced(m_handle, factor, dib.Bits(), x, dib.Stride(), nullptr)) {
        error = kDamaged;
        return {};
    }
    dib = OrientDib(std::move(dib), m_orientation);
    QImage image = DibToImage(dib);
    dib = CDib();
    if (image.isNull()) {
        error = kTooLarge;
        return {};
    }
    // Grey pictures are scaled for the screen as grey, not through a palette.
    return m_depth == 8 ? image.convertToFormat(QImage::Format_Grayscale8) : image;
}

QImage CJpegPageSource::DecodeOtherKind(QString& error) {
    QImageReader reader(m_path, "jpeg");
    reader.setAutoTransform(true); // Qt's reader turns by the EXIF entry itself
    QImage image = reader.read();
    if (image.isNull()) {
        error = QStringLiteral("This kind of JPEG picture cannot be shown.");
    }
    return image;
}
