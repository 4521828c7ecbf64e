/*
 * Runs the main window: opens the document named by the launch data, keeps the current page number
 * and passes paging and zooming to the view. Paging goes through GoToPage, which checks the range,
 * shows the page and then refreshes buttons and labels in UpdateActions. Zooming goes to the view
 * and comes back as ZoomChanged, which also covers the wheel and resizing. The window owns the
 * page source and the view only borrows it, so the view has to be given another source or a
 * message whenever the source is replaced.
 */
#include "ViewerWindow.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "PageSource.h"
#include "PageSourceFactory.h"
#include "PageView.h"

#ifndef VIEWLET_VERSION
#define VIEWLET_VERSION "0, 0, 0, 0"
#endif

namespace {

const QString kProgramName = QStringLiteral("Viewlet");

enum class ZoomGlyph { In, Out, Fit };

// Zoom icons drawn here: the platform style has none and an icon theme may
// be missing.
QIcon ZoomIcon(ZoomGlyph glyph) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 3));
    if (glyph == ZoomGlyph::Fit) {
        p.drawRect(6, 4, 20, 24);
        p.drawLine(11, 16, 21, 16);
        p.drawLine(16, 9, 16, 23);
        return QIcon(pixmap);
    }
    // In and Out share the lens, the handle and a minus; In adds the upright stroke that makes it
    // a plus.
    p.drawEllipse(4, 4, 18, 18);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(20, 20, 28, 28);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 3));
    p.drawLine(8, 13, 18, 13);
    if (glyph == ZoomGlyph::In) {
        p.drawLine(13, 8, 13, 18);
    }
    return QIcon(pixmap);
}

QString VersionOrUnknown(const std::string& version) {
    return version.empty() ? QStringLiteral("unknown") : QString::fromStdString(version);
}

} // namespace

CViewerWindow::CViewerWindow(const CViewerLaunch& launch, QWidget* parent)
    : QMainWindow(parent), m_launch(launch) {
    // The name is taken as UTF-8, whereas OpenDocument takes the path in the local 8-bit encoding.
    const QString name = QString::fromUtf8(m_launch.PrinterName().c_str());
    setWindowTitle(name.isEmpty() ? kProgramName : name + QStringLiteral(" - ") + kProgramName);
    m_view = new CPageView(this);
    setCentralWidget(m_view);
    m_pageLabel = new QLabel(this);
    m_zoomLabel = new QLabel(this);
    statusBar()->addWidget(m_pageLabel);
    statusBar()->addPermanentWidget(m_zoomLabel);
    // The labels and actions must exist before the signal is connected and UpdateActions runs, as
    // both lead to code that uses their pointers. With no document yet, UpdateActions turns paging
    // and zooming off.
    CreateActions();
    connect(m_view, &CPageView::ZoomChanged, this, [this] { UpdateZoomStatus(); });
    UpdateActions();
}

// m_source is destroyed with the members, before the base class deletes the child view, so the
// view must not use its source while it is being destroyed.
CViewerWindow::~CViewerWindow() = default;

void CViewerWindow::CreateActions() {
    QToolBar* bar = addToolBar(QStringLiteral("View"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // keys must not be empty: the tooltip shows the first, and the rest work as further shortcuts.
    auto add = [this, bar](const QString& text, const QIcon& icon, QList<QKeySequence> keys,
                           void (CViewerWindow::*slot)()) {
        QAction* action = bar->addAction(icon, text);
        action->setShortcuts(keys);
        action->setToolTip(text + QStringLiteral(" (") +
                           keys.front().toString(QKeySequence::NativeText) + QStringLiteral(")"));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    auto standard = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };
    m_firstAction = add(QStringLiteral("First page"), standard(QStyle::SP_MediaSkipBackward),
                        {QKeySequence(Qt::Key_Home)}, &CViewerWindow::FirstPage);
    m_previousAction = add(QStringLiteral("Previous page"), standard(QStyle::SP_ArrowBack),
                           {QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Backspace)},
                           &CViewerWindow::PreviousPage);
    m_nextAction = add(QStringLiteral("Next page"), standard(QStyle::SP_ArrowForward),
                       {QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Space)},
                       &CViewerWindow::NextPage);
    m_lastAction = add(QStringLiteral("Last page"), standard(QStyle::SP_MediaSkipForward),
                       {QKeySequence(Qt::Key_End)}, &CViewerWindow::LastPage);
    bar->addSeparator();
    m_zoomInAction = add(QStringLiteral("Zoom in"), ZoomIcon(ZoomGlyph::In),
                         {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::Key_Plus)},
                         &CViewerWindow::ZoomIn);
    m_zoomOutAction = add(QStringLiteral("Zoom out"), ZoomIcon(ZoomGlyph::Out),
                          {QKeySequence(QKeySequence::ZoomOut), QKeySequence(Qt::Key_Minus)},
                          &CViewerWindow::ZoomOut);
    m_fitAction = add(QStringLiteral("Fit to window"), ZoomIcon(ZoomGlyph::Fit),
                      {QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(Qt::Key_Asterisk)},
                      &CViewerWindow::FitToWindow);
    bar->addSeparator();
    add(QStringLiteral("About"), standard(QStyle::SP_MessageBoxInformation),
        {QKeySequence(Qt::Key_F1)}, &CViewerWindow::ShowAbout);
    // Has no button; adding it to the window itself is what makes its shortcuts work.
    auto* close = new QAction(QStringLiteral("Close"), this);
    close->setShortcuts({QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)});
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
}

