#include "ui/printer/PrinterSetupDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <QValidator>

#include <cstdio>
#include <string>
#include <strings.h>

#include "config/PrinterEntry.h"
#include "ui/controls/TwoColumnList.h"
#include "ui/resource/DialogResource.h"
#include "ui/resource/ResourceQt.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"
#include "util/Names.h"

namespace {

constexpr unsigned kNameLabel = 1501;
constexpr unsigned kAddressLabel = 1502;
constexpr unsigned kListLabel = 1503;
constexpr uint32_t kNameRulesText = 2112;
constexpr unsigned kOkButton = 1;
constexpr unsigned kCancelButton = 2;

constexpr uint32_t kNameTakenCode = 251;
constexpr uint32_t kNameTakenMessage = 2102;
constexpr uint32_t kBookFullCode = 252;
constexpr uint32_t kBookFullMessage = 2110;
constexpr uint32_t kDeleteOneQuestion = 2108;
constexpr uint32_t kDeleteManyQuestion = 2109;
constexpr uint32_t kDiscardQuestion = 2111;
constexpr const char* kNewNamePrefix = "MFP";

std::string TrimmedText(const QLineEdit* edit) {
    return TrimWhiteSpace(edit->text().toStdString());
}

// Tells CheckEdits which field to focus: these codes lead to the address, all others to the name.
bool IsAddressCode(int code) {
    return code == kEntryAddressEmpty || code == kEntryAddressTooLong ||
           code == kEntryAddressBadChar;
}

// The question of text 2108 about one printer: its placeholder %1 takes
// the name; nothing else in the text is interpreted.
std::string DeleteOneText(const std::string& name) {
    std::string text = LoadText(kDeleteOneQuestion);
    const auto placeholder = text.find("%1");
    // Only the first %1 is replaced, so a printer name that itself contains %1 is shown as it is.
    // A text without the placeholder is returned unchanged.
    if (placeholder != std::string::npos)
        text.replace(placeholder, 2, name);
    return text;
}

// Runs the nested refill only once.
class CRefillGuard {
public:
    // The count stays raised for the guard's lifetime and drops on every way out of the scope.
    explicit CRefillGuard(int& counter) : m_counter(counter) { ++m_counter; }
    ~CRefillGuard() { --m_counter; }
    CRefillGuard(const CRefillGuard&) = delete;
    CRefillGuard& operator=(const CRefillGuard&) = delete;

private:
    int& m_counter;
};

// Refuses, as they are typed or pasted, the characters a printer name may
// not hold; the length is the field's own limit.
class CPrinterNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override {
        (void)position;
        for (const QChar c : input) {
            const char16_t code = c.unicode();
            if (code < 0x21 || code > 0x7E ||
                FindForbiddenChar(std::string(1, static_cast<char>(code)), false) >= 0)
                return Invalid;
        }
        return Acceptable;
    }
};

} // namespace

