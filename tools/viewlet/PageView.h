#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>

class IPageSource;

// Shows one page of a document fitted into the window or at a zoom, with
// scroll bars when the page is larger than the window, or a message in
// place of a page. Scalable sources (PDF pages, JPEG pictures) are asked
// again at each zoom; other pictures are decoded once and scaled for
// display.
class CPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kZoomStep = 1.25;
    static constexpr double kMinZoom = 0.02;
    static constexpr double kMaxZoom = 8.0;

    explicit CPageView(QWidget* parent = nullptr);

    // Shows the page; false (and the reason as the message) when it cannot
    // be drawn. The source stays the caller's and must outlive the view's
    // use of it.
    bool ShowPage(IPageSource* source, int page);
    void ShowMessage(const QString& text);
    QString Message() const { return m_message; }
    bool HasPage() const { return !m_picture.isNull(); }
    // The size of the page's pixels in hand, before scaling for the screen.
    QSize PictureSize() const { return m_picture.size(); }

    // The scale from the page at 100 % to the screen.
    double Zoom() const { return m_zoom; }
    bool IsFitted() const { return m_fitted; }
    void ZoomIn();
    void ZoomOut();
    void FitToWindow();
    // The page's rectangle in viewport coordinates.
    QRect PageRect() const;

signals:
    void ZoomChanged(double zoom, bool fitted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double FitZoom() const;
    void SetZoom(double zoom, bool fitted);
    QSize DisplaySize() const;
    void Redraw();
    void UpdateScrollBars();

    IPageSource* m_source = nullptr;
    int m_page = -1;
    QSize m_pageSize;           // at 100 %
    QImage m_picture;           // as decoded or drawn
    double m_pictureZoom = 1.0; // the zoom m_picture was drawn for (scalable pages)
    QImage m_scaled;            // m_picture scaled down for the current zoom
    double m_zoom = 1.0;
    bool m_fitted = true;
    QString m_message;
};