bool CViewerWindow::OpenDocument() {
    QString error;
    m_source = OpenPageSource(QString::fromLocal8Bit(m_launch.FilePath().c_str()), error);
    // Makes GoToPage(0) load the page even when an earlier document was at page 0 with a picture
    // on show.
    m_page = -1;
    if (!m_source || m_source->PageCount() < 1) {
        m_source.reset();
        // This also makes the view drop its pointer to an earlier source, which is gone by now.
        m_view->ShowMessage(QStringLiteral("This document cannot be shown.\n\n%1").arg(error));
        UpdateActions();
        return false;
    }
    GoToPage(0);
    return m_view->HasPage();
}

void CViewerWindow::ApplyGeometry() {
    const QRect screen = QGuiApplication::primaryScreen() != nullptr
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1024, 768);
    if (const auto& g = m_launch.WindowGeometry()) {
        resize(g->width, g->height);
        move(g->x, g->y);
        return;
    }
    // Multiplied before dividing, since 55 / 100 is 0 in whole numbers. An available area of 1920
    // by 1080 at the origin gives a window of 1056 by 702, moved to (959 - 528, 539 - 351) = (431,
    // 188).
    const QSize size(screen.width() * 55 / 100, screen.height() * 65 / 100);
    resize(size);
    move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
}

int CViewerWindow::PageCount() const {
    return m_source ? m_source->PageCount() : 0;
}

// Ignores pages out of range, so the callers pass theirs unchecked: LastPage without a document
// asks for -1. The current page is drawn again only if it has no picture, which gives a failed
// page another try.
void CViewerWindow::GoToPage(int page) {
    if (!m_source || page < 0 || page >= m_source->PageCount() ||
        (page == m_page && m_view->HasPage())) {
        return;
    }
    // Moves on even if the page then fails: the view shows the reason, and the user can still page
    // past it.
    m_page = page;
    m_view->ShowPage(m_source.get(), page);
    UpdateActions();
}

void CViewerWindow::NextPage() {
    GoToPage(m_page + 1);
}

void CViewerWindow::PreviousPage() {
    GoToPage(m_page - 1);
}

void CViewerWindow::FirstPage() {
    GoToPage(0);
}

void CViewerWindow::LastPage() {
    GoToPage(PageCount() - 1);
}

void CViewerWindow::ZoomIn() {
    m_view->ZoomIn();
}

void CViewerWindow::ZoomOut() {
    m_view->ZoomOut();
}

void CViewerWindow::FitToWindow() {
    m_view->FitToWindow();
}

QString CViewerWindow::AboutText() const {
    // One arg call with all four texts fills them in a single pass, so a percent sign and digit
    // inside a version text are not taken for a place to fill.
    return QStringLiteral("%1 %2\nShows a document fetched from a printer box.\n\n"
                          "VersionSystem: %3\nVersionResource: %4")
        .arg(kProgramName, QStringLiteral(VIEWLET_VERSION),
             VersionOrUnknown(m_launch.VersionSystem()),
             VersionOrUnknown(m_launch.VersionResource()));
}

void CViewerWindow::ShowAbout() {
    QMessageBox::about(this, QStringLiteral("About %1").arg(kProgramName), AboutText());
}

QString CViewerWindow::PageStatusText() const {
    if (!m_source) {
        return {};
    }
    return QStringLiteral("%1   Page %2 of %3")
        .arg(m_source->KindName())
        .arg(m_page + 1)
        .arg(m_source->PageCount());
}

void CViewerWindow::UpdateActions() {
    const bool pages = m_source != nullptr;
    const bool shown = pages && m_view->HasPage();
    // Paging depends on the document alone, zooming also on a picture, so a page that failed can
    // be left but not zoomed. With m_page 0 of three pages, the first two actions are off and the
    // next two on.
    m_firstAction->setEnabled(pages && m_page > 0);
    m_previousAction->setEnabled(pages && m_page > 0);
    m_nextAction->setEnabled(pages && m_page + 1 < PageCount());
    m_lastAction->setEnabled(pages && m_page + 1 < PageCount());
    m_zoomInAction->setEnabled(shown && m_view->Zoom() < CPageView::kMaxZoom);
    m_zoomOutAction->setEnabled(shown && m_view->Zoom() > CPageView::kMinZoom);
    m_fitAction->setEnabled(shown);
    m_pageLabel->setText(PageStatusText());
    UpdateZoomStatus();
    // What a screen reader says of the picture: the document and the page,
    // or why nothing is shown.
    const QString name = QString::fromUtf8(m_launch.PrinterName().c_str());
    m_view->setAccessibleName(
        shown ? QStringLiteral("%1, page %2 of %3").arg(name).arg(m_page + 1).arg(PageCount())
              : name);
    m_view->setAccessibleDescription(shown ? QString() : m_view->Message());
}

void CViewerWindow::UpdateZoomStatus() {
    if (!m_view->HasPage()) {
        m_zoomLabel->clear();
        return;
    }
    // Rounded for the label only: a zoom of 0.375 reads 38 %.
    const int percent = static_cast<int>(std::lround(m_view->Zoom() * 100));
    m_zoomLabel->setText(m_view->IsFitted() ? QStringLiteral("Fit (%1 %)").arg(percent)
                                            : QStringLiteral("%1 %").arg(percent));
    // Set here as well as in UpdateActions because a zoom by wheel or resize arrives here alone.
    // The zoom steps stop at exactly the limits, so a plain comparison will do.
    m_zoomInAction->setEnabled(m_view->Zoom() < CPageView::kMaxZoom);
    m_zoomOutAction->setEnabled(m_view->Zoom() > CPageView::kMinZoom);
}
