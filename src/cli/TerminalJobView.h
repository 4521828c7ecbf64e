#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "session/JobView.h"

// The job view of the command line: a one-line progress bar of files and
// bytes on stderr when it is a terminal; silent otherwise or when quiet.
// Cancelling comes from Ctrl-C (RequestCancel).
class CTerminalJobView : public IJobView {
public:
    // interrupt (may be null) is a flag set from outside, e.g. by Ctrl-C.
    CTerminalJobView(bool quiet, const std::atomic<int>* interrupt, std::FILE* stream = stderr);

    void OpenProgress(int mode, const std::string& title, int totalFiles) override;
    bool HasProgress() const override { return m_open; }
    void SetFileText(const std::string& text) override;
    void SetFileSize(int64_t bytes) override;
    void SetFilePosition(int64_t bytes) override;
    void FileDone(int filesDone) override;
    bool IsCancelled() const override { return m_cancelled || Interrupted(); }
    void MarkCancelled() override { m_cancelled = true; }
    [[nodiscard]] bool AskStop(const std::string& question) override;
    void CloseProgress() override;

    void ShowWaitMessage(const std::string& text) override;
    void CloseWaitMessage() override {}

    void OpenFetchProgress(const std::string& text) override;
    void ShowFetchProgress() override;
    void SetFetchPercent(int percent) override;
    bool FetchCancelled() const override { return IsCancelled(); }
    void CloseFetchProgress() override;

    void RequestCancel() { m_cancelled = true; }
    int FilesDone() const { return m_filesDone; }
    int64_t BytesDone() const { return m_bytesDone + m_filePosition; }

private:
    bool Interrupted() const { return m_interrupt != nullptr && *m_interrupt != 0; }
    // Redraws at most every kRedrawInterval unless forced; a skipped state
    // is drawn by the next forced draw.
    void Draw(bool force = false);
    void EndLine();

    const std::atomic<int>* m_interrupt;
    bool m_drawing;
    std::FILE* m_stream;
    bool m_open = false;
    std::atomic<bool> m_cancelled{false};
    int m_totalFiles = 0;
    int m_filesDone = 0;
    int64_t m_fileSize = 0;
    int64_t m_filePosition = 0;
    int64_t m_bytesDone = 0;
    std::string m_title;
    std::string m_fileText;
    bool m_lineDirty = false;
    bool m_drawPending = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
    bool m_fetchShown = false;
    std::string m_fetchText;
    int m_fetchPercent = 0;
};
