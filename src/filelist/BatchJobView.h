#pragma once

#include <chrono>
#include <string>

#include "session/JobView.h"

class CFtpSession;

// One progress window and one Cancel for an operation on several files
// (delete, copy out, drag out). While it lives it stands in for the
// session's job view: the windows the single-file steps would open (the
// wait of a command, a download, a copy) become the one window, whose text
// names the file at hand and whose bar shows the whole. For a single file
// it installs nothing, so one file behaves as it always did.
class CBatchJobView : public IJobView {
public:
    CBatchJobView(CFtpSession* session, int count);
    ~CBatchJobView() override;
    CBatchJobView(const CBatchJobView&) = delete;
    CBatchJobView& operator=(const CBatchJobView&) = delete;

    // Before file index (0-based) of the lot: moves the bar, shows the
    // window once the lot has taken about a second and reads its Cancel.
    void BeginItem(int index);
    // Once the person cancelled it stays true.
    bool Cancelled();
    bool Active() const { return m_inner != nullptr; }

    static constexpr int kShowAfterMs = 1000;

    // The job window of a backup or restore is not ours: passed on.
    void OpenProgress(int mode, const std::string& title, int totalFiles) override;
    bool HasProgress() const override;
    void SetFileText(const std::string& text) override;
    void SetFileSize(int64_t bytes) override;
    void SetFilePosition(int64_t bytes) override;
    void FileDone(int filesDone) override;
    bool IsCancelled() const override;
    void MarkCancelled() override;
    [[nodiscard]] bool AskStop(const std::string& question) override;
    void CloseProgress() override;
    void ShowWaitMessage(const std::string& text) override;
    void CloseWaitMessage() override;
    // A step's own window: the lot's window with the step's text.
    void OpenFetchProgress(const std::string& text) override;
    void ShowFetchProgress() override;
    void SetFetchPercent(int percent) override;
    void SetFetchText(const std::string& text) override;
    bool FetchCancelled() const override;
    void CloseFetchProgress() override;
    void SetBusy(bool busy) override;

private:
    void Show();
    std::string PositionText(const std::string& text) const;

    CFtpSession* m_session = nullptr;
    IJobView* m_inner = nullptr;
    int m_count = 0;
    int m_index = 0;
    bool m_shown = false;
    mutable bool m_cancelled = false;
    std::chrono::steady_clock::time_point m_start;
};
