#pragma once

#include <QAccessible>
#include <QDBusVirtualObject>
#include <QPointer>

// Keeps a screen reader's property queries from crashing the program. The
// AT-SPI adaptor of Qt 6.4 reads a second argument of every
// org.freedesktop.DBus.Properties call, so GetAll (one argument), as screen
// readers send it, reads past the message and the process dies. Once the
// accessibility bridge is up, the guard takes the adaptor's place on the
// accessibility bus: Get and Set with their proper arguments go on to the
// adaptor, any other Properties call gets an error reply, everything else
// passes unchanged.
class CAccessibilityGuard : public QDBusVirtualObject, public QAccessible::ActivationObserver {
public:
    // Once, after the QApplication exists; the guard lives as long as it.
    static void Install();

    // The D-Bus connection and object path of Qt's bridge.
    static constexpr const char* kConnectionName = "a11y";
    static constexpr const char* kObjectPath = "/org/a11y/atspi/accessible";

    // Whether the Properties call may reach the adaptor: Get with two
    // strings, Set with two strings and a variant.
    static bool IsWellFormedPropertiesCall(const QDBusMessage& message);

    ~CAccessibilityGuard() override;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    void accessibilityActiveChanged(bool active) override;

private:
    explicit CAccessibilityGuard(QObject* parent);
    // Takes the adaptor's registration; false while the bridge has not
    // registered it yet.
    bool TakeOver();
    void TakeOverSoon(int attemptsLeft);

    QPointer<QDBusVirtualObject> m_adaptor;
};
