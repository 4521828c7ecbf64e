/*
 * Resizes or moves a control from the rectangle stored by Capture, so dw and dh are totals since
 * that call and repeated calls do not add up.
 */
#include "ui/controls/ControlAnchor.h"

void CControlAnchor::Capture(QWidget* control) {
    m_control = control;
    m_rect = control != nullptr ? control->geometry() : QRect(0, 0, 0, 0);
}

bool CControlAnchor::IsUsable() const {
    const bool allZero =
        m_rect.x() == 0 && m_rect.y() == 0 && m_rect.width() == 0 && m_rect.height() == 0;
    // QPointer turns null when the control is destroyed, so a late resize does nothing.
    return m_control != nullptr && !allZero;
}

void CControlAnchor::GrowBy(int dw, int dh) {
    if (IsUsable())
        m_control->resize(m_rect.width() + dw, m_rect.height() + dh);
}

void CControlAnchor::MoveBy(int dw, int dh) {
    if (IsUsable())
        m_control->move(m_rect.x() + dw, m_rect.y() + dh);
}
