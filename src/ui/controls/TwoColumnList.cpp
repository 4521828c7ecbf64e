/*
 * A two-column row list that can ask its owner before the selection leaves a row. Mouse and
 * arrow-key handlers pass the target and the selected row to AskOwner and drop the event unless
 * the answer is 1; code that calls SelectRow is not asked. Painting is split: CRowDelegate fills
 * the rows with colours and a height taken from the list, then paintEvent draws the column lines
 * over them. Measure derives the row height from the font and runs again when the font changes;
 * FitColumns shares out the width and runs again on a resize.
 */
#include "ui/controls/TwoColumnList.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdlib>

#include "ui/controls/FixedHeaderCtrl.h"
#include "ui/resource/ResourceQt.h"

namespace {

constexpr int kFirstColumnMargin = 2;
constexpr int kOtherColumnMargin = 6;
constexpr int kMaxDrawnText = 260;

// Draws the rows of a CTwoColumnList: the highlight only where the list
// says a row counts as highlighted, its own colours otherwise, the text
// single-line and vertically centred with the column's margin.
class CRowDelegate : public QStyledItemDelegate {
public:
    // The list is also the Qt parent, so it deletes the delegate and m_list stays valid as long as
    // paint can be called.
    explicit CRowDelegate(CTwoColumnList* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The list decides, not option.state, so a selected row can lose its highlight when the
        // list loses the focus.
        const bool highlighted = m_list->DrawsHighlighted(index.row());
        const QPalette& palette = m_list->palette();
        painter->save();
        painter->fillRect(option.rect, highlighted ? palette.color(QPalette::Highlight)
                                                   : m_list->RowBackground());
        painter->setPen(highlighted ? palette.color(QPalette::HighlightedText)
                                    : m_list->TextColor());
        const int margin = index.column() == 0 ? kFirstColumnMargin : kOtherColumnMargin;
        const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        // Only the horizontal part of the item's alignment is used; the text is always centred
        // vertically below.
        const Qt::Alignment horizontal =
            alignment.isValid() ? (Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask)
                                : Qt::Alignment(Qt::AlignLeft);
        const QString text = index.data(Qt::DisplayRole).toString().left(kMaxDrawnText);
        painter->setFont(option.font);
        painter->drawText(textRect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_list->RowHeight() > 0)
            size.setHeight(m_list->RowHeight());
        return size;
    }

private:
    CTwoColumnList* m_list;
};

} // namespace

CTwoColumnList::CTwoColumnList(QWidget* parent) : QTreeWidget(parent) {
    m_textColor = palette().color(QPalette::Text);
    m_textBackground = palette().color(QPalette::Base);
    m_rowBackground = palette().color(QPalette::Base);
    setHeader(new CFixedHeaderCtrl(this));
    header()->setStretchLastSection(false);
    setItemDelegate(new CRowDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setColumnCount(2);
}

void CTwoColumnList::Init() {
    Measure();
    setColumnCount(2);
    setHeaderLabels({CResourceQt::Text(kNameColumnText), CResourceQt::Text(kAddressColumnText)});
    // Puts the fixed header back if another one was installed after construction.
    if (qobject_cast<CFixedHeaderCtrl*>(header()) == nullptr)
        setHeader(new CFixedHeaderCtrl(this));
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    FitColumns();
}

int CTwoColumnList::AddRow(const QString& name, const QString& address) {
    auto* item = new QTreeWidgetItem(this, {name, address});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    FitColumns();
    // Asked from the list rather than assumed to be the last row, since a sorted list may place
    // the item elsewhere.
    return indexOfTopLevelItem(item);
}

void CTwoColumnList::RemoveAllRows() {
    clear();
}

int CTwoColumnList::RowCount() const {
    return topLevelItemCount();
}

QString CTwoColumnList::RowText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? item->text(column) : QString();
}

