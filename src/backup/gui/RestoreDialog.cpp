/*
 * Opens the backup set to restore when the person presses OK, and lets the dialog close only after
 * the set opened and the admin login succeeded. The set is created with the dialog, may get a log
 * through SetLog before OK, and leaves through TakeSet.
 */
#include "backup/gui/RestoreDialog.h"

#include "backup/RestoreSet.h"
#include "backup/SetErrors.h"
#include "ui/frame/WaitCursor.h"
#include "util/MessageReport.h"

CRestoreDialog::CRestoreDialog(QWidget* owner)
    : CBackupRestoreDialog(owner), m_set(std::make_unique<CRestoreSet>()) {}

CRestoreDialog::~CRestoreDialog() = default;

int CRestoreDialog::SetLog(int logSwitch, const std::string& logFile) {
    return m_set != nullptr && m_set->OpenLog(logSwitch, logFile) == 1 ? 1 : 0;
}

// Moving the pointer out leaves m_set null, so a second call returns 0, SetLog then returns 0 and
// accept does nothing more than read the controls.
int CRestoreDialog::TakeSet(std::unique_ptr<CRestoreSet>* out) {
    if (out == nullptr || m_set == nullptr)
        return 0;
    *out = std::move(m_set);
    return 1;
}

int CRestoreDialog::GetChosenFolder(std::string* out) const {
    if (out == nullptr)
        return 0;
    *out = FolderText();
    return 1;
}

void CRestoreDialog::InitTexts() {
    SetTexts(kTitle, kExplanationText);
}

// Every failed check returns before the base accept, which leaves the dialog open for another try.
void CRestoreDialog::accept() {
    CWaitCursor wait;
    ReadControls();
    PrinterEntry entry;
    if (!SelectedEntry(entry) || m_set == nullptr)
        return;
    SetChosenPrinter(entry);
    if (Password().empty()) {
        ReportMessageId(kEmptyPasswordCode, kEmptyPasswordMessage, kStyleInformation);
        FocusPassword();
        return;
    }
    if (m_set->Open(FolderText(), &entry) != 1) {
        if (FolderText().empty()) {
            // Open refuses an empty folder without a message of its own.
            const SetFailure& missing = kFailRestoreFolderMissing;
            SetMessageId(missing.code, missing.messageId, missing.style);
        } else {
            CErrorInfo error;
            m_set->CopyError(error);
            CopyMessage(error);
        }
        ShowMessage();
        FocusFolder();
        return;
    }
    if (!LogInAsAdmin(entry))
        return;
    CBackupRestoreDialog::accept();
}
