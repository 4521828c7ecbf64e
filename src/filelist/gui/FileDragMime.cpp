#include "filelist/gui/FileDragMime.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

} // namespace

CFileDragMime::CFileDragMime(Render render, ButtonsHeld buttonsHeld)
    : m_render(std::move(render)), m_buttonsHeld(std::move(buttonsHeld)) {}

QStringList CFileDragMime::formats() const {
    return {kUriList};
}

bool CFileDragMime::hasFormat(const QString& mimeType) const {
    return mimeType == kUriList;
}

QVariant CFileDragMime::retrieveData(const QString& mimeType, QMetaType) const {
    if (mimeType != kUriList || m_rendering)
        return QVariant();
    if (!m_done) {
        // Still dragging: the target is only looking.
        if (!m_buttonsHeld || m_buttonsHeld())
            return QVariant();
        // The fetch runs the event loop (its progress window), where the
        // drag, and this object with it, may end: a target that has
        // waited long enough gives up. Nothing of this object is touched
        // after that.
        const QPointer<const QMimeData> alive(this);
        const Render render = m_render;
        m_rendering = true;
        QList<QUrl> urls = render ? render() : QList<QUrl>();
        if (alive.isNull())
            return QVariant();
        m_rendering = false;
        m_done = true;
        m_urls = std::move(urls);
    }
    if (m_urls.isEmpty())
        return QVariant();
    // A list of URLs: Qt turns it into the encoded lines a byte request
    // wants, and urls() reads it as it is.
    QVariantList list;
    for (const QUrl& url : m_urls)
        list.append(url);
    return list;
}
