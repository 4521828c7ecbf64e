/*
 * Draws one page at a time from a source that the caller owns. Every change of scale ends in
 * SetZoom, whether from a zoom step, a resize or a new page; it stores the zoom, lets Redraw bring
 * the images up to date, sets the scroll bars and asks for a repaint. One image is the page as the
 * source gave it, the other a smooth smaller copy kept for quick painting. Painting and scrolling
 * only read this state.
 */
#include "PageView.h"

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "PageSource.h"

namespace {

constexpr int kMargin = 8;
const QColor kBackground(0x80, 0x80, 0x80);
// Scaled copies larger than this are not kept; the page is scaled while
// painting instead.
constexpr qint64 kMaxScaledPixels = 16LL * 1024 * 1024;

// Smooth scaling works on grey or colour pixels; a 1-bit page scaled as it
// is would drop its thin lines.
QImage ScalableCopy(QImage image) {
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        // A palette of greys alone becomes one byte a pixel; one with colours needs four.
        return image.convertToFormat(image.allGray() ? QImage::Format_Grayscale8
                                                     : QImage::Format_RGB32);
    default:
        return image;
    }
}

} // namespace

CPageView::CPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

bool CPageView::ShowPage(IPageSource* source, int page) {
    m_source = source;
    m_page = page;
    m_picture = {};
    // Redraw compares the scaled copy by size alone, so a copy left from another page of the same
    // size would be shown as this one.
    m_scaled = {};
    m_message.clear();
    m_pageSize = source != nullptr ? source->PageSize(page) : QSize();
    if (m_pageSize.isEmpty()) {
        ShowMessage(QStringLiteral("This page cannot be shown."));
        return false;
    }
    QString error;
    // Fit or a chosen zoom carries over from page to page. FitZoom reads m_pageSize, which must be
    // set by now.
    const double zoom = m_fitted ? FitZoom() : m_zoom;
    m_picture = ScalableCopy(source->RenderPage(page, zoom, error));
    // Set before SetZoom, or Redraw could take the drawing for one at another zoom and ask a
    // scalable source for it twice.
    m_pictureZoom = zoom;
    if (m_picture.isNull()) {
        ShowMessage(QStringLiteral("This page cannot be shown.\n\n%1").arg(error));
        return false;
    }
    SetZoom(zoom, m_fitted);
    return true;
}

void CPageView::ShowMessage(const QString& text) {
    m_source = nullptr;
    m_picture = {};
    m_scaled = {};
    m_message = text;
    UpdateScrollBars();
    viewport()->update();
}

double CPageView::FitZoom() const {
    if (m_pageSize.isEmpty()) {
        return 1.0;
    }
    // The margins come off first so that a fitted page needs no scroll bars. In an 816 by 616
    // viewport a 1000 by 2000 page has 800 by 600 to fill: 0.8 across, 0.3 down, so 0.3 is taken.
    const QSize area = viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
    const double zx = static_cast<double>(std::max(area.width(), 1)) / m_pageSize.width();
    const double zy = static_cast<double>(std::max(area.height(), 1)) / m_pageSize.height();
    return std::clamp(std::min(zx, zy), kMinZoom, kMaxZoom);
}

void CPageView::ZoomIn() {
    SetZoom(std::min(m_zoom * kZoomStep, kMaxZoom), false);
}

void CPageView::ZoomOut() {
    SetZoom(std::max(m_zoom / kZoomStep, kMinZoom), false);
}

void CPageView::FitToWindow() {
    SetZoom(FitZoom(), true);
}

void CPageView::SetZoom(double zoom, bool fitted) {
    m_fitted = fitted;
    const bool changed = std::abs(zoom - m_zoom) > 1e-9;
    m_zoom = zoom;
    if (!m_picture.isNull()) {
        Redraw();
    }
    UpdateScrollBars();
    viewport()->update();
    // A fit is announced even at an unchanged zoom, since a listener may show the fit as well as
    // the number.
    if (changed || fitted) {
        emit ZoomChanged(m_zoom, m_fitted);
    }
}

QSize CPageView::DisplaySize() const {
    // Neither side may reach zero, as paintEvent divides by this size: 20 pixels at 0.02 round to
    // 0 and become 1.
    return QSize(std::max(1, static_cast<int>(std::lround(m_pageSize.width() * m_zoom))),
                 std::max(1, static_cast<int>(std::lround(m_pageSize.height() * m_zoom))));
}

