#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

#include "ui/dialogs/OwnerLock.h"

class QLabel;
class QProgressBar;

// The modeless progress window of a backup (mode 0), restore (mode 1) or
// searchable-PDF job (mode 2): bar 1 and its percentage for the current
// file (its pages in mode 2), bar 2 and "done/total" for all files, a
// message line. Cancel asks first (mode 2 cancels at once: nothing is lost
// by it) and keeps the window open. It never dispatches events itself: the
// notification handlers drive it. The owner stays disabled while it exists.
class CJobProgressDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 106;
    static constexpr unsigned kPercentText = 1071;
    static constexpr unsigned kFileBar = 1072;
    static constexpr unsigned kFilesBar = 1073;
    static constexpr unsigned kCountText = 1070;
    static constexpr unsigned kMessageText = 1131;

    CJobProgressDlg();
    ~CJobProgressDlg() override;

    // mode 0, 1 or 2; disables the owner of window, then builds and shows the
    // window. False (owner enabled again) for another mode or a missing
    // template.
    [[nodiscard]] bool Create(int mode, QWidget* window);
    int Mode() const { return m_mode; }

    void SetTotal1(int64_t n) { m_total1 = n; }
    void SetTotal2(int n) { m_total2 = n; }
    void SetText(const std::string& text);
    // Bar 1 to n / total 1 (0 % for a total of 0, clamped to 0..100); text
    // "%d%%", replaced only when it changes.
    void SetPos1(int64_t n);
    void SetDone1();
    // Bar 2 to n / total 2; text "%d/%d".
    void SetPos2(int n);
    void SetCancelAnswer() { m_cancelAnswer = 1; }
    int GetCancelAnswer() const { return m_cancelAnswer; }
    // Runs after the person answered Yes to the cancel question.
    void SetCancelHandler(std::function<void()> handler) { m_onCancel = std::move(handler); }
    // Called with true when the cancel question opens and false when it
    // closes (after the cancel handler on Yes): the job waits meanwhile.
    void SetPauseHandler(std::function<void(bool)> handler) { m_onPause = std::move(handler); }

    QString PercentText() const;
    QString CountText() const;
    QString MessageText() const;
    int FileBarValue() const;
    int FilesBarValue() const;
    bool OwnerDisabled() const { return m_owner.IsLocking(); }

    // The whole percentage of n within total, clamped to 0..100; 0 for a
    // total of 0 or below.
    [[nodiscard]] static int Percent(int64_t n, int64_t total);

    // The close button and Esc: the question of the mode (2354 backup, 2400
    // restore, Yes/No, No preselected); Yes sets the cancel answer. Mode 2
    // sets it without a question.
    void AskCancel();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();

    int64_t m_total1 = 0;
    int m_total2 = 0;
    int m_cancelAnswer = 0;
    int m_mode = -1;
    bool m_asking = false;
    COwnerLock m_owner;
    QProgressBar* m_fileBar = nullptr;
    QProgressBar* m_filesBar = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_message = nullptr;
    std::function<void()> m_onCancel;
    std::function<void(bool)> m_onPause;
};