bool CTwoColumnList::SelectRow(int row) {
    if (row < 0 || row >= RowCount())
        return false;
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    if (m_rowHeight > 0) {
        // Pending layout has to run first, or the scroll bar's range might not yet include newly
        // added rows.
        executeDelayedItemsLayout();
        const int visibleRows = viewport()->height() / m_rowHeight;
        // The scroll bar counts pixels and the row is put near the middle: with 18-pixel rows and
        // a 180-pixel viewport, row 20 gives (20 - 5) * 18 = 270, and row 3 gives a negative value
        // that becomes 0.
        const int offset = std::max(0, (row - (visibleRows + 1) / 2) * m_rowHeight);
        verticalScrollBar()->setValue(offset);
    }
    return true;
}

int CTwoColumnList::SelectedCount() const {
    return static_cast<int>(SelectedRows().size());
}

int CTwoColumnList::FocusedRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

std::vector<int> CTwoColumnList::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Qt does not promise a row order, so the rows are put in ascending order here.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CTwoColumnList::SetShowSelectionAlways(bool on) {
    m_showSelectionAlways = on;
    viewport()->update();
}

bool CTwoColumnList::DrawsHighlighted(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr && item->isSelected() && (hasFocus() || m_showSelectionAlways);
}

void CTwoColumnList::Measure() {
    const int pixels = std::abs(QFontInfo(font()).pixelSize());
    // One and a half times the font's pixel size, rounded down: 13 gives 19.
    m_rowHeight = pixels * 3 / 2;
    doItemsLayout();
}

void CTwoColumnList::FitColumns() {
    const int width = viewport()->width();
    setColumnWidth(0, width / 2);
    // The second column takes the odd pixel: 301 splits into 150 and 151.
    setColumnWidth(1, width - width / 2);
}

int CTwoColumnList::AskOwner(int targetRow, int selectedRow) const {
    // With no query installed, the move is allowed.
    return m_query ? m_query(targetRow, selectedRow) : 1;
}

void CTwoColumnList::mousePressEvent(QMouseEvent* event) {
    m_lastModifiers = event->modifiers();
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click below the rows would clear the selection in the base class, so it is swallowed.
    if (!index.isValid()) {
        event->accept();
        return;
    }
    // The owner is asked only when a single row is selected and also has the focus; the question
    // comes even when the click is on that same row.
    if (event->button() == Qt::LeftButton && SelectedCount() == 1) {
        const int selected = SelectedRows().front();
        if (selected == FocusedRow() && AskOwner(index.row(), selected) != 1) {
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}

void CTwoColumnList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CTwoColumnList::mouseMoveEvent(QMouseEvent* event) {
    // Dragging over the rows would move the selection past the guard.
    if (event->buttons() & Qt::LeftButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void CTwoColumnList::keyPressEvent(QKeyEvent* event) {
    m_lastModifiers = event->modifiers();
    if (event->key() == Qt::Key_Delete && m_deleteKey) {
        event->accept();
        m_deleteKey();
        return;
    }
    const bool up = event->key() == Qt::Key_Up;
    if ((up || event->key() == Qt::Key_Down) && SelectedCount() == 1 && RowCount() > 0) {
        const int selected = SelectedRows().front();
        // At either end the target equals the selected row: Up on row 0 asks about 0, not -1.
        const int target = std::clamp(selected + (up ? -1 : 1), 0, RowCount() - 1);
        if (AskOwner(target, selected) != 1) {
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void CTwoColumnList::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    // DrawsHighlighted depends on the focus, so the whole viewport is repainted, not just the
    // focused row.
    if (m_redrawOnFocus)
        viewport()->update();
}

void CTwoColumnList::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    if (m_redrawOnFocus)
        viewport()->update();
}

void CTwoColumnList::changeEvent(QEvent* event) {
    QTreeWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Measure();
}

void CTwoColumnList::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    FitColumns();
}

void CTwoColumnList::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    // Opened only after the base class has finished, as a widget takes one painter at a time; the
    // lines also end up on top of the rows.
    QPainter painter(viewport());
    painter.setPen(QPen(GridColor(), 1));
    const int clientWidth = viewport()->width();
    const int bottom = viewport()->height();
    for (int column = 0; column < header()->count(); ++column) {
        const int left = header()->sectionViewportPosition(column);
        if (left > clientWidth)
            break;
        // The last pixel inside the column: left 0 and size 150 give x = 149.
        const int right = left + header()->sectionSize(column) - 1;
        painter.drawLine(right, 0, right, bottom);
    }
}
