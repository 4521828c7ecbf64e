#pragma once

#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

#include "config/AppSettings.h"
#include "config/PrinterAddressBook.h"
#include "ui/controls/ControlAnchor.h"
#include "ui/dialogs/InitOnceDialog.h"

class CFtpSession;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The connect dialog, in two stages: first a printer of the address book,
// then one of its boxes and the box's password. Entering the box stage
// lists the printer's boxes through the box-listing login; OK in the box
// stage logs in to the chosen box through the session. The box stage can
// be made taller; its size is handed back to the caller.
class CConnectDlg : public CInitOnceDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 102;
    static constexpr unsigned kPrinterList = 1020;
    static constexpr unsigned kBoxList = 1022;
    static constexpr unsigned kPasswordEdit = 1021;
    static constexpr unsigned kAddressText = 1023;
    static constexpr unsigned kPasswordLabel = 1024;
    static constexpr unsigned kStageEnd = 1025;
    static constexpr uint32_t kPrinterStageTitle = 5180;
    static constexpr uint32_t kBoxStageTitle = 5181;
    static constexpr uint32_t kIconId = 128;
    static constexpr int kMaxPasswordTyped = 1024;
    // A typed password of 128 characters or more is cut to this many.
    static constexpr int kPasswordCut = 127;
    static constexpr const char* kPublicBox = "PUBLIC";
    static constexpr const char* kBoxListUser = "BOXLIST";
    static constexpr int kPrinterStage = 1;
    static constexpr int kBoxStage = 2;

    explicit CConnectDlg(QWidget* owner = nullptr);
    ~CConnectDlg() override;

    // Inputs, set before the dialog runs.
    void SetAddressBook(const CPrinterAddressBook& book);
    void SetSession(CFtpSession* session) { m_session = session; }
    // The remembered box-stage size; 0 or less means the designed size.
    void SetBoxStageSize(long width, long height);
    // The two fixed passwords of the printer (box listing, public box).
    void SetFixedPasswords(const std::string& boxList, const std::string& publicBox);

    // Results after OK.
    const ConnectionRecord& Connection() const { return m_connection; }
    int ChosenIndex() const { return m_chosenIndex; }
    const std::vector<std::string>& BoxNames() const { return m_boxNames; }
    void GetBoxStageSize(long& width, long& height) const;

    // Lists the boxes of printer row and enters the box stage; false with
    // the pending message set when that failed.
    [[nodiscard]] bool GoToBoxStage(int row);
    // OK: the box stage in the printer stage, the login in the box stage.
    void accept() override;
    void done(int result) override;

    int Stage() const { return m_stage; }
    QSize DesignedSize() const { return m_designed; }
    int PrinterStageHeight() const { return m_printerStageHeight; }
    QSize BoxStageSize() const { return m_boxStageSize; }
    QComboBox* PrinterList() const { return m_printers; }
    QListWidget* BoxList() const { return m_boxes; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLabel* AddressText() const { return m_address; }
    QPushButton* OkButton() const { return m_ok; }

protected:
    // Enter on the printer list is OK's, whatever the style's combo box
    // would do with it (some open their list on it).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Opens the printer stage; with one printer in the book goes on to the
    // box stage at once.
    void OnInitDialog() override;

private:
    void LayOut();
    void EnterStage(int stage);
    void UpdateControls();
    [[nodiscard]] bool FillBoxList(const std::vector<std::string>& names);
    void LogInToBox();
    void FocusPassword();

    CPrinterAddressBook m_book;
    CFtpSession* m_session = nullptr;
    std::string m_boxListPassword;
    std::string m_publicPassword;
    long m_rememberedWidth = -1;
    long m_rememberedHeight = -1;

    int m_stage = 0;
    int m_chosenIndex = -1;
    PrinterEntry m_chosen{};
    std::vector<std::string> m_boxNames;
    ConnectionRecord m_connection{};
    QSize m_designed;
    int m_printerStageHeight = 0;
    QSize m_boxStageSize;
    CControlAnchor m_listAnchor;
    CControlAnchor m_passwordAnchor;
    CControlAnchor m_labelAnchor;

    QComboBox* m_printers = nullptr;
    QLabel* m_printerLabel = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLabel* m_address = nullptr;
    QFrame* m_stageEnd = nullptr;
    QLabel* m_boxLabel = nullptr;
    QListWidget* m_boxes = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_password = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
