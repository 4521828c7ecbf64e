/*
 * Draws a job's progress as two bars with texts and leads the Cancel button, Esc and the close
 * button into one cancel routine. Create locks the owner, builds the controls, gives them their
 * texts and shows the window; until then the setters change no control and the getters return
 * empty texts or 0. Totals have to be set before positions, because a position becomes a
 * percentage of the total stored at that moment. A cancel leaves through the handlers and the
 * stored answer, while the window stays up until the code that owns it removes it.
 */
#include "ui/dialogs/JobProgressDlg.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/resource/DialogResource.h"
#include "ui/resource/ResourceQt.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"

namespace {

constexpr uint32_t kBackupCancelQuestion = 2354;
constexpr uint32_t kRestoreCancelQuestion = 2400;
constexpr unsigned kFileLabel = 1501;
constexpr unsigned kFilesLabel = 1502;
constexpr unsigned kCancelButton = 2;
constexpr int kOcrMode = 2;
// The searchable-PDF job counts pages and documents, not bytes and files.
constexpr uint32_t kOcrPagesLabel = 2262;
constexpr uint32_t kOcrDocumentsLabel = 2263;

// The accessible name is taken from the new text without its mnemonic mark, so a screen reader
// does not go on announcing the replaced label.
void Relabel(QLabel* label, uint32_t textId) {
    if (label == nullptr)
        return;
    label->setText(CResourceQt::Text(textId));
    label->setAccessibleName(CResourceQt::WithoutMnemonic(label->text()));
}

// Equal text is skipped because positions arrive far more often than the shown text changes. The
// repaint draws at once, without waiting for the event loop.
void SetTextWhenChanged(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
        label->repaint();
    }
}

} // namespace

CJobProgressDlg::CJobProgressDlg() : QDialog(nullptr) {}

CJobProgressDlg::~CJobProgressDlg() = default;

