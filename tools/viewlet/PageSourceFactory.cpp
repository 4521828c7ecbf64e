#include "PageSourceFactory.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include "JpegPageSource.h"
#include "PdfPageSource.h"
#include "TiffPageSource.h"

namespace {

enum class Kind { Unknown, Jpeg, Tiff, Pdf };

// A PDF header may follow some bytes of junk; readers look this far.
constexpr qint64 kSniffBytes = 1024;

// JPEG and TIFF marks must stand at the very start, while the PDF mark may be anywhere in the
// head, so it is tested last. TIFF comes in both byte orders, with * for classic files and + for
// BigTIFF. The explicit length 4 keeps the zero byte, which would otherwise end the string.
Kind KindOf(const QByteArray& head) {
    if (head.startsWith("\xFF\xD8\xFF")) {
        return Kind::Jpeg;
    }
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
        head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4))) {
        return Kind::Tiff;
    }
    if (head.contains("%PDF-")) {
        return Kind::Pdf;
    }
    return Kind::Unknown;
}

} // namespace

std::unique_ptr<IPageSource> OpenPageSource(const QString& path, QString& error) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The file cannot be read: %1").arg(file.errorString());
        if (!QFileInfo::exists(path)) {
            error = QStringLiteral("The file does not exist.");
        }
        return nullptr;
    }
    const QByteArray head = file.read(kSniffBytes);
    file.close();
    if (head.isEmpty()) {
        error = QStringLiteral("The file is empty.");
        return nullptr;
    }
    switch (KindOf(head)) {
    case Kind::Jpeg:
        return CJpegPageSource::Open(path, error);
    case Kind::Tiff:
        return CTiffPageSource::Open(path, error);
    case Kind::Pdf:
        return CPdfPageSource::Open(path, error);
    case Kind::Unknown:
        break;
    }
    // A PDF whose header is missing or damaged is still read by the PDF
    // library (as the thumbnails read it); only what it refuses is refused.
    QString notPdf;
    if (std::unique_ptr<IPageSource> pdf = CPdfPageSource::Open(path, notPdf))
        return pdf;
    error = QStringLiteral("This is not a JPEG, TIFF or PDF document.");
    return nullptr;
}
