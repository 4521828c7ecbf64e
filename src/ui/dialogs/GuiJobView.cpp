/*
 * Shows a running job's state in three independent windows: job progress, a wait message and fetch
 * progress. Each is held by a pointer that stays null until its dialog has been created, so
 * updates to a window that is not open do nothing, and opening one first closes its predecessor.
 * Control flows back through the progress dialog's handlers, which write the shared JobCancelFlag
 * and JobPauseFlag.
 */
#include "ui/dialogs/GuiJobView.h"

#include <QApplication>

#include "session/FtpWorker.h"
#include "ui/dialogs/JobProgressDlg.h"
#include "ui/dialogs/ProgressDlg.h"
#include "ui/dialogs/WaitMessageDlg.h"
#include "ui/resource/ResourceQt.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"

CGuiJobView::CGuiJobView(std::function<QWidget*()> owner) : m_ownerOf(std::move(owner)) {}

CGuiJobView::~CGuiJobView() {
    while (m_busy > 0)
        SetBusy(false);
}

void CGuiJobView::OpenProgress(int mode, const std::string& title, int totalFiles) {
    CloseProgress();
    auto dialog = std::make_unique<CJobProgressDlg>();
    dialog->SetCancelHandler([this] { HandCancelToJob(); });
    dialog->SetPauseHandler([](bool paused) { JobPauseFlag() = paused ? 1 : 0; });
    // Restore becomes dialog mode 1 and OCR mode 2; every other job uses 0.
    const int dialogMode = mode == kJobRestore ? 1 : mode == kJobOcr ? 2 : 0;
    if (!dialog->Create(dialogMode, m_ownerOf ? m_ownerOf() : nullptr))
        return;
    dialog->setWindowTitle(CResourceQt::FromUtf8(title));
    dialog->SetTotal2(totalFiles);
    dialog->SetPos2(0);
    // Stored only after Create has succeeded; on failure the dialog is destroyed and HasProgress
    // stays false.
    m_job = std::move(dialog);
    m_cancelHanded = false;
}

bool CGuiJobView::HasProgress() const {
    return m_job != nullptr;
}

void CGuiJobView::SetFileText(const std::string& text) {
    if (m_job)
        m_job->SetText(text);
}

void CGuiJobView::SetFileSize(int64_t bytes) {
    if (!m_job)
        return;
    m_job->SetTotal1(bytes);
    m_job->SetPos1(0);
}

void CGuiJobView::SetFilePosition(int64_t bytes) {
    if (m_job)
        m_job->SetPos1(bytes);
}

void CGuiJobView::FileDone(int filesDone) {
    if (!m_job)
        return;
    // Finishes the current file's bar first, then moves the overall bar, whose total is the number
    // of files given to OpenProgress.
    m_job->SetDone1();
    m_job->SetPos2(filesDone);
}

bool CGuiJobView::IsCancelled() const {
    // True only between the person's cancel answer and HandCancelToJob. Once the job has been
    // given the cancel, this reports false, so the same answer is not acted on twice.
    return m_job && m_job->GetCancelAnswer() == 1 && !m_cancelHanded;
}

void CGuiJobView::MarkCancelled() {
    if (m_job)
        m_job->SetCancelAnswer();
}

bool CGuiJobView::AskStop(const std::string& question) {
    const uint32_t style = kStyleYesNoSecondDefault;
    // Any answer other than Yes counts as a no.
    return GetMessagePresenter().Present(MessageCaption(), question, style) == kButtonYes;
}

void CGuiJobView::HandCancelToJob() {
    JobCancelFlag() = 1;
    m_cancelHanded = true;
    // The window stays until the job's end notification closes it.
    if (m_job)
        m_job->setCursor(Qt::WaitCursor);
}

void CGuiJobView::CloseProgress() {
    m_job.reset();
    // Without this reset, a cancel handed over in one job would hide the next job's cancel from
    // IsCancelled.
    m_cancelHanded = false;
}

void CGuiJobView::ShowWaitMessage(const std::string& text) {
    CloseWaitMessage();
    auto dialog = std::make_unique<CWaitMessageDlg>();
    if (!dialog->Create(m_ownerOf ? m_ownerOf() : nullptr))
        return;
    dialog->SetText(text.c_str());
    m_wait = std::move(dialog);
}

void CGuiJobView::CloseWaitMessage() {
    m_wait.reset();
}

void CGuiJobView::OpenFetchProgress(const std::string& text) {
    CloseFetchProgress();
    auto dialog = std::make_unique<CProgressDlg>();
    if (!dialog->Create(m_ownerOf ? m_ownerOf() : nullptr, false))
        return;
    // Positions are percentages, as SetFetchPercent passes them on unchanged.
    dialog->SetRange(0, 100);
    dialog->SetText(text);
    m_fetch = std::move(dialog);
}

void CGuiJobView::ShowFetchProgress() {
    if (m_fetch)
        m_fetch->Show();
}

void CGuiJobView::SetFetchPercent(int percent) {
    if (m_fetch)
        m_fetch->SetPos(percent);
}

void CGuiJobView::SetFetchText(const std::string& text) {
    if (m_fetch)
        m_fetch->SetText(text);
}

bool CGuiJobView::FetchCancelled() const {
    return m_fetch && m_fetch->IsCancelled();
}

void CGuiJobView::CloseFetchProgress() {
    m_fetch.reset();
}

// Qt keeps override cursors on a stack for the whole application, so each one set here must be
// restored once. m_busy counts those this view has set: two calls with true need two with false
// before the earlier cursor returns, and a surplus false is ignored, so cursors set elsewhere are
// left alone.
void CGuiJobView::SetBusy(bool busy) {
    if (QApplication::instance() == nullptr)
        return;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_busy;
    } else if (m_busy > 0) {
        QApplication::restoreOverrideCursor();
        --m_busy;
    }
}
