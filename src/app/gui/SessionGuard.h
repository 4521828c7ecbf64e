#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QSessionManager;

// Turns the desktop's session-end and suspend requests into the
// application's question (event 1050: argument 2 when the session ends, 1
// for a suspend; 1 means it may go on).
//
// Session end: the X session manager's commit request (XSMP, which GNOME,
// KDE Plasma and Xfce send to X11 programs) asks; anything but 1 cancels
// the logout. Suspend: systemd-logind asks nobody, so the guard holds a
// blocking "sleep" inhibitor while the answer for a suspend would be "no"
// (a backup or restore runs) and drops it when the answer turns to yes.
class CSessionGuard : public QObject {
    Q_OBJECT
public:
    using Query = std::function<int(int argument)>;

    CSessionGuard(Query query, std::string who, std::string why, QObject* parent = nullptr);
    ~CSessionGuard() override;

    // Re-asks the suspend question; takes or drops the sleep inhibitor.
    void Update();
    bool IsInhibiting() const { return m_wanted; }
    bool HoldsInhibitor() const { return m_lock.isValid(); }

private:
    void OnCommitData(QSessionManager& manager);
    void Acquire();
    void Drop();

    Query m_query;
    std::string m_who;
    std::string m_why;
    bool m_wanted = false;
    bool m_pending = false;
    QDBusUnixFileDescriptor m_lock;
};
