#pragma once

#include <memory>

#include "PageSource.h"

namespace Poppler {
class Document;
}

// A PDF file through Poppler, drawn at whatever scale the view asks for
// (within the viewer's pixel limit).
class CPdfPageSource : public IPageSource {
public:
    static constexpr double kDotsPerInch = 96.0;

    static std::unique_ptr<CPdfPageSource> Open(const QString& path, QString& error);
    ~CPdfPageSource() override;

    QString KindName() const override { return QStringLiteral("PDF"); }
    int PageCount() const override;
    QSize PageSize(int page) const override;
    bool IsScalable() const override { return true; }
    QImage RenderPage(int page, double scale, QString& error) override;

    // Takes over an open document; Open is the way in.
    explicit CPdfPageSource(std::unique_ptr<Poppler::Document> document);

private:
    std::unique_ptr<Poppler::Document> m_document;
};
