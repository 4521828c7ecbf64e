#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

// Keeps a control in place while its dialog is resized: Capture remembers
// its rectangle in the parent's coordinates; GrowBy gives it the captured
// size plus (dw, dh), MoveBy the captured position plus (dw, dh). Both do
// nothing without a captured control or with an all-zero rectangle, and
// neither gives the control the focus.
class CControlAnchor {
public:
    void Capture(QWidget* control);
    void GrowBy(int dw, int dh);
    void MoveBy(int dw, int dh);
    QWidget* Control() const { return m_control; }
    const QRect& Captured() const { return m_rect; }

private:
    bool IsUsable() const;

    QPointer<QWidget> m_control;
    QRect m_rect{0, 0, 0, 0};
};
