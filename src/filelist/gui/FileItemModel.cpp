/*
 * Presents a sorted list of file ids to Qt as a flat table. Reload replaces the ids; data() turns
 * a row into its id and fetches the item from CFileListModel each time, taking type names and
 * icons from CFileTypeLook. An id the list no longer holds therefore gives empty values, not stale
 * ones. Columns and sort keys are numbered differently, and kColumns ties them together.
 */
#include "filelist/gui/FileItemModel.h"

#include <cstring>

#include "filelist/DateText.h"
#include "filelist/FileItem.h"
#include "filelist/FileListModel.h"
#include "filelist/InfoTip.h"
#include "filelist/SizeText.h"
#include "filelist/gui/FileTypeLook.h"
#include "ui/resource/ResourceQt.h"
#include "util/ResourceLibrary.h"

namespace {

constexpr uint32_t kDateOrderText = 3000;

// The sort key is the settings' number for a column, not its position: size is column 1 but key 2.
struct ColumnRow {
    uint32_t header;
    int sortKey;
    Qt::Alignment alignment;
};
// Column order of the details view: name, size, type, date.
constexpr ColumnRow kColumns[] = {
    {5100, 0, Qt::AlignLeft | Qt::AlignVCenter},
    {5102, 2, Qt::AlignRight | Qt::AlignVCenter},
    {5103, 3, Qt::AlignLeft | Qt::AlignVCenter},
    {5101, 1, Qt::AlignLeft | Qt::AlignVCenter},
};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

// The length is bounded by the array, so a name that fills it without a terminating zero is still
// read correctly.
QString NameText(const FileItem& item) {
    return QString::fromUtf8(
        item.entry.name, static_cast<qsizetype>(strnlen(item.entry.name, sizeof item.entry.name)));
}

} // namespace

CFileItemModel::CFileItemModel(const CFileListModel& files, const CFileTypeLook& look,
                               QObject* parent)
    : QAbstractItemModel(parent), m_files(files), m_look(look) {}

// The reset makes Qt drop its indexes, selection and current item, so a caller that wants a
// selection must set it again afterwards.
void CFileItemModel::Reload(std::vector<int> ids) {
    beginResetModel();
    m_ids = std::move(ids);
    endResetModel();
}

void CFileItemModel::Clear() {
    Reload({});
}

// Only the header is told to repaint; the order of the rows changes through Reload alone.
void CFileItemModel::SetSortState(int sortKey, int sortOrder) {
    if (sortKey == m_sortKey && sortOrder == m_sortOrder)
        return;
    m_sortKey = sortKey;
    m_sortOrder = sortOrder;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

int CFileItemModel::IdAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_ids.size()))
        return -1;
    return m_ids[static_cast<std::size_t>(row)];
}

// A linear search, which relies on an id occurring once: with duplicates the first row would win.
int CFileItemModel::RowOf(int id) const {
    for (std::size_t row = 0; row < m_ids.size(); ++row) {
        if (m_ids[row] == id)
            return static_cast<int>(row);
    }
    return -1;
}

// Key 2 (size) is found at column 1 and key 1 (date) at column 3.
int CFileItemModel::ColumnOfSortKey(int sortKey) {
    for (int column = 0; column < kColumnCount; ++column) {
        if (kColumns[column].sortKey == sortKey)
            return column;
    }
    return -1;
}

// The indexes carry no internal pointer; row and column are enough, as no item has children.
QModelIndex CFileItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex CFileItemModel::parent(const QModelIndex&) const {
    return QModelIndex();
}

// Zero below a valid parent tells Qt that the table has one level.
int CFileItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

int CFileItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QString CFileItemModel::Text(int id, int column) const {
    const FileItem* item = m_files.ItemById(id);
    if (item == nullptr)
        return QString();
    switch (column) {
    case 0:
        return NameText(*item);
    case 1:
        return CResourceQt::FromUtf8(SizeText(item->entry.size));
    case 2:
        return m_look.Name(item->entry.type);
    case 3:
        return CResourceQt::FromUtf8(ListDateText(item->entry.time, true));
    default:
        return QString();
    }
}

// Empty for an id the list does not hold; data() then returns no value, so that no empty tip
// appears.
QString CFileItemModel::Tip(int id) const {
    const FileItem* item = m_files.ItemById(id);
    if (item == nullptr)
        return QString();
    return CResourceQt::FromUtf8(BuildInfoTip(*item, m_look.Name(item->entry.type).toStdString(),
                                              LoadText(kDateOrderText), m_thumbnailMode));
}

// An index of another model is refused, because its row would pick an unrelated id here.
QVariant CFileItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const int id = IdAt(index.row());
    if (id < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Text(id, index.column());
    case Qt::DecorationRole:
        if (index.column() != 0)
            return QVariant();
        // The item may be gone from the list while its row is still shown; it then has no icon.
        if (const FileItem* item = m_files.ItemById(id))
            return m_look.Icon(item->entry.type);
        return QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        const QString tip = Tip(id);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::TextAlignmentRole:
        // Only the size column: the large icons centre their labels.
        if (kColumns[index.column()].alignment & Qt::AlignRight)
            return QVariant::fromValue(kColumns[index.column()].alignment);
        return QVariant();
    case kIdRole:
        return id;
    default:
        return QVariant();
    }
}

QVariant CFileItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return CResourceQt::Text(kColumns[section].header);
    // Just the column whose key is the current sort key carries the arrow, so a key outside the
    // table shows none.
    case Qt::DecorationRole:
        if (kColumns[section].sortKey == m_sortKey)
            return m_look.Arrow(m_sortOrder);
        return QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(kColumns[section].alignment);
    default:
        return QVariant();
    }
}

Qt::ItemFlags CFileItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Selectable only: nothing is edited, dragged or dropped here.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
