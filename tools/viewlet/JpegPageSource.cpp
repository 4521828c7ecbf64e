/*
 * Opens a JPEG file and renders it as a single page, reduced to suit the zoom and turned upright.
 * RenderPage gets a factor from FactorFor, has Decode fill a 32-bit image at it, and keeps the
 * result until another factor is needed. Pictures with other component counts than 1, 3 or 4 go
 * through Qt's reader instead, regardless of the zoom. The stored width and height stay unturned,
 * so PageSize and both decoding paths each see to the orientation.
 */
#include "JpegPageSource.h"

#include <algorithm>
#include <array>

#include <QFile>
#include <QImageReader>

#include "ViewerReduction.h"
#include "imaging/JpegReader.h"
#include "imaging/Orientation.h"
#include "imaging/gui/OrientedImage.h"

namespace {

const QString kDamaged = QStringLiteral("The JPEG picture is damaged or incomplete.");
const QString kTooLarge = QStringLiteral("The JPEG picture is too large to show.");

// FactorFor returns at the first factor that fits, so the order must stay descending.
constexpr std::array<int, 6> kFactorsLargestFirst = {32, 16, 8, 4, 2, 1};
// A zoom a hair below 1/f still decodes at 1/f.
constexpr double kScaleSlack = 1e-6;

} // namespace

std::unique_ptr<CJpegPageSource> CJpegPageSource::Open(const QString& path, QString& error) {
    auto reader = std::make_unique<CJpegReader>();
    if (!reader->Open(QFile::encodeName(path).toStdString())) {
        error = kDamaged;
        return nullptr;
    }
    return std::make_unique<CJpegPageSource>(path, std::move(reader));
}

// The reader must be non-null and already open, as its properties are read here.
CJpegPageSource::CJpegPageSource(const QString& path, std::unique_ptr<CJpegReader> reader)
    : m_path(path), m_reader(std::move(reader)) {
    m_width = m_reader->Width();
    m_height = m_reader->Height();
    m_components = m_reader->BitsPerPixel() / 8;
    m_orientation = m_reader->Orientation();
}

CJpegPageSource::~CJpegPageSource() = default;

QSize CJpegPageSource::PageSize(int) const {
    int w = 0, h = 0;
    OrientedSize(m_orientation, m_width, m_height, w, h);
    return {w, h};
}

bool CJpegPageSource::IsReaderDepth() const {
    return m_components == 1 || m_components == 3 || m_components == 4;
}

int CJpegPageSource::FactorFor(double scale) const {
    const int smallest = ViewerReductionFactor(m_width, m_height, kMaxViewerPixels);
    for (int factor : kFactorsLargestFirst) {
        // At scale 0.3, factor 4 gives 1.2 and is too coarse, while 2 gives 0.6 and is taken. The
        // divisions keep both sides at one pixel or more: a width of 20 rules out 32. The pixel
        // limit can still raise the result.
        if (factor * scale <= 1.0 + kScaleSlack && m_width / factor > 0 && m_height / factor > 0) {
            return std::max(factor, smallest);
        }
    }
    // Reached when zoomed in beyond 100 %, where not even factor 1 passes the test.
    return smallest;
}

QImage CJpegPageSource::RenderPage(int page, double scale, QString& error) {
    if (page != 0) {
        error = QStringLiteral("A JPEG picture has one page.");
        return {};
    }
    if (!IsReaderDepth()) {
        if (m_picture.isNull()) {
            // Decoded once and reused at every scale; after a failure the picture stays null and
            // the next call tries again.
            m_picture = DecodeOtherKind(error);
        }
        return m_picture;
    }
    const int factor = FactorFor(scale);
    if (factor != m_factor || m_picture.isNull()) {
        m_picture = {}; // the old scale goes before the new one is decoded
        // Cleared together with the picture, so m_factor never names a scale that m_picture does
        // not hold.
        m_factor = 0;
        m_picture = Decode(factor, error);
        m_factor = m_picture.isNull() ? 0 : factor;
    }
    return m_picture;
}

QImage CJpegPageSource::Decode(int factor, QString& error) {
    int w = 0, h = 0, plan = 0;
    QImage stored;
    if (m_reader->ReducedSize(factor, w, h, plan)) {
        stored = QImage(w, h, QImage::Format_RGB32);
    }
    // Catches both a refused size and a QImage that could not be allocated.
    if (stored.isNull()) {
        error = kTooLarge;
        return {};
    }
    if (!m_reader->ReadForScreen(factor, stored.bits(), static_cast<int>(stored.bytesPerLine()))) {
        error = kDamaged;
        return {};
    }
    QImage shown = OrientedImage(stored, m_orientation);
    if (shown.isNull()) {
        error = kTooLarge;
    }
    return shown;
}

QImage CJpegPageSource::DecodeOtherKind(QString& error) {
    QImageReader reader(m_path, "jpeg");
    reader.setAutoTransform(true); // Qt's reader turns by the EXIF entry itself
    // Already turned when it arrives, so m_orientation must not be applied to it again.
    QImage image = reader.read();
    if (image.isNull()) {
        error = QStringLiteral("This kind of JPEG picture cannot be shown.");
    }
    return image;
}
