#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "config/PrinterAddressBook.h"
#include "config/PrinterEntry.h"
#include "ui/dialogs/InitOnceDialog.h"

class CFtpSession;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct BoxLogin;

// What the backup and the restore dialog share: the printer list, the
// administrator password, the folder field with its folder chooser and the
// order in which the commands use them (SetPrinters, SetSession, SetLog,
// SetInitialFolder, the modal run, then TakeSet, GetPrinterEntry and
// GetLoginRecord). Each subclass owns the set object of its job until the
// command takes it.
class CBackupRestoreDialog : public CInitOnceDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 181;
    static constexpr unsigned kPrinterList = 1150;
    static constexpr unsigned kAddressText = 1151;
    static constexpr unsigned kPasswordLabel = 1152;
    static constexpr unsigned kPasswordEdit = 1153;
    static constexpr unsigned kFolderEdit = 1154;
    static constexpr unsigned kExplanation = 1155;
    static constexpr unsigned kBrowseButton = 1156;
    // The typed password is cut to this many characters.
    static constexpr int kPasswordLimit = 64;

    explicit CBackupRestoreDialog(QWidget* owner = nullptr);
    ~CBackupRestoreDialog() override;

    void SetPrinters(const CPrinterAddressBook& book);
    // Kept for the caller; the dialog itself does not use it.
    void SetSession(CFtpSession* session) { m_session = session; }
    CFtpSession* Session() const { return m_session; }
    // How OK logs in to the chosen printer as the administrator before the
    // set is made (the command leaves the open box first); 1 on success,
    // else the message is pending. Without it OK asks nothing of a printer.
    using AdminLogin = std::function<int(const PrinterEntry&, const BoxLogin&)>;
    void SetAdminLogin(AdminLogin login) { m_adminLogin = std::move(login); }
    // True when OK logged in through it (also when OK then failed on the
    // folder): the session then belongs to the job or must be logged out.
    bool LoggedInAsAdmin() const { return m_adminLoggedIn; }
    // OpenLog of the set object; 1 when it returned 1. The command calls
    // it only once the job starts, so a cancelled dialog keeps the last log.
    virtual int SetLog(int logSwitch, const std::string& logFile) = 0;
    // A missing or empty path gives the home folder.
    void SetInitialFolder(const std::string& path);
    // The chosen printer; 0 for a missing out argument.
    int GetPrinterEntry(PrinterEntry* out) const;
    // "ADMIN" and the typed password (MakeBoxLogin); 1 when that succeeded.
    int GetLoginRecord(BoxLogin* out) const;

    // Button 1156.
    void OnBrowse();

    QComboBox* PrinterList() const { return m_printers; }
    QLabel* AddressText() const { return m_address; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }
    QLineEdit* FolderEdit() const { return m_folderEdit; }
    QLabel* Explanation() const { return m_explanation; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* OkButton() const { return m_ok; }
    const std::string& BrowseTitle() const { return m_browseTitle; }

protected:
    // Fills the controls.
    void OnInitDialog() override;
    // The title, text 1155 and the browse title of the subclass.
    virtual void InitTexts() = 0;
    void SetTexts(uint32_t titleId, uint32_t explanationId);
    // The password (cut to 64 characters) and the folder from the
    // controls.
    void ReadControls();
    bool SelectedEntry(PrinterEntry& out) const;
    void ApplySelection();
    void FocusPassword();
    // Through the admin log-in; on failure shows the message, selects the
    // password and returns false.
    bool LogInAsAdmin(const PrinterEntry& entry);
    void FocusFolder();
    const std::string& Password() const { return m_password; }
    const std::string& FolderText() const { return m_folder; }
    void SetChosenPrinter(const PrinterEntry& entry) { m_chosen = entry; }

private:
    CPrinterAddressBook m_book;
    CFtpSession* m_session = nullptr;
    AdminLogin m_adminLogin;
    bool m_adminLoggedIn = false;
    PrinterEntry m_chosen{};
    std::string m_browseTitle;
    std::string m_password;
    std::string m_folder;

    QComboBox* m_printers = nullptr;
    QLabel* m_address = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    QLabel* m_explanation = nullptr;
    QPushButton* m_browse = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QPushButton* m_ok = nullptr;
};
