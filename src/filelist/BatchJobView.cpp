/*
 * Stands in for a session's job view while several files are worked on and forwards to the view it
 * displaced. The constructor opens the shared window and the destructor puts the old view back and
 * closes that window. In between, BeginItem sets the index from which window text and bar position
 * are worked out, and the fetch calls of the single steps are turned into updates of the shared
 * window.
 */
#include "filelist/BatchJobView.h"

#include <algorithm>

#include "session/FtpSession.h"
#include "util/ResourceLibrary.h"

namespace {

constexpr uint32_t kPositionText = 2230; // "%s (file %s of %s)"
constexpr int kFullPercent = 100;

} // namespace

CBatchJobView::CBatchJobView(CFtpSession* session, int count)
    : m_count(count), m_start(std::chrono::steady_clock::now()) {
    // On this return m_inner stays null, which turns the fetch methods, SetBusy and the destructor
    // into no-ops.
    if (session == nullptr || count <= 1 || session->GetJobView() == nullptr)
        return;
    m_session = session;
    // The old view must be read before SetJobView replaces it; afterwards the session would return
    // this object and calls would forward to themselves.
    m_inner = session->GetJobView();
    m_inner->OpenFetchProgress(std::string());
    session->SetJobView(this);
}

CBatchJobView::~CBatchJobView() {
    if (m_inner == nullptr)
        return;
    m_session->SetJobView(m_inner);
    m_inner->CloseFetchProgress();
}

std::string CBatchJobView::PositionText(const std::string& text) const {
    std::string out = LoadText(kPositionText);
    const std::string values[] = {text, std::to_string(m_index + 1), std::to_string(m_count)};
    // The search resumes behind each inserted value, so a file name that itself contains "%s" is
    // not taken for the next placeholder.
    std::size_t from = 0;
    for (const std::string& value : values) {
        const std::size_t at = out.find("%s", from);
        if (at == std::string::npos)
            break;
        out.replace(at, 2, value);
        from = at + value.size();
    }
    return out;
}

void CBatchJobView::Show() {
    if (m_shown || m_inner == nullptr)
        return;
    m_inner->ShowFetchProgress();
    m_shown = true;
}

void CBatchJobView::BeginItem(int index) {
    // Keeps the index inside the lot: with 3 files an index of 5 becomes 2.
    m_index = std::clamp(index, 0, std::max(0, m_count - 1));
    if (m_inner == nullptr)
        return;
    if (std::chrono::steady_clock::now() - m_start >= std::chrono::milliseconds(kShowAfterMs))
        Show();
    SetFetchPercent(0);
    (void)Cancelled();
}

bool CBatchJobView::Cancelled() {
    return FetchCancelled();
}

// The plain forwards need an installed view; m_inner is set before the session receives this
// object.
void CBatchJobView::OpenProgress(int mode, const std::string& title, int totalFiles) {
    m_inner->OpenProgress(mode, title, totalFiles);
}
bool CBatchJobView::HasProgress() const {
    return m_inner->HasProgress();
}
void CBatchJobView::SetFileText(const std::string& text) {
    m_inner->SetFileText(text);
}
void CBatchJobView::SetFileSize(int64_t bytes) {
    m_inner->SetFileSize(bytes);
}
void CBatchJobView::SetFilePosition(int64_t bytes) {
    m_inner->SetFilePosition(bytes);
}
void CBatchJobView::FileDone(int filesDone) {
    m_inner->FileDone(filesDone);
}
bool CBatchJobView::IsCancelled() const {
    return m_inner->IsCancelled();
}
void CBatchJobView::MarkCancelled() {
    m_inner->MarkCancelled();
}
bool CBatchJobView::AskStop(const std::string& question) {
    return m_inner->AskStop(question);
}
void CBatchJobView::CloseProgress() {
    m_inner->CloseProgress();
}
void CBatchJobView::ShowWaitMessage(const std::string& text) {
    m_inner->ShowWaitMessage(text);
}
void CBatchJobView::CloseWaitMessage() {
    m_inner->CloseWaitMessage();
}

// Opens nothing, since the window is already there; only its text changes.
void CBatchJobView::OpenFetchProgress(const std::string& text) {
    if (m_inner != nullptr)
        m_inner->SetFetchText(PositionText(text));
}

void CBatchJobView::ShowFetchProgress() {
    Show();
}

void CBatchJobView::SetFetchPercent(int percent) {
    if (m_inner == nullptr || m_count <= 0)
        return;
    // The bar shows the lot: a step without a known end counts as begun.
    const int step = std::clamp(percent, 0, kFullPercent);
    // Second of 4 files at 50 percent: (1 * 100 + 50) / 4 = 37.
    m_inner->SetFetchPercent((m_index * kFullPercent + step) / m_count);
}

void CBatchJobView::SetFetchText(const std::string& text) {
    OpenFetchProgress(text);
}

// The inner view is asked only once the window is shown, and a cancel is latched in m_cancelled,
// which is mutable so that this const method can keep it.
bool CBatchJobView::FetchCancelled() const {
    // The window forgets a cancel once it has told it.
    if (!m_cancelled && m_inner != nullptr && m_shown)
        m_cancelled = m_inner->FetchCancelled();
    return m_cancelled;
}

void CBatchJobView::CloseFetchProgress() {
    // The lot's window stays until the lot is done.
}

void CBatchJobView::SetBusy(bool busy) {
    if (m_inner != nullptr)
        m_inner->SetBusy(busy);
}
