#include "filelist/gui/FileDragSource.h"

#include <QDrag>
#include <QFile>
#include <QGuiApplication>

#include <memory>
#include <string>

#include "filelist/BatchJobView.h"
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
    return Start(std::vector<int>{id}, source, image);
}

Qt::DropAction CFileDragSource::Start(const std::vector<int>& ids, QObject* source,
                                      const QPixmap& image) {
    if (ids.empty())
        return Qt::IgnoreAction;
    for (const int id : ids) {
        if (id < 0 || m_files.ItemById(id) == nullptr)
            return Qt::IgnoreAction;
    }
    auto state = std::make_shared<DragState>();
    // Owned by source; the platform may keep it past the loop until the
    // target has its data.
    auto* drag = new QDrag(source);
    drag->setMimeData(new CFileDragMime([this, ids, state] { return Render(ids, *state); },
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

QList<QUrl> CFileDragSource::Render(const std::vector<int>& ids, DragState& state) {
    QList<QUrl> urls;
    int aborted = 0;
    int exported = 1;
    PendingMessage().Clear();
    {
        CWaitCursor wait;
        // One window and one Cancel for the lot.
        CBatchJobView batch(m_files.Session(), static_cast<int>(ids.size()));
        for (std::size_t at = 0; at < ids.size() && exported == 1 && aborted == 0; ++at) {
            batch.BeginItem(static_cast<int>(at));
            std::string path;
            exported = m_files.Operations().ExportForDrag(ids[at], aborted);
            if (exported == 1 && aborted == 0 && m_files.TempPathFor(ids[at], path) != 1)
                exported = 0;
            if (exported == 1 && aborted == 0)
                // The file system's own bytes, whatever the printer's names are in.
                urls.append(
                    QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
            if (batch.Cancelled())
                aborted = 1;
        }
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
    return urls;
}
