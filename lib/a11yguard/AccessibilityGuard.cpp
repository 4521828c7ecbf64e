#include "a11yguard/AccessibilityGuard.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// The bridge registers its adaptor in the same call that activates it;
// the retries only cover a bridge that does so a little later.
constexpr int kTakeOverAttempts = 50;
constexpr int kRetryMs = 100;

struct PropertiesCall {
    const char* member;
    const char* signature;
};

constexpr PropertiesCall kWellFormedCalls[] = {
    {"Get", "ss"},
    {"Set", "ssv"},
};

} // namespace

void CAccessibilityGuard::Install() {
    auto* guard = new CAccessibilityGuard(QCoreApplication::instance());
    QAccessible::installActivationObserver(guard);
    if (QAccessible::isActive())
        guard->TakeOverSoon(kTakeOverAttempts);
}

CAccessibilityGuard::CAccessibilityGuard(QObject* parent) : QDBusVirtualObject(parent) {}

CAccessibilityGuard::~CAccessibilityGuard() {
    QAccessible::removeActivationObserver(this);
}

bool CAccessibilityGuard::IsWellFormedPropertiesCall(const QDBusMessage& message) {
    for (const PropertiesCall& call : kWellFormedCalls) {
        if (message.member() == QLatin1String(call.member))
            return message.signature() == QLatin1String(call.signature);
    }
    return false;
}

void CAccessibilityGuard::accessibilityActiveChanged(bool active) {
    // Called while the bridge is switched on, just before it registers its
    // adaptor: the take-over is queued ahead of the calls the bus hands the
    // adaptor from then on. Only a call that arrives in the instant before
    // the take-over still reaches the adaptor itself.
    if (active)
        TakeOverSoon(kTakeOverAttempts);
}

void CAccessibilityGuard::TakeOverSoon(int attemptsLeft) {
    const auto attempt = [this, attemptsLeft] {
        if (!TakeOver() && attemptsLeft > 1)
            TakeOverSoon(attemptsLeft - 1);
    };
    if (attemptsLeft == kTakeOverAttempts)
        QMetaObject::invokeMethod(this, attempt, Qt::QueuedConnection);
    else
        QTimer::singleShot(kRetryMs, this, attempt);
}

bool CAccessibilityGuard::TakeOver() {
    QDBusConnection bus(QString::fromLatin1(kConnectionName));
    if (!bus.isConnected())
        return false;
    const QString path = QString::fromLatin1(kObjectPath);
    QObject* registered = bus.objectRegisteredAt(path);
    if (registered == this)
        return true;
    auto* adaptor = qobject_cast<QDBusVirtualObject*>(registered);
    if (adaptor == nullptr)
        return false;
    bus.unregisterObject(path);
    if (!bus.registerVirtualObject(path, this, QDBusConnection::SubPath)) {
        // Better an unguarded adaptor than none.
        bus.registerVirtualObject(path, adaptor, QDBusConnection::SubPath);
        return true;
    }
    m_adaptor = adaptor;
    return true;
}

QString CAccessibilityGuard::introspect(const QString& path) const {
    return m_adaptor ? m_adaptor->introspect(path) : QString();
}

bool CAccessibilityGuard::handleMessage(const QDBusMessage& message,
                                        const QDBusConnection& connection) {
    if (message.interface() == QLatin1String(kPropertiesInterface) &&
        !IsWellFormedPropertiesCall(message)) {
        connection.send(message.createErrorReply(
            QDBusError::NotSupported,
            QStringLiteral("%1.%2 with signature \"%3\" is not supported here")
                .arg(message.interface(), message.member(), message.signature())));
        return true;
    }
    return m_adaptor ? m_adaptor->handleMessage(message, connection) : false;
}
