#pragma once

#include <QDialog>

// A dialog that fills its controls once, right before it first runs or
// shows (exec, show, or a direct InitDialog call from a test).
class CInitOnceDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // Runs OnInitDialog the first time only.
    void InitDialog();
    int exec() override;
    bool IsInitialised() const { return m_initialised; }

protected:
    virtual void OnInitDialog() = 0;
    void showEvent(QShowEvent* event) override;

private:
    bool m_initialised = false;
};
