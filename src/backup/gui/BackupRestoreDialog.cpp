/*
 * Builds the form that the backup and restore dialogs share and carries values between its
 * controls and the members. The setters only fill members, so they have to run before OnInitDialog
 * puts the address book and folder into the controls. The way back goes through ReadControls,
 * which refreshes m_password and m_folder; GetLoginRecord and LogInAsAdmin work from that stored
 * password, not from the edit field. The OK button follows the printer list through
 * ApplySelection.
 */
#include "backup/gui/BackupRestoreDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/controls/FolderChooser.h"
#include "ui/resource/DialogResource.h"
#include "ui/resource/ResourceQt.h"
#include "util/BoxLogin.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/ResourceLibrary.h"
#include "util/SecretWipe.h"
#include "util/WipedLogin.h"

namespace {

constexpr unsigned kPrinterLabel = 1501;
constexpr unsigned kAddressLabel = 1502;
constexpr unsigned kFolderLabel = 1503;
constexpr unsigned kOkButton = 1;
constexpr unsigned kCancelButton = 2;
constexpr const char* kAdminUser = "ADMIN";
constexpr int kFieldWidth = 300;

} // namespace

CBackupRestoreDialog::CBackupRestoreDialog(QWidget* owner) : CInitOnceDialog(owner) {
    CDialogResource texts;
    texts.Load(kTemplateId);
    auto* printerLabel = new QLabel(this);
    auto* addressLabel = new QLabel(this);
    auto* passwordLabel = new QLabel(this);
    auto* folderLabel = new QLabel(this);
    m_printers = new QComboBox(this);
    m_address = new QLabel(this);
    // Plain text keeps an address that happens to contain markup characters from being drawn as
    // rich text.
    m_address->setTextFormat(Qt::PlainText);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setMinimumWidth(kFieldWidth);
    m_explanation = new QLabel(this);
    m_explanation->setWordWrap(true);
    m_explanation->setTextFormat(Qt::PlainText);
    m_browse = new QPushButton(this);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = m_buttons->button(QDialogButtonBox::Ok);
    printerLabel->setBuddy(m_printers);
    passwordLabel->setBuddy(m_passwordEdit);
    folderLabel->setBuddy(m_folderEdit);

    CResourceQt::Attach(printerLabel, kPrinterLabel, texts);
    CResourceQt::Attach(addressLabel, kAddressLabel, texts);
    CResourceQt::Attach(passwordLabel, kPasswordLabel, texts);
    CResourceQt::Attach(folderLabel, kFolderLabel, texts);
    CResourceQt::Attach(m_printers, kPrinterList, texts);
    CResourceQt::Attach(m_passwordEdit, kPasswordEdit, texts);
    CResourceQt::Attach(m_folderEdit, kFolderEdit, texts);
    CResourceQt::Attach(m_explanation, kExplanation, texts);
    CResourceQt::Attach(m_browse, kBrowseButton, texts);
    CResourceQt::Attach(m_ok, kOkButton, texts);
    CResourceQt::Attach(m_buttons->button(QDialogButtonBox::Cancel), kCancelButton, texts);
    m_address->setObjectName(CResourceQt::ControlName(kAddressText));

    auto* grid = new QGridLayout(this);
    grid->addWidget(printerLabel, 0, 0);
    grid->addWidget(m_printers, 0, 1, 1, 2);
    grid->addWidget(addressLabel, 1, 0);
    grid->addWidget(m_address, 1, 1, 1, 2);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(m_passwordEdit, 2, 1, 1, 2);
    grid->addWidget(folderLabel, 3, 0);
    grid->addWidget(m_folderEdit, 3, 1);
    grid->addWidget(m_browse, 3, 2);
    grid->addWidget(m_explanation, 4, 0, 1, 3);
    grid->addWidget(m_buttons, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // The dialog keeps to the size its layout asks for, so it grows with a longer explanation and
    // cannot be resized by hand.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // accept is virtual, so an override in a subclass is what runs on OK.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CBackupRestoreDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CBackupRestoreDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_printers, &QComboBox::currentIndexChanged, this, [this] { ApplySelection(); });
}

CBackupRestoreDialog::~CBackupRestoreDialog() {
    WipeSecret(m_password);
}

void CBackupRestoreDialog::SetPrinters(const CPrinterAddressBook& book) {
    m_book.CopyFrom(book);
}

void CBackupRestoreDialog::SetInitialFolder(const std::string& path) {
    m_folder = path.empty() ? GetHomeFolder() : path;
}

// Gives the entry stored by SetChosenPrinter, not the row selected now; until that call it is a
// value-initialised entry.
int CBackupRestoreDialog::GetPrinterEntry(PrinterEntry* out) const {
    if (out == nullptr)
        return 0;
    *out = m_chosen;
    return 1;
}

// Needs ReadControls first: before it m_password is still empty, whatever has been typed.
int CBackupRestoreDialog::GetLoginRecord(BoxLogin* out) const {
    if (out == nullptr)
        return 0;
    return MakeBoxLogin(*out, kAdminUser, m_password.c_str()) ? 1 : 0;
}

void CBackupRestoreDialog::OnInitDialog() {
    m_printers->clear();
    for (const PrinterEntry& entry : m_book.Entries())
        m_printers->addItem(CResourceQt::FromUtf8(entry.name));
    // Any selection outside the list falls back to the first printer.
    int selected = m_book.GetSelected();
    // With three printers, a stored 5 fails the last check and becomes 0, while -7 becomes -1 and
    // then 0. With an empty list the result is -1, no selection.
    if (selected < -1)
        selected = -1;
    if (selected < 0 && m_printers->count() > 0)
        selected = 0;
    if (selected >= m_printers->count())
        selected = m_printers->count() > 0 ? 0 : -1;
    m_printers->setCurrentIndex(selected);
    // setCurrentIndex sends no signal when the index stays the same, as with an empty list, so the
    // address and the OK button are set here explicitly.
    ApplySelection();
    // Pure virtual, so it has to wait until the subclass is constructed and cannot be called from
    // the constructor.
    InitTexts();
    if (m_folder.empty())
        m_folder = GetHomeFolder();
    m_folderEdit->setText(CResourceQt::FromUtf8(m_folder));
    m_passwordEdit->clear();
}

void CBackupRestoreDialog::SetTexts(uint32_t titleId, uint32_t explanationId) {
    setWindowTitle(CResourceQt::Text(titleId));
    m_explanation->setText(CResourceQt::Text(explanationId));
    // The folder chooser's title is the same string as the explanation.
    m_browseTitle = LoadText(explanationId);
}

void CBackupRestoreDialog::ApplySelection() {
    PrinterEntry entry;
    if (!SelectedEntry(entry)) {
        m_address->clear();
        m_ok->setEnabled(false);
        return;
    }
    m_address->setText(CResourceQt::FromUtf8(entry.address));
    m_ok->setEnabled(true);
}

// The row serves directly as the index into m_book, so the list must keep the order of Entries().
bool CBackupRestoreDialog::SelectedEntry(PrinterEntry& out) const {
    const int row = m_printers->currentIndex();
    return row >= 0 && m_book.GetAt(row, out);
}

void CBackupRestoreDialog::ReadControls() {
    // The old password is wiped before the assignment, which may release its buffer.
    WipeSecret(m_password);
    // The limit counts UTF-16 units, not bytes: 64 letters "é" pass it and become 128 bytes of
    // UTF-8.
    m_password = m_passwordEdit->text().left(kPasswordLimit).toStdString();
    m_folder = m_folderEdit->text().toStdString();
}

void CBackupRestoreDialog::OnBrowse() {
    std::string start = TrimWhiteSpace(m_folderEdit->text().toStdString());
    if (!IsFolder(start))
        start = GetHomeFolder();
    std::string chosen;
    // A cancelled chooser leaves the folder field as it was.
    if (!ChooseFolder(chosen, start, m_browseTitle, this))
        return;
    m_folderEdit->setText(CResourceQt::FromUtf8(chosen));
    ApplySelection();
}

void CBackupRestoreDialog::FocusPassword() {
    m_passwordEdit->setFocus();
    m_passwordEdit->selectAll();
}

// Without a callback this succeeds and m_adminLoggedIn stays false, so the command has no session
// to log out.
bool CBackupRestoreDialog::LogInAsAdmin(const PrinterEntry& entry) {
    if (!m_adminLogin)
        return true;
    CWipedLogin login;
    // Cleared before each attempt, so a failed retry does not keep the result of an earlier
    // success.
    m_adminLoggedIn = false;
    // The record is made first: if that fails the callback is not run, and the command's callback
    // would already disconnect the open box.
    if (GetLoginRecord(&login.Get()) != 1 || m_adminLogin(entry, login.Get()) != 1) {
        ShowMessage();
        FocusPassword();
        return false;
    }
    m_adminLoggedIn = true;
    return true;
}

void CBackupRestoreDialog::FocusFolder() {
    m_folderEdit->setFocus();
    m_folderEdit->selectAll();
}
