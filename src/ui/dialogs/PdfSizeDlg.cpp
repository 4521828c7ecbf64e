/*
 * Turns a size setting into one tick and the tick back into a number; it stores nothing itself, so
 * the caller reads Result after OK.
 */
#include "ui/dialogs/PdfSizeDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/resource/DialogResource.h"
#include "ui/resource/ResourceQt.h"

namespace {
constexpr unsigned kOkButton = 1;
constexpr unsigned kCancelButton = 2;
} // namespace

CPdfSizeDlg::CPdfSizeDlg(int pdfSize, QWidget* parent) : QDialog(parent) {
    CDialogResource texts;
    texts.Load(kTemplateId);
    setWindowTitle(CResourceQt::FromUtf8(texts.Caption()));
    auto* layout = new QVBoxLayout(this);
    m_check = new QCheckBox(this);
    CResourceQt::Attach(m_check, kLimitCheck, texts);
    // Only the sign matters, not the amount: a size of 500000 ticks the box and comes back from
    // Result as 1048576, while 0 and -1 both leave it clear and come back as -1.
    m_check->setChecked(pdfSize > 0);
    layout->addWidget(m_check);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    CResourceQt::Attach(buttons->button(QDialogButtonBox::Ok), kOkButton, texts);
    CResourceQt::Attach(buttons->button(QDialogButtonBox::Cancel), kCancelButton, texts);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int CPdfSizeDlg::Result() const {
    return m_check->isChecked() ? kLimitBytes : -1;
}
