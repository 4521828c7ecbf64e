#pragma once

#include <cstdint>
#include <string>

// What the session's notification handlers drive on the owner thread: the job
// progress window, the wait message window and the progress of a single
// fetch. The GUI shows dialogs; the command line draws a terminal bar.
class IJobView {
public:
    virtual ~IJobView() = default;

    // Job progress window. mode is the job kind (2 backup, 3 restore, 4
    // searchable PDFs).
    virtual void OpenProgress(int mode, const std::string& title, int totalFiles) = 0;
    virtual bool HasProgress() const = 0;
    virtual void SetFileText(const std::string& text) = 0;
    virtual void SetFileSize(int64_t bytes) = 0;
    virtual void SetFilePosition(int64_t bytes) = 0;
    // The current file is complete; filesDone is the overall position.
    virtual void FileDone(int filesDone) = 0;
    // The person asked to cancel in the progress window.
    virtual bool IsCancelled() const = 0;
    virtual void MarkCancelled() = 0;
    // Asks a Yes/No question (No preselected) from the progress window;
    // true for Yes.
    [[nodiscard]] virtual bool AskStop(const std::string& question) = 0;
    virtual void CloseProgress() = 0;

    // Wait message window.
    virtual void ShowWaitMessage(const std::string& text) = 0;
    virtual void CloseWaitMessage() = 0;

    // Progress of one file fetched on the owner thread. The window starts
    // hidden; ShowFetchProgress makes it visible.
    virtual void OpenFetchProgress(const std::string& text) = 0;
    virtual void ShowFetchProgress() = 0;
    virtual void SetFetchPercent(int percent) = 0;
    // A new text for the open window (the next file of several).
    virtual void SetFetchText(const std::string& text) { (void)text; }
    virtual bool FetchCancelled() const = 0;
    virtual void CloseFetchProgress() = 0;

    // Wait cursor while the owner thread is busy.
    virtual void SetBusy(bool busy) { (void)busy; }
};
