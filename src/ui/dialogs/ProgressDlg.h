#pragma once

#include <QDialog>

#include <string>

#include "ui/dialogs/OwnerLock.h"

class QLabel;
class QProgressBar;

// The modeless progress window of a single transfer or conversion: one bar,
// its percentage and a message. SetPos and IsCancelled dispatch pending
// events so that the window paints and its Cancel button works while the
// user-interface thread is busy; the worker's notifications wait meanwhile.
// Cancel (button, close button, Esc) only sets the cancel flag.
class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 107;
    static constexpr unsigned kBar = 1101;
    static constexpr unsigned kPercentText = 1100;
    static constexpr unsigned kMessageText = 1130;

    CProgressDlg();
    ~CProgressDlg() override;

    // Builds the window (a missing template fails and leaves the owner
    // alone), then disables the owner; with showNow it also shows itself,
    // centred on the owner.
    [[nodiscard]] bool Create(QWidget* window, bool showNow);
    // Disables the owner if not done yet, shows, centres and paints.
    void Show();
    void SetRange(int low, int high);
    void SetText(const std::string& text);
    // Dispatches pending events, sets the bar and the text "%d%%" (replaced
    // only when it changes); a negative n makes a busy bar without text.
    void SetPos(int n);
    // Dispatches pending events; returns the cancel flag and clears it.
    [[nodiscard]] bool IsCancelled();

    QString PercentText() const;
    QString MessageText() const;
    int BarValue() const;
    bool OwnerDisabled() const { return m_owner.IsLocking(); }

    // p = (n - low) * 100 / (high - low), clamped to 0..100; 0 for an empty
    // or reversed range.
    [[nodiscard]] static int Percent(int n, int low, int high);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    void DispatchPending();
    void CentreOnOwner();

    int m_low = 0;
    int m_high = 100;
    int m_step = 1;
    bool m_cancelled = false;
    COwnerLock m_owner;
    QWidget* m_window = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_message = nullptr;
};
