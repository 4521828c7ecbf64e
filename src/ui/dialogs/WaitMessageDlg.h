#pragma once

#include <QDialog>

#include "ui/dialogs/OwnerLock.h"

class QLabel;

// The modeless wait-message window: one line of text and the hourglass
// cursor; Esc and the close button do nothing. The owner stays disabled
// while it exists.
class CWaitMessageDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 182;
    static constexpr unsigned kMessageText = 1160;

    CWaitMessageDlg();
    ~CWaitMessageDlg() override;

    [[nodiscard]] bool Create(QWidget* window);
    // Null shows "".
    void SetText(const char* text);
    QString Text() const;
    bool OwnerDisabled() const { return m_owner.IsLocking(); }

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    COwnerLock m_owner;
    QLabel* m_text = nullptr;
};
