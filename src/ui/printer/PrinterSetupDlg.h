#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/PrinterAddressBook.h"
#include "ui/dialogs/InitOnceDialog.h"

class CTwoColumnList;
class QItemSelection;
class QLineEdit;
class QPushButton;

// The printer setup dialog: edits a copy of the printer address book. New
// proposes MFP01, MFP02, ... (the first free name); Enter in a name or
// address field checks and applies it; one row always stays selected;
// Delete (button or key on the list) asks once for any number of rows;
// Up and Down reorder; Cancel after a change asks first. The caller copies
// the book back after OK.
class CPrinterSetupDlg : public CInitOnceDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 104;
    static constexpr unsigned kList = 1056;
    static constexpr unsigned kNameEdit = 1054;
    static constexpr unsigned kAddressEdit = 1055;
    static constexpr unsigned kNewButton = 1052;
    static constexpr unsigned kDeleteButton = 1050;
    static constexpr unsigned kUpButton = 1053;
    static constexpr unsigned kDownButton = 1051;

    explicit CPrinterSetupDlg(QWidget* owner = nullptr);
    ~CPrinterSetupDlg() override;

    void SetAddressBook(const CPrinterAddressBook& book);
    const CPrinterAddressBook& AddressBook() const { return m_book; }
    bool IsModified() const { return m_modified; }
    bool HasPendingRow() const { return m_pending; }
    const std::string& PendingName() const { return m_pendingName; }

    // The buttons' and keys' actions.
    void OnNew();
    void OnDelete();
    void OnUp();
    void OnDown();
    // Enter in the name or address field.
    void OnEnter(QLineEdit* edit);
    // OK: checks and applies the selected row first.
    void accept() override;
    // Cancel, Esc and the close button: asks first after a change.
    void reject() override;

    CTwoColumnList* List() const { return m_list; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* AddressEdit() const { return m_address; }
    QPushButton* Button(unsigned controlId) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Fills the list and selects the book's selected printer (or the first
    // row).
    void OnInitDialog() override;

private:
    int RowCount() const;
    bool IsPendingRow(int row) const;
    std::string RowName(int row) const;
    void Refill(const std::string& name);
    void ShowRow(int row);
    void UpdateButtons();
    [[nodiscard]] bool CheckEdits();
    bool EditsAreValid() const;
    [[nodiscard]] bool ApplyEdits();
    bool IsNameTaken(const std::string& name) const;
    [[nodiscard]] int AllowSelectionMove(int targetRow, int selectedRow);
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void ReturnToEditRow();
    void RefreshRow(int row);
    int AskDelete(const std::vector<std::string>& names) const;
    void FocusAll(QLineEdit* edit);

    CPrinterAddressBook m_book;
    bool m_pending = false;
    std::string m_pendingName;
    bool m_modified = false;
    int m_refilling = 0;
    // The row whose values the two fields hold; -1 while they are empty.
    int m_editRow = -1;

    CTwoColumnList* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_address = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
