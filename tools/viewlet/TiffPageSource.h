#pragma once

#include <memory>
#include <vector>

#include "PageSource.h"

// A TIFF file, every page. Black-and-white pages go through the TIFF
// reader (reduced when larger than the viewer's pixel limit); grey and
// colour pages are read whole by libtiff, within the same limit. Each page
// is shown the way round its Orientation tag says.
class CTiffPageSource : public IPageSource {
public:
    static std::unique_ptr<CTiffPageSource> Open(const QString& path, QString& error);
    // Takes over an open reader handle; Open is the way in.
    CTiffPageSource(const QString& path, int handle) : m_path(path), m_handle(handle) {}
    ~CTiffPageSource() override;
    CTiffPageSource(const CTiffPageSource&) = delete;
    CTiffPageSource& operator=(const CTiffPageSource&) = delete;

    QString KindName() const override { return QStringLiteral("TIFF"); }
    int PageCount() const override { return static_cast<int>(m_pages.size()); }
    QSize PageSize(int page) const override;
    bool IsScalable() const override { return false; }
    QImage RenderPage(int page, double scale, QString& error) override;

private:
    struct PageFacts {
        int width = 0;
        int height = 0;
        bool bilevel = false;
        int photometric = 0;
        int orientation = 1;
    };

    QImage DecodeBilevel(int page, QString& error) const;
    QImage DecodeOther(int page, QString& error) const;

    QString m_path;
    int m_handle = 0;
    std::vector<PageFacts> m_pages;
    int m_cachedPage = -1;
    QImage m_cached;
};
