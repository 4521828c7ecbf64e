/*
 * Walks the accessibility tree below a widget and collects the controls whose accessible name is
 * empty or blank, so a test can expect an empty list. Only roles in a fixed table are checked;
 * other nodes are just passed through to their children.
 */
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <iterator>

// The controls under root that a screen reader would announce without a
// name: each as its role number and object name. Item views are checked
// themselves, not their items.
inline QStringList UnnamedControls(QWidget* root) {
    constexpr QAccessible::Role kNamed[] = {
        QAccessible::CheckBox,   QAccessible::RadioButton,  QAccessible::PushButton,
        QAccessible::ButtonMenu, QAccessible::ComboBox,     QAccessible::List,
        QAccessible::Table,      QAccessible::Tree,         QAccessible::Slider,
        QAccessible::SpinBox,    QAccessible::EditableText, QAccessible::Graphic,
        QAccessible::ProgressBar};
    QStringList unnamed;
    // A lambda cannot refer to itself by name while its type is being deduced, so it receives
    // itself as the first argument.
    const auto visit = [&](auto&& self, QAccessibleInterface* node, int depth) -> void {
        // A hidden node ends the walk for its whole subtree. The depth limit of 30 bounds the
        // recursion.
        if (node == nullptr || !node->isValid() || depth > 30 || node->state().invisible)
            return;
        const QAccessible::Role role = node->role();
        const bool named =
            std::find(std::begin(kNamed), std::end(kNamed), role) != std::end(kNamed);
        if (named && node->text(QAccessible::Name).trimmed().isEmpty()) {
            QObject* object = node->object();
            unnamed.append(QStringLiteral("role %1 %2")
                               .arg(static_cast<int>(role))
                               .arg(object != nullptr ? object->objectName() + QLatin1Char(' ') +
                                                            object->metaObject()->className()
                                                      : QString()));
        }
        // Must follow the name check, so that a view is reported itself before its items are
        // skipped.
        if (role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree)
            return;
        for (int i = 0; i < node->childCount(); ++i)
            self(self, node->child(i), depth + 1);
    };
    visit(visit, QAccessible::queryAccessibleInterface(root), 0);
    return unnamed;
}
