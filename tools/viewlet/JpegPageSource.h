#pragma once

#include <memory>

#include "PageSource.h"

class CJpegReader;

// A JPEG file: one page, shown the way round its EXIF orientation says.
// The picture is decoded at the scale it is shown (the decoder's own DCT
// scaling: 1/2, 1/4, 1/8, and box averages of that below), never finer
// than the screen needs; zooming in decodes again at the finer scale, the
// full resolution only from 100 % on. Grey, colour and CMYK files go
// through the JPEG reader straight into 32-bit rows, the form the screen
// draws without a converted copy; other kinds through Qt's JPEG reader.
class CJpegPageSource : public IPageSource {
public:
    static std::unique_ptr<CJpegPageSource> Open(const QString& path, QString& error);
    // Takes over an open reader; Open is the way in.
    CJpegPageSource(const QString& path, std::unique_ptr<CJpegReader> reader);
    ~CJpegPageSource() override;
    CJpegPageSource(const CJpegPageSource&) = delete;
    CJpegPageSource& operator=(const CJpegPageSource&) = delete;

    QString KindName() const override { return QStringLiteral("JPEG"); }
    int PageCount() const override { return 1; }
    QSize PageSize(int page) const override;
    bool IsScalable() const override { return true; }
    QImage RenderPage(int page, double scale, QString& error) override;

    // The reduction factor (1, 2, 4, ... 32) a page shown at scale is
    // decoded at: the largest that still gives at least one picture pixel
    // per screen pixel, within the viewer's pixel limit.
    int FactorFor(double scale) const;

private:
    bool IsReaderDepth() const;
    QImage Decode(int factor, QString& error);
    QImage DecodeOtherKind(QString& error);

    QString m_path;
    std::unique_ptr<CJpegReader> m_reader;
    int m_width = 0; // as stored
    int m_height = 0;
    int m_components = 0;
    int m_orientation = 1;
    int m_factor = 0; // of m_picture; 0 before the first decode
    QImage m_picture;
};
