#pragma once

#include <QAccessibleWidget>
#include <QHash>

class QListView;
class QObject;
class QString;

// What a screen reader sees of the icon and thumbnail views: one list item
// per file, named by the file and described by its tip. Qt's own list
// interface gives every column of the model as an item, four per file.
class CFileIconsAccessible : public QAccessibleWidget {
public:
    explicit CFileIconsAccessible(QListView* view);
    ~CFileIconsAccessible() override;

    // Installed once; answers for the list views named "FileIcons".
    static void Install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QListView* View() const;

private:
    static QAccessibleInterface* Factory(const QString& className, QObject* object);
    void Forget();

    mutable QHash<int, QAccessible::Id> m_items; // by row
};
