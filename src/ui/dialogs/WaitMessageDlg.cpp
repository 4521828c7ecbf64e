/*
 * Puts up a message the user cannot dismiss and keeps the owner disabled until the object, and
 * with it m_owner, is destroyed.
 */
#include "ui/dialogs/WaitMessageDlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/resource/DialogResource.h"
#include "ui/resource/ResourceQt.h"

CWaitMessageDlg::CWaitMessageDlg() : QDialog(nullptr) {}

CWaitMessageDlg::~CWaitMessageDlg() = default;

bool CWaitMessageDlg::Create(QWidget* window) {
    m_owner.Lock(window);
    CDialogResource texts;
    if (!texts.Load(kTemplateId)) {
        // The owner was locked before the template was loaded, so a failure has to enable it
        // again; otherwise it would stay disabled with no window shown.
        m_owner.Release();
        return false;
    }
    setWindowTitle(CResourceQt::FromUtf8(texts.Caption()));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    m_text = new QLabel(this);
    m_text->setMinimumWidth(300);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    CResourceQt::Attach(m_text, kMessageText, texts);
    layout->addWidget(m_text);
    setCursor(Qt::WaitCursor);
    SetTransientOwner(this, m_owner.Owner());
    show();
    return true;
}

void CWaitMessageDlg::SetText(const char* text) {
    // Before a successful Create there is no label, and the text is dropped.
    if (m_text != nullptr)
        m_text->setText(text != nullptr ? QString::fromUtf8(text) : QString());
}

QString CWaitMessageDlg::Text() const {
    return m_text != nullptr ? m_text->text() : QString();
}

void CWaitMessageDlg::closeEvent(QCloseEvent* event) {
    // Covers close requests that do not come from the hidden close button, such as one from the
    // window manager.
    event->ignore();
}
