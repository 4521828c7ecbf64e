#include "filelist/gui/FileDragSource.h"

#include <QDrag>
#include <QFile>
#include <QGuiApplication>

#include <memory>
#include <string>

#include "filelist/FileListModel.h"
#include "filelist/gui/FileDragMime.h"
#include "ui/frame/WaitCursor.h"
#include "util/MessageReport.h"

struct CFileDragSource::DragState {
    // On X11 the drop target asks for the data after the drag loop has
    // returned; a rendering then restarts the job itself.
    bool loopEnded = false;
};

CFileDragSource::CFileDragSource(CFileListModel& files) : m_files(files) {
    m_exec = [](QDrag& drag, Qt::DropActions allowed, Qt::DropAction preferred) {
        return drag.exec(allowed, preferred);
    };
    m_buttonsHeld = [] { return QGuiApplication::mouseButtons() != Qt::NoButton; };
}

Qt::DropAction CFileDragSource::Start(int id, QObject* source, const QPixmap& image) {
    if (id < 0 || m_files.ItemById(id) == nullptr)
        return Qt::IgnoreAction;
    auto state = std::make_shared<DragState>();
    // Owned by source; the platform may keep it past the loop until the
    // target has its data.
    auto* drag = new QDrag(source);
    drag->setMimeData(new CFileDragMime([this, id, state] { return Render(id, *state); },
                                        [this] { return m_buttonsHeld && m_buttonsHeld(); }));
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
    const Qt::DropAction action = m_exec(*drag, Qt::CopyAction, Qt::CopyAction);
    state->loopEnded = true;
    m_files.Thumbnails().RestartJob();
    return action;
}

QList<QUrl> CFileDragSource::Render(int id, DragState& state) {
    int aborted = 0;
    int exported = 0;
    std::string path;
    PendingMessage().Clear();
    {
        CWaitCursor wait;
        exported = m_files.Operations().ExportForDrag(id, aborted);
        if (exported == 1 && aborted == 0 && m_files.TempPathFor(id, path) != 1)
            exported = 0;
    }
    if (state.loopEnded)
        m_files.Thumbnails().RestartJob();
    if (exported != 1) {
        if (PendingMessage().IsSet())
            ShowMessage();
        return {};
    }
    if (aborted != 0)
        return {};
    // The file system's own bytes, whatever the printer's names are in.
    return {QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)))};
}
