#pragma once

#include <memory>

#include <QMainWindow>

#include "ViewerLaunch.h"

class CPageView;
class IPageSource;
class QAction;
class QLabel;

// The viewer's window: the printer's file name in the title, the pages of
// the document fitted to the window, zoom in and out, paging, and About
// with the versions Arkleto passed in. It only ever reads the file.
class CViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit CViewerWindow(const CViewerLaunch& launch, QWidget* parent = nullptr);
    ~CViewerWindow() override;

    // Opens the launch's file and shows its first page; on failure the
    // window shows why instead. True when a page is shown.
    bool OpenDocument();
    // Places the window as the launch says, or centres a window of about
    // half the screen.
    void ApplyGeometry();

    int PageCount() const;
    int CurrentPage() const { return m_page; }
    CPageView* View() const { return m_view; }
    QString AboutText() const;
    QString PageStatusText() const;

public slots:
    void NextPage();
    void PreviousPage();
    void FirstPage();
    void LastPage();
    void ZoomIn();
    void ZoomOut();
    void FitToWindow();
    void ShowAbout();

private:
    void CreateActions();
    void GoToPage(int page);
    void UpdateActions();
    void UpdateZoomStatus();

    CViewerLaunch m_launch;
    std::unique_ptr<IPageSource> m_source;
    int m_page = -1;
    CPageView* m_view = nullptr;
    QLabel* m_pageLabel = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QAction* m_previousAction = nullptr;
    QAction* m_nextAction = nullptr;
    QAction* m_firstAction = nullptr;
    QAction* m_lastAction = nullptr;
    QAction* m_zoomInAction = nullptr;
    QAction* m_zoomOutAction = nullptr;
    QAction* m_fitAction = nullptr;
};
