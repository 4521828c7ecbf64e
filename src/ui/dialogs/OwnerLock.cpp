/*
 * Disables a window's top-level owner and remembers whether it did so, so that Release enables
 * only what Lock disabled.
 */
#include "ui/dialogs/OwnerLock.h"

#include <QWindow>

QWidget* COwnerLock::OwnerOf(QWidget* window) {
    return window != nullptr ? window->window() : nullptr;
}

void COwnerLock::Lock(QWidget* window) {
    // Lets go of an earlier owner first, so a second Lock cannot leave that one disabled.
    Release();
    m_owner = OwnerOf(window);
    if (m_owner != nullptr && m_owner->isEnabled()) {
        m_owner->setEnabled(false);
        m_disabled = true;
    }
}

void COwnerLock::Release() {
    // The QPointer turns null when the owner is destroyed.
    if (m_disabled && m_owner != nullptr)
        m_owner->setEnabled(true);
    m_disabled = false;
    m_owner = nullptr;
}

void SetTransientOwner(QWidget* window, QWidget* owner) {
    if (window == nullptr || owner == nullptr)
        return;
    window->winId(); // makes the native window that carries the hint
    QWindow* handle = window->windowHandle();
    QWidget* top = owner->window();
    if (handle != nullptr && top != nullptr) {
        top->winId();
        handle->setTransientParent(top->windowHandle());
    }
}
