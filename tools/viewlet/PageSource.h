#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The pages of one document as the viewer shows them.
class IPageSource {
public:
    virtual ~IPageSource() = default;

    // "JPEG", "TIFF" or "PDF".
    virtual QString KindName() const = 0;
    virtual int PageCount() const = 0;
    // The page at 100 %: its pixels for pictures, 96 dots per inch for PDF.
    virtual QSize PageSize(int page) const = 0;
    // True when RenderPage makes the page for the scale asked (at least as
    // many pixels as the screen shows; the view scales down the rest) and is
    // asked again when the zoom changes; false when it gives the picture's
    // own pixels whatever the scale.
    virtual bool IsScalable() const = 0;
    // The page drawn at scale (1.0 = PageSize). A null image and a reason
    // when the page cannot be shown.
    virtual QImage RenderPage(int page, double scale, QString& error) = 0;
};

// The most pixels the viewer decodes or draws for one page; larger pages
// are decoded reduced.
inline constexpr long long kMaxViewerPixels = 64LL * 1024 * 1024;
