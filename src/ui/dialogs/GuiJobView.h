#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "session/JobView.h"

class CJobProgressDlg;
class CProgressDlg;
class CWaitMessageDlg;

// What the session's notification handlers drive, as windows: the job
// progress window of a backup or restore, the wait-message window and the
// progress window of a single fetch. Owns the three; each disables the
// main window while it exists.
//
// Cancelling a job from its window sets the process-wide cancel flag at
// once; the job ends at its next check and its end notification closes the
// windows. The user-interface thread never waits for the worker here.
class CGuiJobView : public IJobView {
public:
    // owner: the main window the windows belong to.
    explicit CGuiJobView(std::function<QWidget*()> owner);
    ~CGuiJobView() override;

    void OpenProgress(int mode, const std::string& title, int totalFiles) override;
    bool HasProgress() const override;
    void SetFileText(const std::string& text) override;
    void SetFileSize(int64_t bytes) override;
    void SetFilePosition(int64_t bytes) override;
    void FileDone(int filesDone) override;
    // A cancel asked for but not yet handed to the job; the Cancel button
    // hands it over itself, so the session need not stop the job.
    bool IsCancelled() const override;
    void MarkCancelled() override;
    [[nodiscard]] bool AskStop(const std::string& question) override;
    void CloseProgress() override;

    void ShowWaitMessage(const std::string& text) override;
    void CloseWaitMessage() override;

    void OpenFetchProgress(const std::string& text) override;
    void ShowFetchProgress() override;
    void SetFetchPercent(int percent) override;
    void SetFetchText(const std::string& text) override;
    bool FetchCancelled() const override;
    void CloseFetchProgress() override;

    void SetBusy(bool busy) override;

    CJobProgressDlg* JobProgress() const { return m_job.get(); }
    CProgressDlg* FetchProgress() const { return m_fetch.get(); }
    CWaitMessageDlg* WaitMessage() const { return m_wait.get(); }

private:
    void HandCancelToJob();

    std::function<QWidget*()> m_ownerOf;
    std::unique_ptr<CJobProgressDlg> m_job;
    std::unique_ptr<CProgressDlg> m_fetch;
    std::unique_ptr<CWaitMessageDlg> m_wait;
    bool m_cancelHanded = false;
    int m_busy = 0;
};