CPrinterSetupDlg::CPrinterSetupDlg(QWidget* owner) : CInitOnceDialog(owner) {
    CDialogResource texts;
    texts.Load(kTemplateId);
    setWindowTitle(CResourceQt::FromUtf8(texts.Caption()));

    m_list = new CTwoColumnList(this);
    m_list->setMinimumSize(360, 180);
    m_name = new QLineEdit(this);
    m_address = new QLineEdit(this);
    m_new = new QPushButton(this);
    m_delete = new QPushButton(this);
    m_up = new QPushButton(this);
    m_down = new QPushButton(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    auto* nameLabel = new QLabel(this);
    auto* addressLabel = new QLabel(this);
    m_name->setMaxLength(static_cast<int>(kMaxPrinterName));
    m_name->setValidator(new CPrinterNameValidator(m_name));
    auto* nameRules = new QLabel(this);
    nameRules->setObjectName(QStringLiteral("NameRules"));
    nameRules->setTextFormat(Qt::PlainText);
    nameRules->setWordWrap(true);
    nameRules->setText(
        CResourceQt::FromUtf8(FormatText(kNameRulesText, static_cast<int>(kMaxPrinterName))));
    m_name->setAccessibleDescription(nameRules->text());
    auto* listLabel = new QLabel(this);
    listLabel->setBuddy(m_list);
    nameLabel->setBuddy(m_name);
    addressLabel->setBuddy(m_address);

    CResourceQt::Attach(m_list, kList, texts);
    CResourceQt::Attach(m_name, kNameEdit, texts);
    CResourceQt::Attach(m_address, kAddressEdit, texts);
    CResourceQt::Attach(m_new, kNewButton, texts);
    CResourceQt::Attach(m_delete, kDeleteButton, texts);
    CResourceQt::Attach(m_up, kUpButton, texts);
    CResourceQt::Attach(m_down, kDownButton, texts);
    CResourceQt::Attach(m_ok, kOkButton, texts);
    CResourceQt::Attach(m_cancel, kCancelButton, texts);
    CResourceQt::Attach(nameLabel, kNameLabel, texts);
    CResourceQt::Attach(addressLabel, kAddressLabel, texts);
    CResourceQt::Attach(listLabel, kListLabel, texts);
    CResourceQt::NameByLabel(m_list, listLabel);
    // Enter presses the button that has the focus; elsewhere it is OK's,
    // except in the two fields, whose Enter applies them.
    for (QPushButton* button : {m_new, m_delete, m_up, m_down, m_ok, m_cancel})
        button->setAutoDefault(true);
    m_ok->setDefault(true);

    auto* side = new QVBoxLayout;
    for (QPushButton* button : {m_new, m_delete, m_up, m_down})
        side->addWidget(button);
    side->addStretch(1);
    auto* grid = new QGridLayout(this);
    grid->addWidget(listLabel, 0, 0, 1, 2);
    grid->addWidget(m_list, 1, 0, 1, 2);
    grid->addLayout(side, 1, 2);
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(m_name, 2, 1);
    grid->addWidget(nameRules, 3, 1);
    grid->addWidget(addressLabel, 4, 0);
    grid->addWidget(m_address, 4, 1);
    grid->addWidget(buttons, 5, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    m_name->installEventFilter(this);
    // The list shows what is typed as it is typed.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (QTreeWidgetItem* item = m_list->topLevelItem(m_editRow))
            item->setText(0, text);
    });
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (QTreeWidgetItem* item = m_list->topLevelItem(m_editRow))
            item->setText(1, text);
    });
    m_address->installEventFilter(this);
    connect(m_new, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_up, &QPushButton::clicked, this, [this] { OnUp(); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnDown(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CPrinterSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPrinterSetupDlg::reject);
    m_list->SetSelectionQuery(
        [this](int target, int selected) { return AllowSelectionMove(target, selected); });
    m_list->SetDeleteKeyHandler([this] { OnDelete(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CPrinterSetupDlg::OnSelectionChanged);
}

CPrinterSetupDlg::~CPrinterSetupDlg() = default;

void CPrinterSetupDlg::SetAddressBook(const CPrinterAddressBook& book) {
    m_book.CopyFrom(book);
    m_pending = false;
    m_pendingName.clear();
    m_modified = false;
    // Before initialisation there is nothing to refresh; OnInitDialog fills the list later.
    // Afterwards no name is asked for, and Refill falls back to the first row.
    if (IsInitialised())
        Refill(std::string());
}

void CPrinterSetupDlg::OnInitDialog() {
    m_list->Init();
    PrinterEntry selected;
    // When the book has no valid selection GetAt fails, and Refill chooses the first row.
    const bool any = m_book.GetAt(m_book.GetSelected(), selected);
    Refill(any ? std::string(selected.name) : std::string());
    m_list->setFocus();
}

QPushButton* CPrinterSetupDlg::Button(unsigned controlId) const {
    switch (controlId) {
    case kNewButton:
        return m_new;
    case kDeleteButton:
        return m_delete;
    case kUpButton:
        return m_up;
    case kDownButton:
        return m_down;
    case kOkButton:
        return m_ok;
    case kCancelButton:
        return m_cancel;
    default:
        return nullptr;
    }
}

int CPrinterSetupDlg::RowCount() const {
    return m_book.GetCount() + (m_pending ? 1 : 0);
}

// The pending row comes right after the stored ones: with 3 printers in the book they are rows 0
// to 2 and the pending one is row 3.
bool CPrinterSetupDlg::IsPendingRow(int row) const {
    return m_pending && row == m_book.GetCount();
}

std::string CPrinterSetupDlg::RowName(int row) const {
    if (IsPendingRow(row))
        return m_pendingName;
    PrinterEntry entry;
    return m_book.GetAt(row, entry) ? std::string(entry.name) : std::string();
}

// Rebuilds the list from the book and the pending row, then selects the first row with exactly
// this name, or row 0 if there is none. Typed text that was not applied is lost, because ShowRow
// reloads the fields. Callers therefore apply or drop the edits first.
void CPrinterSetupDlg::Refill(const std::string& name) {
    if (m_refilling > 0)
        return;
    // Removing and selecting rows raises selection signals; unguarded, OnSelectionChanged would
    // act on a list that is only half built.
    CRefillGuard guard(m_refilling);
    m_list->RemoveAllRows();
    int chosen = -1;
    for (int row = 0; row < RowCount(); ++row) {
        const std::string rowName = RowName(row);
        // Zeroed, so that the pending row, which has no stored entry, shows an empty address.
        PrinterEntry entry{};
        if (!IsPendingRow(row))
            m_book.GetAt(row, entry);
        m_list->AddRow(CResourceQt::FromUtf8(rowName), CResourceQt::FromUtf8(entry.address));
        if (chosen < 0 && rowName == name)
            chosen = row;
    }
    if (chosen < 0 && RowCount() > 0)
        chosen = 0;
    if (chosen >= 0)
        m_list->SelectRow(chosen);
    // The selection handler is muted here, so the fields and buttons have to be brought up to date
    // by hand.
    ShowRow(chosen);
    UpdateButtons();
}

// Loads the fields from the stored values and makes this the edited row; a negative row empties
// them and leaves no row being edited.
void CPrinterSetupDlg::ShowRow(int row) {
    m_editRow = row;
    if (row < 0) {
        m_name->clear();
        m_address->clear();
        return;
    }
    PrinterEntry entry{};
    if (!IsPendingRow(row))
        m_book.GetAt(row, entry);
    m_name->setText(CResourceQt::FromUtf8(RowName(row)));
    m_address->setText(CResourceQt::FromUtf8(entry.address));
}

void CPrinterSetupDlg::UpdateButtons() {
    const std::vector<int> rows = m_list->SelectedRows();
    const bool single = rows.size() == 1;
    const int row = single ? rows.front() : -1;
    const int count = m_book.GetCount();
    m_new->setEnabled(rows.size() <= 1);
    m_delete->setEnabled(!rows.empty());
    // Only stored rows can be swapped, so both buttons are off while a pending row exists. With 3
    // printers, Up works on rows 1 and 2 and Down on rows 0 and 1.
    m_up->setEnabled(single && !m_pending && row >= 1 && row <= count - 1);
    m_down->setEnabled(single && !m_pending && row >= 0 && row <= count - 2);
    m_name->setEnabled(single);
    m_address->setEnabled(single);
    // With none or several rows selected the fields belong to no row; m_editRow at -1 makes the
    // checks pass and ApplyEdits do nothing.
    if (!single) {
        m_editRow = -1;
        m_name->clear();
        m_address->clear();
    }
}

bool CPrinterSetupDlg::IsNameTaken(const std::string& name) const {
    const int found = m_book.FindByName(name.c_str());
    // Finding the edited row itself is no clash, so a row can keep its name. A pending row isn't
    // in the book yet, so for it any hit is a clash.
    if (found >= 0 && (IsPendingRow(m_editRow) || found != m_editRow))
        return true;
    // Nor may a stored row take the pending row's name: adding that would fail.
    return m_pending && !IsPendingRow(m_editRow) && !name.empty() &&
           strcasecmp(name.c_str(), m_pendingName.c_str()) == 0;
}

// Checks the fields and reports the first problem in a message, with the focus put on the field at
// fault. The trimmed texts are written back, so the user sees what will be stored. True also when
// no row is being edited.
bool CPrinterSetupDlg::CheckEdits() {
    if (m_editRow < 0)
        return true;
    const std::string name = TrimmedText(m_name);
    const std::string address = TrimmedText(m_address);
    m_name->setText(CResourceQt::FromUtf8(name));
    m_address->setText(CResourceQt::FromUtf8(address));
    if (IsNameTaken(name)) {
        ReportMessageId(kNameTakenCode, kNameTakenMessage, kStyleInformation);
        // Only the name goes back to the row's current one; the typed address stays.
        m_name->setText(CResourceQt::FromUtf8(RowName(m_editRow)));
        FocusAll(m_name);
        return false;
    }
    int code = 0;
    std::string text;
    if (!ValidateEntry(name.c_str(), address.c_str(), &code, &text)) {
        ReportMessage(static_cast<uint32_t>(code), text.c_str(), kStyleInformation);
        FocusAll(IsAddressCode(code) ? m_address : m_name);
        return false;
    }
    return true;
}

// The same tests as CheckEdits, but without messages or changes to the fields. OnSelectionChanged
// needs this, because the edited row must be selected again before a message appears.
bool CPrinterSetupDlg::EditsAreValid() const {
    if (m_editRow < 0)
        return true;
    const std::string name = TrimmedText(m_name);
    return !IsNameTaken(name) &&
           ValidateEntry(name.c_str(), TrimmedText(m_address).c_str(), nullptr, nullptr);
}

// Writes the fields into the book, but not into the list: callers follow with Refill or RefreshRow
// where the row must show the new values. It doesn't look for duplicate names itself, so
// CheckEdits or EditsAreValid has to come first.
bool CPrinterSetupDlg::ApplyEdits() {
    if (m_editRow < 0)
        return true;
    PrinterEntry edited;
    if (!MakeEntry(edited, TrimmedText(m_name).c_str(), TrimmedText(m_address).c_str()))
        return false;
    // The first apply turns the pending row into a stored one. If Add fails, the row stays pending
    // and nothing is lost.
    if (IsPendingRow(m_editRow)) {
        if (!m_book.Add(edited))
            return false;
        m_pending = false;
        m_pendingName.clear();
        m_modified = true;
        return true;
    }
    PrinterEntry stored;
    if (!m_book.GetAt(m_editRow, stored))
        return false;
    // Unchanged values don't count as a modification, so merely visiting a row doesn't make Cancel
    // ask.
    if (EntriesEqual(&stored, &edited))
        return true;
    if (!m_book.SetAt(m_editRow, edited))
        return false;
    m_modified = true;
    return true;
}

int CPrinterSetupDlg::AllowSelectionMove(int targetRow, int selectedRow) {
    (void)targetRow;
    (void)selectedRow;
    // With several rows selected the fields are empty and disabled, so there is nothing to check.
    if (m_list->SelectedCount() >= 2)
        return 1;
    return CheckEdits() ? 1 : 0;
}

void CPrinterSetupDlg::ReturnToEditRow() {
    // The typed texts stay in the fields; the check says what is wrong.
    const int row = m_editRow;
    {
        CRefillGuard guard(m_refilling);
        m_list->SelectRow(row);
    }
    UpdateButtons();
    m_editRow = row;
    // An invalid field shows its code and keeps the focus.
    (void)CheckEdits();
}

// Updates the texts of one row in place. A Refill would also reset the selection the user has just
// made.
void CPrinterSetupDlg::RefreshRow(int row) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (item == nullptr)
        return;
    PrinterEntry entry{};
    if (!IsPendingRow(row))
        m_book.GetAt(row, entry);
    item->setText(0, CResourceQt::FromUtf8(RowName(row)));
    item->setText(1, CResourceQt::FromUtf8(entry.address));
}

void CPrinterSetupDlg::OnSelectionChanged(const QItemSelection& selected,
                                          const QItemSelection& deselected) {
    (void)selected;
    (void)deselected;
    if (m_refilling > 0)
        return;
    const std::vector<int> rows = m_list->SelectedRows();
    const bool stillOnEditRow = rows.size() == 1 && rows.front() == m_editRow;
    if (m_editRow >= 0 && !stillOnEditRow) {
        // Leaving a row keeps what was typed into it.
        if (!EditsAreValid()) {
            ReturnToEditRow();
            return;
        }
        const int left = m_editRow;
        // Checked above.
        (void)ApplyEdits();
        RefreshRow(left);
        if (rows.empty()) {
            // One row always stays selected.
            Refill(RowName(left));
            return;
        }
    }
    const int focused = m_list->FocusedRow();
    if (rows.empty()) {
        Refill(RowName(focused >= 0 ? focused : 0));
        return;
    }
    if (rows.size() >= 2) {
        const Qt::KeyboardModifiers keys = m_list->LastInputModifiers();
        if (keys & (Qt::ControlModifier | Qt::ShiftModifier))
            UpdateButtons();
        else
            Refill(RowName(focused >= 0 ? focused : rows.front()));
        return;
    }
    if (!stillOnEditRow)
        Refill(RowName(rows.front()));
}

void CPrinterSetupDlg::FocusAll(QLineEdit* edit) {
    edit->setFocus();
    edit->selectAll();
}

void CPrinterSetupDlg::OnEnter(QLineEdit* edit) {
    if (m_editRow < 0 || !CheckEdits())
        return;
    const std::string name = TrimmedText(m_name);
    // Checked above.
    (void)ApplyEdits();
    Refill(name);
    FocusAll(edit);
}

void CPrinterSetupDlg::OnNew() {
    if (!CheckEdits())
        return;
    // Checked above.
    (void)ApplyEdits();
    if (m_pending) {
        // The new row is still unfinished: go back to it and say what it
        // lacks.
        const int pendingRow = m_book.GetCount();
        {
            CRefillGuard guard(m_refilling);
            m_list->SelectRow(pendingRow);
        }
        UpdateButtons();
        ShowRow(pendingRow);
        (void)CheckEdits(); // it shows what is wrong
        return;
    }
    if (m_book.GetCount() >= kMaxPrinters) {
        ReportMessageId(kBookFullCode, kBookFullMessage, kStyleInformation);
        return;
    }
    std::string name;
    for (int counter = 1; name.empty(); ++counter) {
        char candidate[32];
        std::snprintf(candidate, sizeof candidate, "%s%02d", kNewNamePrefix, counter);
        if (m_book.FindByName(candidate) < 0)
            name = candidate;
    }
    m_pending = true;
    m_pendingName = name;
    Refill(name);
    FocusAll(m_name);
}

int CPrinterSetupDlg::AskDelete(const std::vector<std::string>& names) const {
    // One printer is named in the question; for several a general text is used.
    if (names.size() == 1) {
        return GetMessagePresenter().Present(LoadText(kCaptionStringId),
                                             DeleteOneText(names.front()), kStyleOkCancel);
    }
    return AskText(kDeleteManyQuestion, kStyleOkCancel);
}

void CPrinterSetupDlg::OnDelete() {
    // No check first: the row whose fields it would check is deleted.
    const std::vector<int> rows = m_list->SelectedRows();
    if (rows.empty())
        return;
    std::vector<int> stored;
    std::vector<std::string> names;
    bool pendingSelected = false;
    for (int row : rows) {
        if (IsPendingRow(row)) {
            pendingSelected = true;
        } else if (row < m_book.GetCount()) {
            stored.push_back(row);
            names.push_back(RowName(row));
        }
    }
    // A pending row alone is dropped without a question, as nothing stored is lost.
    if (!names.empty() && AskDelete(names) != kButtonOk)
        return;
    // By position, from the back: names may differ only in letter case.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
        // Removing a row moves the later ones down: if row 1 went first, row 3 would have become
        // row 2. This relies on SelectedRows giving the rows in ascending order.
        m_book.RemoveAt(*it);
        m_modified = true;
    }
    if (pendingSelected) {
        m_pending = false;
        m_pendingName.clear();
    }
    m_editRow = -1;
    if (RowCount() > 0) {
        // Selects what moved into the place of the first deleted row, or else the last row. If
        // rows 2 and 3 of 4 are deleted, row 2 no longer exists and row 1 is chosen.
        const int first = rows.front();
        Refill(RowName(first < RowCount() ? first : RowCount() - 1));
        return;
    }
    Refill(std::string());
    m_ok->setFocus();
}

void CPrinterSetupDlg::OnUp() {
    if (!CheckEdits())
        return;
    // Checked above.
    (void)ApplyEdits();
    const std::vector<int> rows = m_list->SelectedRows();
    if (rows.size() != 1 || m_pending || rows.front() < 1 || rows.front() >= m_book.GetCount())
        return;
    const std::string moved = RowName(rows.front());
    // Both rows exist.
    (void)m_book.Swap(rows.front(), rows.front() - 1);
    m_modified = true;
    Refill(moved);
}

void CPrinterSetupDlg::OnDown() {
    if (!CheckEdits())
        return;
    // Checked above.
    (void)ApplyEdits();
    const std::vector<int> rows = m_list->SelectedRows();
    if (rows.size() != 1 || m_pending || rows.front() < 0 || rows.front() > m_book.GetCount() - 2)
        return;
    const std::string moved = RowName(rows.front());
    // Both rows exist.
    (void)m_book.Swap(rows.front(), rows.front() + 1);
    m_modified = true;
    Refill(moved);
}

void CPrinterSetupDlg::accept() {
    if (m_list->SelectedCount() == 1) {
        if (!CheckEdits())
            return;
        // Checked above.
        (void)ApplyEdits();
    }
    QDialog::accept();
}

void CPrinterSetupDlg::reject() {
    // m_modified covers changes already made to the book copy; text still only in the fields
    // doesn't bring up the question.
    if (m_modified && AskText(kDiscardQuestion, kStyleOkCancel) != kButtonOk)
        return;
    QDialog::reject();
}

bool CPrinterSetupDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == m_name || watched == m_address)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OnEnter(static_cast<QLineEdit*>(watched));
            // Consumes the key, so that Enter applies the field without also pressing OK and
            // closing the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
