/*
 * Checks the password and login for the chosen printer, then creates the backup set, and closes
 * the dialog only when that worked. TakeSet moves the set out and leaves m_set null, which is why
 * SetLog and accept test it first.
 */
#include "backup/gui/BackupDialog.h"

#include "backup/BackupSet.h"
#include "ui/frame/WaitCursor.h"
#include "util/MessageReport.h"

CBackupDialog::CBackupDialog(QWidget* owner)
    : CBackupRestoreDialog(owner), m_set(std::make_unique<CBackupSet>()) {}

// Defined here because deleting the set through unique_ptr needs the full CBackupSet type, which
// the header only declares.
CBackupDialog::~CBackupDialog() = default;

int CBackupDialog::SetLog(int logSwitch, const std::string& logFile) {
    return m_set != nullptr && m_set->OpenLog(logSwitch, logFile) == 1 ? 1 : 0;
}

int CBackupDialog::TakeSet(std::unique_ptr<CBackupSet>* out) {
    if (out == nullptr || m_set == nullptr)
        return 0;
    *out = std::move(m_set);
    return 1;
}

void CBackupDialog::InitTexts() {
    SetTexts(kTitle, kExplanationText);
}

void CBackupDialog::accept() {
    CWaitCursor wait;
    ReadControls();
    PrinterEntry entry;
    if (!SelectedEntry(entry) || m_set == nullptr)
        return;
    if (Password().empty()) {
        ReportMessageId(kEmptyPasswordCode, kEmptyPasswordMessage, kStyleInformation);
        FocusPassword();
        return;
    }
    // A wrong password keeps the dialog open before anything is made.
    if (!LogInAsAdmin(entry))
        return;
    const int created = m_set->Create(FolderText(), &entry);
    if (created < 0)
        return; // the person declined to create the base folder
    // Zero is a failure with an error to show; the dialog stays open with the folder field
    // focused.
    if (created == 0) {
        CErrorInfo error;
        m_set->CopyError(error);
        CopyMessage(error);
        ShowMessage();
        FocusFolder();
        return;
    }
    SetChosenPrinter(entry);
    CBackupRestoreDialog::accept();
}
