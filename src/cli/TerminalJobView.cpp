/*
 * Draws the state of a running job as one terminal line that is rewritten in place. The setters
 * store counts and pass through Draw, which limits the frame rate and notes a skipped frame for
 * CloseProgress to bring out. The fetch percentage and the wait messages write to the same stream
 * directly. They all share the dirty-line flag, which EndLine uses to finish a half-written line
 * before other text follows.
 */
#include "cli/TerminalJobView.h"

#include <unistd.h>

namespace {

constexpr int kBarWidth = 24;
// Progress arrives every few kilobytes; the terminal needs ten frames a second.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Integer division rounds down: 7 of 10 files give 7 * 24 / 10 = 16 marks and 8 dots. A total of 0
// gives an empty bar, and the loop bound keeps a count above the total inside the string.
std::string Bar(int done, int total) {
    const int filled = total > 0 ? done * kBarWidth / total : 0;
    std::string bar(static_cast<std::size_t>(kBarWidth), '.');
    for (int i = 0; i < filled && i < kBarWidth; ++i) {
        bar[static_cast<std::size_t>(i)] = '#';
    }
    return bar;
}

std::string Bytes(int64_t bytes) {
    char text[32];
    if (bytes >= 1048576) {
        std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(bytes) / 1048576.0);
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof(text), "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    } else {
        std::snprintf(text, sizeof(text), "%lld B", static_cast<long long>(bytes));
    }
    return text;
}

} // namespace

// The terminal test must use the parameter: m_drawing is declared before m_stream and so is
// initialised first.
CTerminalJobView::CTerminalJobView(bool quiet, const std::atomic<int>* interrupt, std::FILE* stream)
    : m_interrupt(interrupt), m_drawing(!quiet && isatty(fileno(stream)) == 1), m_stream(stream) {}

void CTerminalJobView::OpenProgress(int mode, const std::string& title, int totalFiles) {
    (void)mode;
    m_open = true;
    m_title = title;
    m_totalFiles = totalFiles;
    m_filesDone = 0;
    m_bytesDone = 0;
    m_filePosition = 0;
    Draw(true);
}

void CTerminalJobView::SetFileText(const std::string& text) {
    m_fileText = text;
    m_filePosition = 0;
    Draw();
}

void CTerminalJobView::SetFileSize(int64_t bytes) {
    m_fileSize = bytes;
}

void CTerminalJobView::SetFilePosition(int64_t bytes) {
    m_filePosition = bytes;
    Draw();
}

void CTerminalJobView::FileDone(int filesDone) {
    // Adds the announced size, not the position reached, so SetFileSize has to come before this
    // call. The position then goes to 0, or BytesDone would count the file twice.
    m_bytesDone += m_fileSize;
    m_filePosition = 0;
    m_filesDone = filesDone;
    Draw();
}

// Nobody is asked; the answer is whether a cancel has already been requested.
bool CTerminalJobView::AskStop(const std::string& question) {
    (void)question;
    return IsCancelled();
}

void CTerminalJobView::CloseProgress() {
    if (m_open) {
        // The last update may have fallen inside the redraw interval; without this the line left
        // on screen would show an older state.
        if (m_drawPending) {
            Draw(true);
        }
        EndLine();
    }
    m_open = false;
}

void CTerminalJobView::ShowWaitMessage(const std::string& text) {
    if (m_drawing && !text.empty()) {
        EndLine();
        std::fprintf(m_stream, "%s\n", text.c_str());
        std::fflush(m_stream);
    }
}

void CTerminalJobView::OpenFetchProgress(const std::string& text) {
    m_fetchText = text;
    m_fetchPercent = 0;
    m_fetchShown = false;
}

void CTerminalJobView::ShowFetchProgress() {
    m_fetchShown = true;
}

void CTerminalJobView::SetFetchPercent(int percent) {
    m_fetchPercent = percent;
    if (m_drawing && m_fetchShown) {
        // The carriage return rewrites the line, and the escape sequence clears what a longer
        // earlier text left behind it.
        std::fprintf(m_stream, "\r%s %3d%%\x1b[K", m_fetchText.c_str(), percent);
        std::fflush(m_stream);
        m_lineDirty = true;
    }
}

void CTerminalJobView::CloseFetchProgress() {
    EndLine();
    m_fetchShown = false;
}

void CTerminalJobView::Draw(bool force) {
    if (!m_drawing || !m_open) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastDraw < kRedrawInterval) {
        m_drawPending = true;
        return;
    }
    m_lastDraw = now;
    m_drawPending = false;
    std::fprintf(m_stream, "\r[%s] %d/%d files  %s  %s\x1b[K",
                 Bar(m_filesDone, m_totalFiles).c_str(), m_filesDone, m_totalFiles,
                 Bytes(BytesDone()).c_str(), m_fileText.c_str());
    std::fflush(m_stream);
    m_lineDirty = true;
}

void CTerminalJobView::EndLine() {
    if (m_lineDirty) {
        std::fprintf(m_stream, "\n");
        std::fflush(m_stream);
        m_lineDirty = false;
    }
}
