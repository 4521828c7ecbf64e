#pragma once

#include <QAbstractItemModel>

#include <vector>

class CFileListModel;
class CFileTypeLook;

// The file list as Qt's item views see it: one row per file in the model's
// sorted order, four columns (name, size, type, date). It keeps only the
// sorted ids and asks the model by id for every text, so nothing is shown
// that the model does not hold; screen readers read the same texts, and an
// item's info tip is also its accessible description. Qt never sorts it.
class CFileItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The item's id, in Qt::UserRole of every column.
    static constexpr int kIdRole = Qt::UserRole;

    CFileItemModel(const CFileListModel& files, const CFileTypeLook& look, QObject* parent);

    // Shows these ids in this order (a reset).
    void Reload(std::vector<int> ids);
    // Drops every row (a reset).
    void Clear();
    // The sort column's arrow and the tips' thumbnail lines follow these.
    void SetSortState(int sortKey, int sortOrder);
    void SetThumbnailMode(bool on) { m_thumbnailMode = on; }
    // The row's item id, -1 for none.
    int IdAt(int row) const;
    // The row of an item id, -1 when it is not shown.
    int RowOf(int id) const;
    // Column 0 for a sort key (0 name, 1 date, 2 size, 3 type), -1 for none.
    [[nodiscard]] static int ColumnOfSortKey(int sortKey);

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QString Text(int id, int column) const;
    QString Tip(int id) const;

    const CFileListModel& m_files;
    const CFileTypeLook& m_look;
    std::vector<int> m_ids;
    int m_sortKey = 0;
    int m_sortOrder = 0;
    bool m_thumbnailMode = false;
};
