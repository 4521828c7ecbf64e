/*
 * Makes the paging and vertical arrow keys act the other way round by handing QSlider a substitute
 * key event with the opposite key; keys not in the table pass through as they came.
 */
#include "ui/controls/ReversedSliderCtrl.h"

#include <QKeyEvent>

namespace {

struct KeySwap {
    int pressed;
    int acted;
};

constexpr KeySwap kSwaps[] = {
    {Qt::Key_PageUp, Qt::Key_PageDown},
    {Qt::Key_PageDown, Qt::Key_PageUp},
    {Qt::Key_Up, Qt::Key_Down},
    {Qt::Key_Down, Qt::Key_Up},
};

} // namespace

CReversedSliderCtrl::CReversedSliderCtrl(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {}

int CReversedSliderCtrl::TranslatedKey(int key) {
    for (const KeySwap& swap : kSwaps) {
        if (swap.pressed == key)
            return swap.acted;
    }
    return key;
}

void CReversedSliderCtrl::keyPressEvent(QKeyEvent* event) {
    const int key = TranslatedKey(event->key());
    if (key == event->key()) {
        QSlider::keyPressEvent(event);
        return;
    }
    // QKeyEvent has no setter for its key, so a new event is built with the same modifiers, text
    // and repeat data.
    QKeyEvent turned(event->type(), key, event->modifiers(), event->text(), event->isAutoRepeat(),
                     static_cast<quint16>(event->count()));
    QSlider::keyPressEvent(&turned);
    // Qt looks at the original event: if the slider ignored the key, it must go on to the parent.
    event->setAccepted(turned.isAccepted());
}
