#pragma once

#include <QList>
#include <QPixmap>
#include <QUrl>
#include <Qt>

#include <functional>
#include <vector>

class CFileListModel;
class QDrag;
class QObject;

// Drags a file of the list out to another program (one per view). The
// drag offers only a copy, since what the target receives is our
// temporary copy; the printer's file is fetched and copied out only once
// the drop asks for the data. The thumbnail job, stopped for the fetch,
// runs again when the drag is over.
class CFileDragSource {
public:
    // Runs the drag loop; the action the target took.
    using Exec = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed,
                                              Qt::DropAction preferred)>;
    using ButtonsHeld = std::function<bool()>;

    explicit CFileDragSource(CFileListModel& files);

    // Drags item id; source owns the drag (and so ends it when it goes).
    Qt::DropAction Start(int id, QObject* source, const QPixmap& image);
    // Drags several items as one drop: each is fetched once, and the
    // target gets every file that could be had.
    Qt::DropAction Start(const std::vector<int>& ids, QObject* source, const QPixmap& image);

    // Seams: the drag loop (QDrag::exec by default) and the mouse state
    // (QGuiApplication::mouseButtons by default).
    void SetExec(Exec exec) { m_exec = std::move(exec); }
    void SetButtonsHeld(ButtonsHeld held) { m_buttonsHeld = std::move(held); }

private:
    struct DragState;
    QList<QUrl> Render(const std::vector<int>& ids, DragState& state);

    CFileListModel& m_files;
    Exec m_exec;
    ButtonsHeld m_buttonsHeld;
};
