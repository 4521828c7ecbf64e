#include "filelist/gui/FileDragMime.h"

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
        m_rendering = true;
        m_urls = m_render ? m_render() : QList<QUrl>();
        m_rendering = false;
        m_done = true;
        ++m_renderCount;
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