void CPageView::Redraw() {
    if (m_source != nullptr && m_source->IsScalable() && std::abs(m_pictureZoom - m_zoom) > 1e-9) {
        // The old drawing goes before the new one is made, so a large page
        // is never held at two scales; a failed drawing falls back to the old
        // scale.
        m_scaled = {};
        m_picture = {};
        QString error;
        QImage drawn = m_source->RenderPage(m_page, m_zoom, error);
        // On failure m_pictureZoom keeps the old zoom, so the next Redraw tries the wanted one
        // again.
        if (drawn.isNull()) {
            drawn = m_source->RenderPage(m_page, m_pictureZoom, error);
        } else {
            m_pictureZoom = m_zoom;
        }
        m_picture = ScalableCopy(std::move(drawn));
        if (m_picture.isNull()) {
            ShowMessage(QStringLiteral("This page cannot be shown.\n\n%1").arg(error));
            return;
        }
    }
    const QSize display = DisplaySize();
    // Only a page smaller than its picture both ways gets a smooth copy. 4000 by 4000 is kept;
    // 5000 by 4000 is over kMaxScaledPixels and is left to paintEvent.
    const bool shrinking =
        display.width() < m_picture.width() && display.height() < m_picture.height();
    if (shrinking && static_cast<qint64>(display.width()) * display.height() <= kMaxScaledPixels) {
        if (m_scaled.size() != display) {
            m_scaled = m_picture.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    } else {
        m_scaled = {};
    }
}

QRect CPageView::PageRect() const {
    if (m_picture.isNull()) {
        return {};
    }
    const QSize display = DisplaySize();
    const QSize area = viewport()->size();
    // Each axis is centred when page and margins fit, and scrolled otherwise. A page 1000 wide in
    // 800 has a scroll range of 216; at its end x is 8 - 216 = -208 and the right edge 792, one
    // margin from the border.
    const int x = display.width() + 2 * kMargin <= area.width()
                      ? (area.width() - display.width()) / 2
                      : kMargin - horizontalScrollBar()->value();
    const int y = display.height() + 2 * kMargin <= area.height()
                      ? (area.height() - display.height()) / 2
                      : kMargin - verticalScrollBar()->value();
    return QRect(QPoint(x, y), display);
}

void CPageView::UpdateScrollBars() {
    const QSize display =
        m_picture.isNull() ? QSize() : DisplaySize() + QSize(2 * kMargin, 2 * kMargin);
    const QSize area = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, display.width() - area.width()));
    verticalScrollBar()->setRange(0, std::max(0, display.height() - area.height()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setPageStep(area.height());
}

void CPageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), kBackground);
    if (m_picture.isNull()) {
        painter.setPen(Qt::white);
        painter.drawText(viewport()->rect().adjusted(20, 20, -20, -20),
                         Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    const QRect target = PageRect();
    if (!m_scaled.isNull()) {
        painter.drawImage(target.topLeft(), m_scaled);
        return;
    }
    // Enlarged or very large: draw only what is visible, pixels kept sharp.
    const QRectF visible = QRectF(target).intersected(QRectF(viewport()->rect()));
    if (visible.isEmpty()) {
        return;
    }
    // Picture pixels for each screen pixel. A picture 1000 wide shown 2000 wide gives 0.5, so 400
    // visible pixels starting 600 into the page come from 200 picture pixels starting at 300.
    const double sx = static_cast<double>(m_picture.width()) / target.width();
    const double sy = static_cast<double>(m_picture.height()) / target.height();
    const QRectF source((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                        visible.width() * sx, visible.height() * sy);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1.0);
    painter.drawImage(visible, m_picture, source);
}

void CPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Bars that come or go resize the viewport too, so UpdateScrollBars can lead back here; a fit
    // is then worked out for the new area.
    if (m_fitted && !m_pageSize.isEmpty()) {
        SetZoom(FitZoom(), true);
    } else {
        UpdateScrollBars();
    }
}

void CPageView::scrollContentsBy(int, int) {
    // paintEvent reads the scroll bars through PageRect, so a repaint is all that scrolling needs.
    viewport()->update();
}

void CPageView::wheelEvent(QWheelEvent* event) {
    // One event is one step, however large its delta; without Ctrl the base class scrolls.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0) {
            ZoomIn();
        } else if (event->angleDelta().y() < 0) {
            ZoomOut();
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}
