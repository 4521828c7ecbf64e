#include "app/gui/QtNotifyTarget.h"

#include <QMetaObject>

#include "ui/dialogs/NotifyGate.h"

CQtNotifyTarget::CQtNotifyTarget(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {
    m_pump.SetWakeCallback([this] { RequestDrain(); });
}

CQtNotifyTarget::~CQtNotifyTarget() = default;

void CQtNotifyTarget::RequestDrain() {
    // Any thread: one drain call is enough for everything queued before it
    // runs; the flag drops before the drain takes the first item.
    if (m_drainPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { Drain(); }, Qt::QueuedConnection);
}

bool CQtNotifyTarget::Post(int kind, int id) {
    return m_pump.Post(kind, id);
}

bool CQtNotifyTarget::Send(int kind, int id, int timeoutMs) {
    return m_pump.Send(kind, id, timeoutMs);
}

int CQtNotifyTarget::Drain() {
    m_drainPosted = false;
    if (m_draining || !CNotifyGate::IsOpen()) {
        CNotifyGate::MarkDeferred();
        return 0;
    }
    m_draining = true;
    const int handled = m_pump.Drain(
        [this](int kind, int id) {
            if (m_handler)
                m_handler(kind, id);
        },
        0);
    m_draining = false;
    if (handled > 0 && m_afterDrain)
        m_afterDrain();
    return handled;
}
