/*
 * Presents a list view to assistive tools as a flat list with one child per model row. child()
 * makes an item when its row is first asked for, registers it with Qt and keeps its id by row;
 * lookups by point or by focus find a row and go through child() too. An item stores just its list
 * and row number and reads texts, place and state from the view at each call. Since a row number
 * can come to mean another file, the model's change signals call Forget(), which deletes the items
 * so that later requests make new ones.
 */
#include "filelist/gui/FileIconsAccessible.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QListView>

namespace {

// One file of the view: its row's first column.
class CFileItemAccessible : public QAccessibleInterface {
public:
    CFileItemAccessible(CFileIconsAccessible* list, int row) : m_list(list), m_row(row) {}

    bool isValid() const override { return m_list->View() != nullptr && Index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list->window(); }
    QAccessibleInterface* parent() const override { return m_list; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        const QModelIndex index = Index();
        if (!index.isValid())
            return {};
        if (t == QAccessible::Name)
            return index.data(Qt::DisplayRole).toString();
        if (t == QAccessible::Description) {
            const QString described = index.data(Qt::AccessibleDescriptionRole).toString();
            // The tip stands in when the model gives no separate description.
            return described.isEmpty() ? index.data(Qt::ToolTipRole).toString() : described;
        }
        return {};
    }
    QRect rect() const override {
        QListView* view = m_list->View();
        const QModelIndex index = Index();
        if (view == nullptr || !index.isValid())
            return {};
        // visualRect() answers in viewport coordinates while accessibility wants screen ones, so
        // the corner is mapped and the size kept.
        const QRect local = view->visualRect(index);
        return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        QListView* view = m_list->View();
        const QModelIndex index = Index();
        if (view == nullptr || !index.isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected =
            view->selectionModel() != nullptr && view->selectionModel()->isSelected(index);
        state.focused = view->hasFocus() && view->currentIndex() == index;
        // Scrolled out of sight counts as invisible; an item partly inside the viewport does not.
        // In a viewport 400 high, an item starting at 390 is visible and one at 450 is not.
        state.invisible = !view->viewport()->rect().intersects(view->visualRect(index));
        return state;
    }

private:
    // The row is checked at each call because the model may have shrunk since the item was made;
    // the invalid index returned then makes isValid() false.
    QModelIndex Index() const {
        QListView* view = m_list->View();
        if (view == nullptr || view->model() == nullptr || m_row >= view->model()->rowCount())
            return {};
        return view->model()->index(m_row, view->modelColumn(), view->rootIndex());
    }

    // Not owned: the list's destructor deletes its registered items first.
    CFileIconsAccessible* m_list;
    int m_row;
};

} // namespace

CFileIconsAccessible::CFileIconsAccessible(QListView* view)
    : QAccessibleWidget(view, QAccessible::List) {
    // Rows move on every reload: the items are made again when asked.
    if (QAbstractItemModel* model = view->model()) {
        QObject::connect(model, &QAbstractItemModel::modelReset, view, [this] { Forget(); });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, [this] { Forget(); });
        // After an insertion at row 2, the item kept for row 2 would speak for the new file.
        QObject::connect(model, &QAbstractItemModel::rowsInserted, view, [this] { Forget(); });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, view, [this] { Forget(); });
    }
}

CFileIconsAccessible::~CFileIconsAccessible() {
    Forget();
}

void CFileIconsAccessible::Install() {
    static const bool installed = [] {
        QAccessible::installFactory(&CFileIconsAccessible::Factory);
        return true;
    }();
    (void)installed;
}

// Qt tries the class names from the object's own class up through its bases, so a subclass of
// QListView is matched when its base name comes up. Null leaves the object to other factories.
QAccessibleInterface* CFileIconsAccessible::Factory(const QString& className, QObject* object) {
    auto* view = qobject_cast<QListView*>(object);
    if (className != QLatin1String("QListView") || view == nullptr ||
        view->objectName() != QLatin1String("FileIcons"))
        return nullptr;
    return new CFileIconsAccessible(view);
}

QListView* CFileIconsAccessible::View() const {
    return qobject_cast<QListView*>(object());
}

void CFileIconsAccessible::Forget() {
    // Deleting by id also takes the interface out of Qt's cache; pointers handed out earlier are
    // dead afterwards.
    for (QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
    m_items.clear();
}

int CFileIconsAccessible::childCount() const {
    QListView* view = View();
    return view != nullptr && view->model() != nullptr ? view->model()->rowCount(view->rootIndex())
                                                       : 0;
}

QAccessibleInterface* CFileIconsAccessible::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    const auto found = m_items.constFind(index);
    if (found != m_items.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* item = new CFileItemAccessible(const_cast<CFileIconsAccessible*>(this), index);
    // Registration hands the item to Qt's cache, so it is released through its id in Forget().
    m_items.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

// Finds only items that child() has made and Forget() has not dropped; others give -1.
int CFileIconsAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    }
    return -1;
}

QAccessibleInterface* CFileIconsAccessible::childAt(int x, int y) const {
    QListView* view = View();
    if (view == nullptr)
        return nullptr;
    // A point between icons or past the last one gives an invalid index, hence no child.
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* CFileIconsAccessible::focusChild() const {
    QListView* view = View();
    if (view == nullptr || !view->hasFocus() || !view->currentIndex().isValid())
        return nullptr;
    return child(view->currentIndex().row());
}
