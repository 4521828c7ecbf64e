#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "filelist/gui/FileTypeLook.h"

class CFileDragSource;
class CFileItemModel;
class QAbstractItemDelegate;
class CFileListModel;
class CThumbnailDelegate;
class IDocumentHost;
class QAbstractItemView;
class QItemSelectionModel;

class QListView;
class QTreeView;

// The document's view of the open box: large icons (a list in icon mode)
// and details (a tree with four columns) on one stack, over one item model
// and one single-item selection. It keeps no table: the adapter holds the
// sorted ids and asks the file list model. Sorting, opening and the
// context menu go to the application as commands; the selection goes to
// the model, then to the command states.
class CFileListView : public QStackedWidget {
    Q_OBJECT
public:
    CFileListView(CFileListModel& files, IDocumentHost& host, QWidget* parent);
    ~CFileListView() override;

    // An application event passed on by the document; 1 on success.
    int OnEvent(int event, int a, int b);

    // The command a click on a details column sends; 0 for none.
    static unsigned CommandForColumn(int column);

    CFileItemModel* ItemModel() const { return m_items; }
    QListView* IconView() const { return m_icons; }
    // Narrows the list to the names that hold text (letters without case),
    // as the filter field does when typed in; "" shows every file.
    void SetFilterText(const QString& text);
    const QString& FilterText() const { return m_filterText; }
    // The tool bar's filter field (nullptr outside a main window).
    QLineEdit* FilterField() const { return m_filterField; }
    // The word over the empty window while no box is open: how to open one
    // (naming the printer Connect offers first, or how to add one).
    QLabel* ConnectHint() const { return m_hint; }
    QString HintText() const;
    // The status bar's summary of the list (nullptr before the first).
    QLabel* SummaryLabel() const { return m_summary; }
    QTreeView* DetailsView() const { return m_details; }
    QItemSelectionModel* Selection() const;
    // The view of the current display mode.
    QAbstractItemView* CurrentView() const;
    CThumbnailDelegate* Thumbnails() const { return m_thumbs; }
    // In thumbnail mode: the id of the topmost visible item, -1 for none.
    int TopmostVisibleId() const;
    // The id the thumbnail job was last started from by scrolling.
    int FollowedId() const { return m_topmostId; }
    // Drags of items out to other programs.
    CFileDragSource& DragSource() const { return *m_drag; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    int HandleEvent(int event, int a, int b);

private:
    [[nodiscard]] int Initialise();
    void ApplyDisplayMode();
    // Deletes all items, asks the model for the sorted list and shows it.
    [[nodiscard]] int Reload();
    // Says in the frame's status bar what the listing could not take in
    // ("" takes back what this view said there before).
    void ShowListingGaps(const std::string& text);
    // The status bar's lasting word on the list: how many files and their
    // size, what a filter shows, what the list leaves out (tool tip: their
    // names); empty while nothing is listed.
    void ShowSummary();
    // The summary in the status bar and the filter field (Ctrl+F) in the
    // tool bar, once the view sits in a main window.
    void MakeFrameControls();
    // Shows the rows of m_allIds that pass the filter, keeping the
    // selection when it stays in sight.
    void ApplyFilter();
    void ClearItems();
    void SelectModelSelection(bool scroll);
    void UpdateSortIndicator();
    void OnSelectionChanged();
    void OnHeaderClicked(int column);
    void OnDoubleClicked(const QModelIndex& index);
    [[nodiscard]] bool OnRightPress(QAbstractItemView* view, const QPoint& position);
    [[nodiscard]] bool OnRightRelease(const QPoint& globalPosition);
    // Enter runs the double-click's command; Shift+F10 and the Menu key
    // open the context menu at the selected file.
    [[nodiscard]] bool OnViewKey(QAbstractItemView* view, QEvent* event);
    [[nodiscard]] bool OpenContextMenuAtSelection(QAbstractItemView* view);
    // A left press on an item, then a move far enough, starts a drag.
    [[nodiscard]] bool FollowLeftButton(QAbstractItemView* view, const QEvent* event);
    bool InThumbnailMode() const;
    // After a scroll, wheel turn, key release or resize: the thumbnail job
    // starts from the topmost visible item when that changed.
    void FollowVisibleItems();

    CFileListModel& m_files;
    IDocumentHost& m_host;
    CFileTypeLook m_look;
    CFileItemModel* m_items = nullptr;
    QListView* m_icons = nullptr;
    QTreeView* m_details = nullptr;
    QAbstractItemDelegate* m_cells = nullptr;
    CThumbnailDelegate* m_thumbs = nullptr;
    int m_topmostId = 0;
    QString m_gapsShown;        // the status bar text of ShowListingGaps
    QPointer<QLabel> m_summary; // in the frame's status bar, made when first needed
    QPointer<QLineEdit> m_filterField;
    QLabel* m_hint = nullptr;
    QString m_filterText;
    std::vector<int> m_allIds; // the sorted ids of the last load, before the filter
    // A scroll counts as ended when the scroll bar has rested this long.
    QTimer m_scrollRest;
    // Set while the view itself changes the selection.
    bool m_selecting = false;
    std::unique_ptr<CFileDragSource> m_drag;
    // The item a left press landed on, -1 for none, and where.
    int m_pressedId = -1;
    QPoint m_pressedAt;
    // The press kept a selection of several files for a drag.
    bool m_keptSelection = false;
};
