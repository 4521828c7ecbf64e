/*
 * Locks a horizontal header against the mouse by switching off clicking, moving and resizing of
 * sections and by swallowing left-button and move events before QHeaderView sees them.
 */
#include "ui/controls/FixedHeaderCtrl.h"

#include <QMouseEvent>

CFixedHeaderCtrl::CFixedHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false);
    setSectionsMovable(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
}

void CFixedHeaderCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    // Other buttons still reach the base class.
    QHeaderView::mousePressEvent(event);
}

void CFixedHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

void CFixedHeaderCtrl::mouseMoveEvent(QMouseEvent* event) {
    // No resize cursor over the section edges.
    event->accept();
}
