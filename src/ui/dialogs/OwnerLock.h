#pragma once

#include <QPointer>
#include <QWidget>

// The owner handling of the modeless windows: the owner is the top-level
// window of the window given; when it was enabled it is disabled and
// enabled again when the lock goes. An owner that was already disabled is
// left alone.
class COwnerLock {
public:
    COwnerLock() = default;
    ~COwnerLock() { Release(); }
    COwnerLock(const COwnerLock&) = delete;
    COwnerLock& operator=(const COwnerLock&) = delete;

    // The top-level window of window (may be null).
    static QWidget* OwnerOf(QWidget* window);
    void Lock(QWidget* window);
    void Release();
    bool IsLocking() const { return m_disabled; }
    QWidget* Owner() const { return m_owner; }

private:
    QPointer<QWidget> m_owner;
    bool m_disabled = false;
};

// Keeps a parentless window above its owner (the window manager's transient
// hint) without making it a child: a child window would be disabled with
// its owner.
void SetTransientOwner(QWidget* window, QWidget* owner);
