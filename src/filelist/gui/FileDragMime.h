#pragma once

#include <QList>
#include <QMimeData>
#include <QUrl>

#include <functional>

// Drag data that offers a file list but makes it only when a drop asks
// for it: a target that merely looks while the mouse button is held gets
// nothing and costs nothing. The list is made at most once per drag, so
// that a target asking several times fetches the file once.
class CFileDragMime : public QMimeData {
public:
    // An empty list: nothing to hand over (failed or cancelled).
    using Render = std::function<QList<QUrl>()>;
    using ButtonsHeld = std::function<bool()>;

    CFileDragMime(Render render, ButtonsHeld buttonsHeld);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    Render m_render;
    ButtonsHeld m_buttonsHeld;
    // Rendering may show a progress window whose events bring the next
    // request in; that one gets nothing rather than a second fetch.
    mutable bool m_rendering = false;
    mutable bool m_done = false;
    mutable QList<QUrl> m_urls;
};
