#pragma once

#include <QColor>
#include <QTreeWidget>

#include <functional>
#include <vector>

// A two-column list (name and address) with drawn rows, a fixed header and
// vertical grid lines, which asks its owner before a single selection
// moves. Rows are as high as the font's pixel height times 3 / 2.
//
// The selection guard: a left click on a row while exactly one row is
// selected and focused, and the up and down arrows while exactly one row is
// selected, first call the selection query with (target row, selected
// row); only an answer of 1 lets the selection move. Clicks beside the rows
// are ignored, so the list never loses its selection by a click.
class CTwoColumnList : public QTreeWidget {
    Q_OBJECT
public:
    // The owner's answer to "may the selection move": 1 allows it.
    using SelectionQuery = std::function<int(int targetRow, int selectedRow)>;
    // The number under which the query travelled as a window message.
    static constexpr int kSelectionQueryMessage = 2101;
    static constexpr unsigned kNameColumnText = 5002;
    static constexpr unsigned kAddressColumnText = 5001;

    explicit CTwoColumnList(QWidget* parent = nullptr);

    // Measures the rows again, inserts the two columns (texts 5002 and 5001,
    // half of the width each) and attaches the fixed header.
    void Init();
    // Appends a row and fits the columns again; the new row's index.
    int AddRow(const QString& name, const QString& address);
    void RemoveAllRows();
    int RowCount() const;
    QString RowText(int row, int column) const;

    // Gives row the selection and the focus alone and scrolls it into the
    // middle of the list. False for a row outside the list.
    bool SelectRow(int row);
    int SelectedCount() const;
    // The row with the focus (the current row); -1 for none.
    int FocusedRow() const;
    // Ascending.
    std::vector<int> SelectedRows() const;

    // 0 until the font has been measured.
    int RowHeight() const { return m_rowHeight; }
    void SetSelectionQuery(SelectionQuery query) { m_query = std::move(query); }
    // The Delete key while the list has the focus.
    void SetDeleteKeyHandler(std::function<void()> handler) { m_deleteKey = std::move(handler); }
    // Keep the selection highlighted while another control has the focus.
    void SetShowSelectionAlways(bool on);
    bool ShowsSelectionAlways() const { return m_showSelectionAlways; }
    // Whether a selected row is drawn highlighted now.
    bool DrawsHighlighted(int row) const;
    // The modifier keys of the last click or key press the list handled.
    Qt::KeyboardModifiers LastInputModifiers() const { return m_lastModifiers; }

    QColor TextColor() const { return m_textColor; }
    QColor TextBackground() const { return m_textBackground; }
    QColor RowBackground() const { return m_rowBackground; }
    static QColor GridColor() { return QColor(128, 128, 128); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Measure();
    void FitColumns();
    int AskOwner(int targetRow, int selectedRow) const;

    QColor m_textColor;
    QColor m_textBackground;
    QColor m_rowBackground;
    bool m_redrawOnFocus = true;
    int m_rowHeight = 0;
    bool m_showSelectionAlways = true;
    SelectionQuery m_query;
    std::function<void()> m_deleteKey;
    Qt::KeyboardModifiers m_lastModifiers = Qt::NoModifier;
};
