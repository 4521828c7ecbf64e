/*
 * Puts session-end and suspend requests to the query callback and passes the answer on to the
 * desktop. Session end is answered on the spot in OnCommitData. For suspend, Update turns the
 * answer into a wish, m_wanted, and Acquire and Drop make the logind inhibitor follow it. The
 * inhibitor arrives by an asynchronous call, so wish, call in flight (m_pending) and held
 * descriptor (m_lock) can differ for a while. Nothing polls: Update has to be called when the
 * answer may have changed.
 */
#include "app/gui/SessionGuard.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QSessionManager>

namespace {

constexpr int kSessionEnding = 2;
constexpr int kSuspending = 1;
constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

} // namespace

CSessionGuard::CSessionGuard(Query query, std::string who, std::string why, QObject* parent)
    : QObject(parent), m_query(std::move(query)), m_who(std::move(who)), m_why(std::move(why)) {
    if (auto* app = qobject_cast<QGuiApplication*>(QGuiApplication::instance())) {
        // A direct connection runs the slot inside the signal, while the session manager still
        // waits for the answer and a cancel counts.
        connect(app, &QGuiApplication::commitDataRequest, this, &CSessionGuard::OnCommitData,
                Qt::DirectConnection);
    }
}

CSessionGuard::~CSessionGuard() = default;

void CSessionGuard::OnCommitData(QSessionManager& manager) {
    if (!m_query)
        return;
    // Asking needs the manager's leave to interact; without it the answer
    // is the one that asks nobody.
    int answer = 0;
    if (manager.allowsInteraction()) {
        answer = m_query(kSessionEnding);
        // Ends the interaction phase, so that other programs waiting to ask their user can go on.
        manager.release();
    } else {
        answer = m_query(kSuspending);
    }
    if (answer != 1)
        manager.cancel();
}

void CSessionGuard::Update() {
    const bool wanted = m_query && m_query(kSuspending) != 1;
    // Acts on a change of the answer only, so frequent calls with the same answer cause no bus
    // traffic.
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    if (m_wanted)
        Acquire();
    else
        Drop();
}

void CSessionGuard::Acquire() {
    // One request at a time: if the wish goes on, off and on again before the reply, the second
    // Acquire stops here and the first reply supplies the descriptor.
    if (m_pending || m_lock.isValid())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return; // no system bus: nothing to hold off
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kLogindService), QString::fromLatin1(kLogindPath),
        QString::fromLatin1(kLogindManager), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QString::fromStdString(m_who)
         << QString::fromStdString(m_why) << QStringLiteral("block");
    m_pending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                m_pending = false;
                // The wish may have been dropped while the call was in flight; the descriptor is
                // then not kept, and the inhibitor ends with the reply.
                if (!reply.isError() && m_wanted)
                    m_lock = reply.value();
                finished->deleteLater();
                if (!m_wanted)
                    Drop();
            });
}

void CSessionGuard::Drop() {
    // Closing the descriptor ends the inhibitor.
    m_lock = QDBusUnixFileDescriptor();
}
