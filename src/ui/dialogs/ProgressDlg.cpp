/*
 * Shows the progress of one operation whose caller keeps the thread busy, so the window handles
 * waiting events itself. SetPos and IsCancelled first dispatch what is pending, which is how a
 * click on Cancel gets noticed between two steps. Cancel, Esc and the close button just set a
 * flag; the caller has to poll it and take the window down. Create has to succeed first, and it
 * may leave the window hidden until Show.
 */
#include "ui/dialogs/ProgressDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/NotifyGate.h"
#include "ui/resource/DialogResource.h"
#include "ui/resource/ResourceQt.h"

namespace {
constexpr unsigned kCancelButton = 2;
} // namespace

CProgressDlg::CProgressDlg() : QDialog(nullptr) {}

CProgressDlg::~CProgressDlg() = default;

int CProgressDlg::Percent(int n, int low, int high) {
    if (high <= low)
        return 0;
    // The wider type keeps the subtraction and the multiplication from overflowing int. With low 0
    // and high 300, n = 100 gives 10000 / 300 = 33; an n below low turns negative and is clamped
    // to 0.
    const long long span = static_cast<long long>(high) - low;
    const long long p = (static_cast<long long>(n) - low) * 100 / span;
    const int clamped = static_cast<int>(std::clamp(p, 0LL, 100LL));
    return clamped == 100 ? 100 : clamped % 100;
}

bool CProgressDlg::Create(QWidget* window, bool showNow) {
    CDialogResource texts;
    if (!texts.Load(kTemplateId))
        return false;
    m_window = window;
    setWindowTitle(CResourceQt::FromUtf8(texts.Caption()));
    Build();
    CResourceQt::Attach(m_bar, kBar, texts);
    CResourceQt::Attach(m_percent, kPercentText, texts);
    CResourceQt::Attach(m_message, kMessageText, texts);
    CResourceQt::Attach(findChild<QPushButton*>(QStringLiteral("cancel")), kCancelButton, texts);
    // Locked only after the template has loaded, so a failed Create leaves the owner as it was.
    // From here on the owner is locked even if the window is not shown yet.
    m_owner.Lock(window);
    if (showNow)
        Show();
    return true;
}

void CProgressDlg::Build() {
    auto* layout = new QVBoxLayout(this);
    m_message = new QLabel(this);
    m_message->setMinimumWidth(320);
    m_message->setTextFormat(Qt::PlainText);
    layout->addWidget(m_message);
    auto* row = new QHBoxLayout();
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(Percent(m_low, m_low, m_high));
    m_bar->setTextVisible(false);
    m_percent = new QLabel(QStringLiteral("0%"), this);
    m_percent->setMinimumWidth(48);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_bar);
    row->addWidget(m_percent);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    layout->addWidget(buttons);
}

void CProgressDlg::CentreOnOwner() {
    QWidget* owner = COwnerLock::OwnerOf(m_window);
    // Comes first because the centring uses the final size. An owner centred at 499,399 and a
    // window of 320 by 120 give the top left corner 340,340.
    adjustSize();
    if (owner != nullptr && owner->isVisible()) {
        const QRect area = owner->frameGeometry();
        move(area.center() - rect().center());
    }
}

void CProgressDlg::Show() {
    // An owner that was already disabled at Create is not held by the lock, so locking is tried
    // again here.
    if (!m_owner.IsLocking())
        m_owner.Lock(m_window);
    setEnabled(true);
    CentreOnOwner();
    SetTransientOwner(this, m_owner.Owner());
    // Above a modal dialog (the Connect dialog's log-in) the window must take
    // the input itself, and the dialog under it none.
    setWindowModality(Qt::ApplicationModal);
    // Has to follow the modality, which Qt does not apply to a window that is already visible.
    show();
    repaint();
}

// Only stores the limits; the bar itself keeps 0 to 100 and moves at the next SetPos.
void CProgressDlg::SetRange(int low, int high) {
    m_low = low;
    m_high = high;
}

void CProgressDlg::SetText(const std::string& text) {
    if (m_message != nullptr)
        m_message->setText(CResourceQt::FromUtf8(text));
}

void CProgressDlg::DispatchPending() {
    if (QApplication::instance() == nullptr)
        return;
    // Worker notifications wait while the events run; one handled in here could destroy this
    // window in the middle of a call.
    CNotifyGate::CHold hold;
    QApplication::processEvents();
}

void CProgressDlg::SetPos(int n) {
    DispatchPending();
    if (m_bar == nullptr)
        return;
    if (n < 0) {
        // No end known: a moving bar without a percentage.
        m_bar->setRange(0, 0);
        m_percent->clear();
        return;
    }
    // A maximum of 0 marks the moving bar. The normal range has to return before a percentage can
    // be set.
    if (m_bar->maximum() == 0)
        m_bar->setRange(0, 100);
    const int percent = Percent(n, m_low, m_high);
    m_bar->setValue(percent);
    m_bar->repaint();
    const QString text = QStringLiteral("%1%").arg(percent);
    if (m_percent->text() != text) {
        m_percent->setText(text);
        m_percent->repaint();
    }
}

bool CProgressDlg::IsCancelled() {
    DispatchPending();
    const bool cancelled = m_cancelled;
    // Reading clears the flag, so one cancel is reported once and the caller must act on the first
    // true.
    m_cancelled = false;
    return cancelled;
}

QString CProgressDlg::PercentText() const {
    return m_percent != nullptr ? m_percent->text() : QString();
}

QString CProgressDlg::MessageText() const {
    return m_message != nullptr ? m_message->text() : QString();
}

int CProgressDlg::BarValue() const {
    return m_bar != nullptr ? m_bar->value() : 0;
}

// The base version is not called, so Esc leaves the window visible until the caller has seen the
// flag.
void CProgressDlg::reject() {
    m_cancelled = true;
}

void CProgressDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    m_cancelled = true;
}
