/*
 * Builds the rename dialog and puts the new name together from the edited stem and the extension
 * set aside at the start. The constructor splits the name, UpdateOk follows each change of the
 * text, and accept lets the dialog close only with a checked stem.
 */
#include "filelist/gui/RenameDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "filelist/FileOpsRules.h"
#include "ui/resource/DialogResource.h"
#include "ui/resource/ResourceQt.h"
#include "util/Paths.h"

namespace {
constexpr unsigned kOkButton = 1;
constexpr unsigned kCancelButton = 2;

QString WithoutMnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}
} // namespace

CRenameDlg::CRenameDlg(const std::string& name, QWidget* parent) : QDialog(parent) {
    CDialogResource texts;
    texts.Load(kTemplateId);
    setWindowTitle(CResourceQt::FromUtf8(texts.Caption()));

    std::string suffix;
    if (!GetExtension(name, true, suffix))
        suffix.clear();
    m_suffix = suffix;
    // The suffix has to be the very end of the name, since only its length is cut off and accept
    // appends it again unchanged. With the suffix ".pdf", "scan.pdf" gives the stem "scan".
    const std::string stem = name.substr(0, name.size() - suffix.size());

    auto* layout = new QGridLayout(this);
    // The edit's template text is its prompt; the extension's template
    // text names the label for screen readers, since it shows the extension.
    const QString prompt = CResourceQt::FromUtf8(texts.Text(kNameEdit));
    auto* promptLabel = new QLabel(prompt, this);
    m_edit = new QLineEdit(this);
    CResourceQt::Attach(m_edit, kNameEdit, texts);
    m_edit->setAccessibleName(WithoutMnemonic(prompt));
    m_edit->setMinimumWidth(m_edit->fontMetrics().averageCharWidth() * 30);
    promptLabel->setBuddy(m_edit);
    m_extension = new QLabel(this);
    CResourceQt::Attach(m_extension, kExtensionText, texts);
    m_extension->setAccessibleName(
        WithoutMnemonic(CResourceQt::FromUtf8(texts.Text(kExtensionText))));
    m_extension->setText(CResourceQt::FromUtf8(suffix));
    // Plain text keeps an extension that looks like markup from being interpreted.
    m_extension->setTextFormat(Qt::PlainText);
    layout->addWidget(promptLabel, 0, 0, 1, 2);
    layout->addWidget(m_edit, 1, 0);
    layout->addWidget(m_extension, 1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    CResourceQt::Attach(m_ok, kOkButton, texts);
    CResourceQt::Attach(buttons->button(QDialogButtonBox::Cancel), kCancelButton, texts);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 2, 0, 1, 2);

    m_edit->setText(CResourceQt::FromUtf8(stem));
    connect(m_edit, &QLineEdit::textChanged, this, &CRenameDlg::UpdateOk);
    // The text was set before the signal was connected, so the button's first state needs this
    // call; an empty stem starts with OK disabled.
    UpdateOk();
    m_edit->selectAll();
    m_edit->setFocus();
}

void CRenameDlg::UpdateOk() {
    m_ok->setEnabled(!m_edit->text().isEmpty());
}

void CRenameDlg::accept() {
    const std::string stem = m_edit->text().toStdString();
    // Guards calls that do not come through the OK button, which is disabled for an empty text.
    if (stem.empty())
        return;
    // The check shows its own reason when it refuses the name.
    if (CheckNewName(stem) != 1) {
        // Focus may not come back by itself once the message box closes.
        activateWindow();
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    // The stem was checked without its suffix. The name is stored before the base class closes the
    // dialog, so it is ready when exec returns.
    m_newName = stem + m_suffix;
    QDialog::accept();
}
