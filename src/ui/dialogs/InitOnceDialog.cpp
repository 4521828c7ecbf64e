/*
 * Runs the derived class's setup from both exec and showEvent, before the base class takes over.
 */
#include "ui/dialogs/InitOnceDialog.h"

void CInitOnceDialog::InitDialog() {
    if (m_initialised)
        return;
    // Set before the call, so a nested InitDialog returns at once.
    m_initialised = true;
    OnInitDialog();
}

int CInitOnceDialog::exec() {
    InitDialog();
    return QDialog::exec();
}

void CInitOnceDialog::showEvent(QShowEvent* event) {
    InitDialog();
    QDialog::showEvent(event);
}
