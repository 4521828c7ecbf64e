#pragma once

#include <memory>

#include "PageSource.h"

// A JPEG file: one page, decoded once through the JPEG reader (reduced
// when it is larger than the viewer's pixel limit). CMYK files, which the
// reader does not decode, go through Qt's own JPEG reader.
class CJpegPageSource : public IPageSource {
public:
    static std::unique_ptr<CJpegPageSource> Open(const QString& path, QString& error);
    // Takes over an open reader handle; Open is the way in.
    CJpegPageSource(const QString& path, int handle) : m_path(path), m_handle(handle) {}
    ~CJpegPageSource() override;
    CJpegPageSource(const CJpegPageSource&) = delete;
    CJpegPageSource& operator=(const CJpegPageSource&) = delete;

    QString KindName() const override { return QStringLiteral("JPEG"); }
    int PageCount() const override { return 1; }
    QSize PageSize(int page) const override;
    bool IsScalable() const override { return false; }
    QImage RenderPage(int page, double scale, QString& error) override;

private:
    QImage Decode(QString& error);

    QString m_path;
    int m_handle = 0;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 0;
    QImage m_picture;
};
