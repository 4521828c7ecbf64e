/*
 * Keeps at most one current splash in g_current, which ShowSplash sets and HideSplash clears. The
 * window's own timer and the input events handed to SplashPreTranslate both end it through
 * HideSplash. As a QPointer, g_current also turns null when the window is destroyed another way,
 * such as by a close with WA_DeleteOnClose. EnableSplash affects later ShowSplash calls and leaves
 * a visible splash alone.
 */
#include "ui/frame/SplashWnd.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include "ui/resource/ResourceQt.h"

namespace {

bool g_enabled = true;
QPointer<CSplashWnd> g_current;

bool IsDismissingEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    // Qt sends ShortcutOverride ahead of a key press, and a key taken by a shortcut may bring no
    // KeyPress at all.
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

} // namespace

CSplashWnd::CSplashWnd(QPixmap picture, QWidget* parent)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(std::move(picture)), m_parent(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt does not clear the background first, so paintEvent has to cover the whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    setFixedSize(m_picture.isNull() ? QSize(kFallbackWidth, kFallbackHeight) : m_picture.size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    m_timer.start(kShowMs, this);
}

void CSplashWnd::EnableSplash(bool enable) {
    g_enabled = enable;
}

bool CSplashWnd::IsEnabled() {
    return g_enabled;
}

CSplashWnd* CSplashWnd::Current() {
    return g_current;
}

void CSplashWnd::ShowSplash(QWidget* parent) {
    if (!g_enabled || g_current != nullptr)
        return;
    bool found = false;
    QPixmap picture = CResourceQt::Bitmap(kBitmapId, &found);
    if (!found)
        return;
    g_current = new CSplashWnd(std::move(picture), parent);
    g_current->show();
    g_current->repaint();
}

void CSplashWnd::HideSplash() {
    if (g_current == nullptr)
        return;
    QPointer<QWidget> parent = g_current->m_parent;
    // The object lives on until the deferred delete; a late tick would otherwise hide a splash
    // shown in the meantime.
    g_current->m_timer.stop();
    g_current->hide();
    // Deferred, because the call can come from this object's own timerEvent.
    g_current->deleteLater();
    g_current = nullptr;
    if (parent != nullptr)
        parent->update();
}

bool CSplashWnd::SplashPreTranslate(const QEvent* event) {
    if (g_current == nullptr || event == nullptr || !IsDismissingEvent(event->type()))
        return false;
    HideSplash();
    return true;
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(QRect(0, 0, kFallbackWidth, kFallbackHeight), Qt::white);
    else
        painter.drawPixmap(0, 0, m_picture);
}

void CSplashWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId())
        HideSplash();
}
