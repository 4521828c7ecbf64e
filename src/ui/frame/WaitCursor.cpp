/*
 * Pairs Qt's stacked override cursor calls, so nested objects unwind in order.
 */
#include "ui/frame/WaitCursor.h"

#include <QApplication>

CWaitCursor::CWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor() {
    QApplication::restoreOverrideCursor();
}