int CJobProgressDlg::Percent(int64_t n, int64_t total) {
    if (total <= 0)
        return 0;
    // Dividing as double avoids the overflow that n * 100 could cause in 64 bits. The cast drops
    // the fraction: 1 of 3 gives 33.3 and returns 33.
    const double percent = static_cast<double>(n) / static_cast<double>(total) * 100.0;
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

bool CJobProgressDlg::Create(int mode, QWidget* window) {
    if (mode < 0 || mode > kOcrMode)
        return false;
    // Locked before the template is loaded, so the failure path below has to release it; a refused
    // mode returns earlier and leaves the owner untouched.
    m_owner.Lock(window);
    CDialogResource texts;
    if (!texts.Load(kTemplateId)) {
        m_owner.Release();
        return false;
    }
    m_mode = mode;
    setWindowTitle(CResourceQt::FromUtf8(texts.Caption()));
    setModal(false);
    Build();
    for (auto [control, id] : {std::pair<QWidget*, unsigned>{m_fileBar, kFileBar},
                               {m_filesBar, kFilesBar},
                               {m_percent, kPercentText},
                               {m_count, kCountText},
                               {m_message, kMessageText}})
        CResourceQt::Attach(control, id, texts);
    // The two captions have no member; they are found by the object names that Build gives them,
    // so the names must match.
    auto* fileLabel = findChild<QLabel*>(QStringLiteral("file"));
    auto* filesLabel = findChild<QLabel*>(QStringLiteral("files"));
    CResourceQt::Attach(fileLabel, kFileLabel, texts);
    CResourceQt::Attach(filesLabel, kFilesLabel, texts);
    CResourceQt::Attach(findChild<QPushButton*>(QStringLiteral("cancel")), kCancelButton, texts);
    // Comes after the Attach calls, so that the page and document captions are the last texts set.
    if (mode == kOcrMode) {
        Relabel(fileLabel, kOcrPagesLabel);
        Relabel(filesLabel, kOcrDocumentsLabel);
    }
    SetTransientOwner(this, m_owner.Owner());
    show();
    return true;
}

void CJobProgressDlg::Build() {
    auto* layout = new QVBoxLayout(this);
    m_message = new QLabel(this);
    m_message->setMinimumWidth(380);
    // Plain text keeps a message with characters such as < or & from being read as markup.
    m_message->setTextFormat(Qt::PlainText);
    layout->addWidget(m_message);

    auto* grid = new QGridLayout();
    auto* fileLabel = new QLabel(this);
    fileLabel->setObjectName(QStringLiteral("file"));
    auto* filesLabel = new QLabel(this);
    filesLabel->setObjectName(QStringLiteral("files"));
    m_fileBar = new QProgressBar(this);
    m_filesBar = new QProgressBar(this);
    for (QProgressBar* bar : {m_fileBar, m_filesBar}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    m_percent = new QLabel(QStringLiteral("0%"), this);
    m_count = new QLabel(this);
    for (QLabel* label : {m_percent, m_count}) {
        label->setMinimumWidth(64);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    grid->addWidget(fileLabel, 0, 0);
    grid->addWidget(m_fileBar, 0, 1);
    grid->addWidget(m_percent, 0, 2);
    grid->addWidget(filesLabel, 1, 0);
    grid->addWidget(m_filesBar, 1, 1);
    grid->addWidget(m_count, 1, 2);
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &CJobProgressDlg::AskCancel);
    layout->addWidget(buttons);
}

void CJobProgressDlg::SetText(const std::string& text) {
    if (m_message != nullptr)
        SetTextWhenChanged(m_message, CResourceQt::FromUtf8(text));
}

void CJobProgressDlg::SetPos1(int64_t n) {
    if (m_fileBar == nullptr)
        return;
    const int percent = Percent(n, m_total1);
    m_fileBar->setValue(percent);
    SetTextWhenChanged(m_percent, QStringLiteral("%1%").arg(percent));
}

// Fills the bar without looking at the total. An empty file has total 0, for which SetPos1 shows
// 0%, yet it still ends at 100% here.
void CJobProgressDlg::SetDone1() {
    if (m_fileBar == nullptr)
        return;
    m_fileBar->setValue(100);
    SetTextWhenChanged(m_percent, QStringLiteral("100%"));
}

// The bar is clamped but the text is not: 3 of 12 gives 25 and "3/12", while a total of 0 gives 0
// and "0/0".
void CJobProgressDlg::SetPos2(int n) {
    if (m_filesBar == nullptr)
        return;
    m_filesBar->setValue(Percent(n, m_total2));
    SetTextWhenChanged(m_count, QStringLiteral("%1/%2").arg(n).arg(m_total2));
}

QString CJobProgressDlg::PercentText() const {
    return m_percent != nullptr ? m_percent->text() : QString();
}

QString CJobProgressDlg::CountText() const {
    return m_count != nullptr ? m_count->text() : QString();
}

QString CJobProgressDlg::MessageText() const {
    return m_message != nullptr ? m_message->text() : QString();
}

int CJobProgressDlg::FileBarValue() const {
    return m_fileBar != nullptr ? m_fileBar->value() : 0;
}

int CJobProgressDlg::FilesBarValue() const {
    return m_filesBar != nullptr ? m_filesBar->value() : 0;
}

void CJobProgressDlg::AskCancel() {
    // The question can let further events in while it is open; a second Esc or click is dropped
    // here instead of opening another question.
    if (m_asking)
        return;
    if (m_mode == kOcrMode) {
        m_cancelAnswer = 1;
        if (m_onCancel)
            m_onCancel();
        return;
    }
    m_asking = true;
    if (m_onPause)
        m_onPause(true);
    const uint32_t question = m_mode == 1 ? kRestoreCancelQuestion : kBackupCancelQuestion;
    const bool yes = AskText(question, kStyleYesNoSecondDefault) == kButtonYes;
    m_asking = false;
    // No writes 0, which also takes back an answer set earlier through SetCancelAnswer.
    m_cancelAnswer = yes ? 1 : 0;
    if (yes && m_onCancel)
        m_onCancel();
    // Released last, so that after Yes the cancel handler has already run when the job goes on.
    if (m_onPause)
        m_onPause(false);
}

// The base version is not called because it would hide the window while the job is still running.
void CJobProgressDlg::reject() {
    AskCancel();
}

void CJobProgressDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    AskCancel();
}
