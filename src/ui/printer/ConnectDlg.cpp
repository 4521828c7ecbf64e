/*
 * Lets the user choose a printer and then a box on it, as two stages of one dialog. OnInitDialog
 * starts the printer stage from the address book; OK leads through accept to GoToBoxStage, which
 * logs in under a fixed account, fetches the box list and logs out again. In the box stage OK
 * leads to LogInToBox, which on success leaves the session logged in and m_connection filled.
 * m_stage steers the sizing, the enabling and the meaning of OK, and UpdateControls brings the
 * controls into line after a change.
 */
#include "ui/printer/ConnectDlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <cstring>

#include "session/FtpSession.h"
#include "ui/frame/WaitCursor.h"
#include "ui/resource/DialogResource.h"
#include "ui/resource/ResourceQt.h"
#include "util/BoxLogin.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/WipedLogin.h"

namespace {

constexpr unsigned kPrinterLabel = 1501;
constexpr unsigned kAddressLabel = 1502;
constexpr unsigned kBoxLabel = 1503;
constexpr unsigned kOkButton = 1;
constexpr unsigned kCancelButton = 2;

constexpr uint32_t kEmptyPasswordCode = 271;
constexpr uint32_t kEmptyPasswordMessage = 2080;
constexpr uint32_t kNoPrinterCode = 274;
constexpr uint32_t kNoBoxListCode = 275;
constexpr uint32_t kPrinterMessage = 2005;

// Layout of the designed window, in pixels.
constexpr int kDesignedWidth = 400;
constexpr int kMargin = 11;
constexpr int kButtonWidth = 96;
constexpr int kGap = 6;
constexpr int kBoxListHeight = 150;
constexpr int kDesktopShare = 80;

int DesktopHeight(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().height() : 0;
}

} // namespace

CConnectDlg::CConnectDlg(QWidget* owner) : CInitOnceDialog(owner) {
    CDialogResource texts;
    texts.Load(kTemplateId);
    m_printerLabel = new QLabel(this);
    m_printers = new QComboBox(this);
    m_addressLabel = new QLabel(this);
    m_address = new QLabel(this);
    m_address->setTextFormat(Qt::PlainText);
    m_stageEnd = new QFrame(this);
    m_stageEnd->setFrameShape(QFrame::HLine);
    m_stageEnd->setFrameShadow(QFrame::Sunken);
    m_boxLabel = new QLabel(this);
    m_boxes = new QListWidget(this);
    m_passwordLabel = new QLabel(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    m_ok = m_buttons->button(QDialogButtonBox::Ok);
    m_cancel = m_buttons->button(QDialogButtonBox::Cancel);
    m_printerLabel->setBuddy(m_printers);
    m_boxLabel->setBuddy(m_boxes);
    m_passwordLabel->setBuddy(m_password);

    CResourceQt::Attach(m_printerLabel, kPrinterLabel, texts);
    CResourceQt::Attach(m_printers, kPrinterList, texts);
    CResourceQt::Attach(m_addressLabel, kAddressLabel, texts);
    CResourceQt::Attach(m_boxLabel, kBoxLabel, texts);
    CResourceQt::Attach(m_boxes, kBoxList, texts);
    CResourceQt::NameByLabel(m_boxes, m_boxLabel);
    CResourceQt::Attach(m_passwordLabel, kPasswordLabel, texts);
    CResourceQt::Attach(m_password, kPasswordEdit, texts);
    CResourceQt::Attach(m_stageEnd, kStageEnd, texts);
    CResourceQt::Attach(m_ok, kOkButton, texts);
    CResourceQt::Attach(m_cancel, kCancelButton, texts);
    m_address->setObjectName(CResourceQt::ControlName(kAddressText));
    // A focused Cancel takes Enter itself; elsewhere Enter is OK's.
    m_ok->setDefault(true);

    // Comes after the texts are attached, because LayOut measures the address label and the
    // buttons with them.
    LayOut();
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CConnectDlg::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CConnectDlg::reject);
    connect(m_printers, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    m_printers->installEventFilter(this);
    connect(m_boxes, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
}

CConnectDlg::~CConnectDlg() = default;

// Places the controls from top to bottom at the designed size, with y as the running top edge. The
// buttons form a column at the right: the fields are 400 - 3 * 11 - 96 = 271 wide and end at 282,
// the buttons start at 293.
void CConnectDlg::LayOut() {
    const int labelHeight = fontMetrics().height() + 2;
    const int comboHeight = m_printers->sizeHint().height();
    const int editHeight = m_password->sizeHint().height();
    const int buttonHeight = std::max(m_ok->sizeHint().height(), 26);
    const int fieldWidth = kDesignedWidth - 3 * kMargin - kButtonWidth;
    const int fullWidth = kDesignedWidth - 2 * kMargin;

    const int buttonsHeight = std::max(m_buttons->sizeHint().height(), 2 * buttonHeight + kGap);
    m_buttons->setGeometry(kDesignedWidth - kMargin - kButtonWidth, kMargin, kButtonWidth,
                           buttonsHeight);
    int y = kMargin;
    m_printerLabel->setGeometry(kMargin, y, fieldWidth, labelHeight);
    y += labelHeight + 2;
    m_printers->setGeometry(kMargin, y, fieldWidth, comboHeight);
    y += comboHeight + kGap;
    const int addressLabelWidth = std::max(70, m_addressLabel->sizeHint().width());
    m_addressLabel->setGeometry(kMargin, y, addressLabelWidth, labelHeight);
    m_address->setGeometry(kMargin + addressLabelWidth + kGap, y,
                           fieldWidth - addressLabelWidth - kGap, labelHeight);
    y += labelHeight + 2 * kGap;
    y = std::max(y, m_buttons->geometry().bottom() + 2 * kGap);
    m_stageEnd->setGeometry(kMargin, y, fullWidth, 2);
    // The printer stage is cut off just above the separator, which therefore shows only in the box
    // stage.
    m_printerStageHeight = y;
    y += 2 + 2 * kGap;
    m_boxLabel->setGeometry(kMargin, y, fullWidth, labelHeight);
    y += labelHeight + 2;
    m_boxes->setGeometry(kMargin, y, fullWidth, kBoxListHeight);
    y += kBoxListHeight + kGap;
    m_passwordLabel->setGeometry(kMargin, y, fullWidth, labelHeight);
    y += labelHeight + 2;
    m_password->setGeometry(kMargin, y, fullWidth, editHeight);
    y += editHeight + kMargin;
    m_designed = QSize(kDesignedWidth, y);
    m_boxStageSize = m_designed;
    resize(m_designed);
}

void CConnectDlg::SetAddressBook(const CPrinterAddressBook& book) {
    m_book.CopyFrom(book);
}

// Takes effect only if called before OnInitDialog, which derives the stage size from it; a height
// of 0 or less stands for the designed height.
void CConnectDlg::SetBoxStageSize(long width, long height) {
    m_rememberedWidth = width;
    m_rememberedHeight = height;
}

// The first password belongs to the kBoxListUser login in GoToBoxStage, the second to the
// kPublicBox login in LogInToBox.
void CConnectDlg::SetFixedPasswords(const std::string& boxList, const std::string& publicBox) {
    m_boxListPassword = boxList;
    m_publicPassword = publicBox;
}

void CConnectDlg::GetBoxStageSize(long& width, long& height) const {
    width = m_boxStageSize.width();
    height = m_boxStageSize.height();
}

void CConnectDlg::OnInitDialog() {
    setWindowIcon(CResourceQt::Icon(kIconId));
    // The anchors have to be captured while the controls are in their designed places, before a
    // box stage resize moves them.
    m_listAnchor.Capture(m_boxes);
    m_passwordAnchor.Capture(m_password);
    m_labelAnchor.Capture(m_passwordLabel);
    // The box stage keeps the designed width; its height is the remembered
    // one within 80 % of the desktop, never below the designed height.
    long height = m_rememberedHeight > 0 ? m_rememberedHeight : m_designed.height();
    height = std::min<long>(height, static_cast<long>(DesktopHeight(this)) * kDesktopShare / 100);
    // Applied last, so the designed height wins over the desktop limit. With a desktop 1000 high,
    // a remembered 900 is first cut to 800 and stays there unless the design needs more.
    height = std::max<long>(height, m_designed.height());
    m_boxStageSize = QSize(m_designed.width(), static_cast<int>(height));

    m_password->setMaxLength(kMaxPasswordTyped);
    EnterStage(kPrinterStage);
    m_printers->clear();
    for (const PrinterEntry& entry : m_book.Entries())
        m_printers->addItem(CResourceQt::FromUtf8(entry.name));
    const int selected = m_book.GetSelected();
    m_printers->setCurrentIndex(selected >= 0 && selected < m_printers->count()
                                    ? selected
                                    : (m_printers->count() > 0 ? 0 : -1));
    // An empty address book signals no index change, so without this call OK would stay enabled
    // with nothing to choose.
    UpdateControls();
    // A single printer leaves nothing to choose, so its box stage is tried at once. On failure the
    // printer stage stays, with a message unless the user cancelled.
    if (m_book.GetCount() == 1 && !GoToBoxStage(0) &&
        (m_session == nullptr || !m_session->LastCancelled()))
        ShowMessage();
}

void CConnectDlg::EnterStage(int stage) {
    // Set before the resizing below, because resizeEvent reads it to decide whether the anchors
    // move.
    m_stage = stage;
    const bool boxStage = stage == kBoxStage;
    for (QWidget* widget :
         {static_cast<QWidget*>(m_boxLabel), static_cast<QWidget*>(m_boxes),
          static_cast<QWidget*>(m_passwordLabel), static_cast<QWidget*>(m_password)})
        widget->setVisible(boxStage);
    setWindowTitle(CResourceQt::Text(boxStage ? kBoxStageTitle : kPrinterStageTitle));
    if (boxStage) {
        // The limits go first: the fixed size of the printer stage would otherwise clamp the
        // resize that follows.
        setMinimumSize(m_designed.width(), m_designed.height());
        setMaximumSize(m_designed.width(), QWIDGETSIZE_MAX);
        resize(m_boxStageSize);
    } else {
        setFixedSize(m_designed.width(), m_printerStageHeight);
    }
}

void CConnectDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_stage != kBoxStage)
        return;
    // Growth is measured from the designed size, at which the anchors were captured, not from the
    // previous size. The width is fixed in this stage, so a window 50 taller than designed gives
    // dw 0 and dh 50.
    const int dw = width() - m_designed.width();
    const int dh = height() - m_designed.height();
    m_listAnchor.GrowBy(dw, dh);
    m_passwordAnchor.MoveBy(dw, dh);
    m_labelAnchor.MoveBy(dw, dh);
    m_passwordLabel->repaint();
}

void CConnectDlg::UpdateControls() {
    const int printer = m_printers->currentIndex();
    PrinterEntry entry{};
    const bool printerChosen = printer >= 0 && m_book.GetAt(printer, entry);
    m_address->setText(printerChosen ? CResourceQt::FromUtf8(entry.address) : QString());
    m_ok->setEnabled(printerChosen);
    // Locked in the box stage, since the listed boxes belong to the printer stored in m_chosen.
    m_printers->setEnabled(m_stage != kBoxStage);
    if (m_stage != kBoxStage)
        return;
    const QListWidgetItem* box = m_boxes->currentItem();
    if (box == nullptr) {
        m_ok->setEnabled(false);
        m_password->setEnabled(true);
        return;
    }
    m_ok->setEnabled(true);
    m_password->setEnabled(box->text() != QLatin1String(kPublicBox));
}

// Puts kPublicBox first, once, and keeps the order of the others. The result compares rows with
// names, so a list naming the public box twice gives false: three names, two rows. An empty list
// gives true and no current row.
bool CConnectDlg::FillBoxList(const std::vector<std::string>& names) {
    m_boxes->clear();
    const auto isPublic = [](const std::string& name) { return name == kPublicBox; };
    if (std::any_of(names.begin(), names.end(), isPublic))
        m_boxes->addItem(QLatin1String(kPublicBox));
    for (const std::string& name : names) {
        if (!isPublic(name))
            m_boxes->addItem(CResourceQt::FromUtf8(name));
    }
    if (m_boxes->count() > 0)
        m_boxes->setCurrentRow(0);
    return m_boxes->count() == static_cast<int>(names.size());
}

// Enters the box stage only after login, listing and logout have all succeeded. The early returns
// come before any dialog state changes, so a failure leaves the printer stage as it was. The wait
// cursor ends with this function, before the caller shows a message.
bool CConnectDlg::GoToBoxStage(int row) {
    PrinterEntry entry;
    if (!m_book.GetAt(row, entry)) {
        SetMessageId(kNoPrinterCode, kPrinterMessage, kStyleInformation);
        return false;
    }
    if (m_session == nullptr) {
        SetMessageId(kNoPrinterCode, kPrinterMessage, kStyleInformation);
        return false;
    }
    CWaitCursor wait;
    CWipedLogin login;
    if (!MakeBoxLogin(login.Get(), kBoxListUser, m_boxListPassword.c_str()))
        return false;
    if (m_session->Login(entry, login.Get()) != 1)
        return false;
    int count = 0;
    std::vector<std::string> listed;
    if (m_session->GetBoxList(count, listed) != 1) {
        // The reason for the failed listing is put aside, so that a message set during Logout
        // cannot take its place.
        CErrorInfo failure = PendingMessage();
        m_session->Logout();
        CopyMessage(failure);
        return false;
    }
    if (m_session->Logout() != 1)
        return false;
    std::vector<std::string> names;
    for (const std::string& name : listed) {
        int code = 0;
        if (CheckBoxName(name.c_str(), code))
            names.push_back(name);
    }
    if (!FillBoxList(names))
        SetMessageId(kNoBoxListCode, kPrinterMessage, kStyleInformation);
    m_boxNames = names;
    m_chosenIndex = row;
    m_chosen = entry;
    m_boxes->setFocus();
    EnterStage(kBoxStage);
    // The row change in FillBoxList came while the printer stage was still current, so the box
    // controls are set here.
    UpdateControls();
    return true;
}

void CConnectDlg::FocusPassword() {
    m_password->setFocus();
    m_password->selectAll();
}

// Logs in to the selected box of m_chosen. On success the session stays logged in and the dialog
// closes; on failure the box stage remains for another try.
void CConnectDlg::LogInToBox() {
    CWaitCursor wait;
    const QListWidgetItem* item = m_boxes->currentItem();
    if (item == nullptr || m_session == nullptr)
        return;
    const std::string box = item->text().toStdString();
    std::string password;
    if (box == kPublicBox) {
        password = m_publicPassword;
    } else {
        QString typed = m_password->text();
        if (typed.size() > kPasswordCut)
            typed.truncate(kPasswordCut);
        password = typed.toStdString();
        if (password.empty()) {
            SetMessageId(kEmptyPasswordCode, kEmptyPasswordMessage, kStyleInformation);
            ShowMessage();
            FocusPassword();
            return;
        }
    }
    CWipedLogin login;
    const bool made = MakeBoxLogin(login.Get(), box.c_str(), password.c_str());
    std::fill(password.begin(), password.end(), '\0');
    if (!made || m_session->Login(m_chosen, login.Get()) != 1) {
        // A cancelled log-in leaves the dialog as it was, without a message.
        if (!m_session->LastCancelled())
            ShowMessage();
        FocusPassword();
        return;
    }
    std::memset(&m_connection, 0, sizeof m_connection);
    m_connection.printer = m_chosen;
    // The record was zeroed and one byte is held back, so the name stays terminated even when it
    // is cut.
    std::strncpy(m_connection.box, box.c_str(), sizeof m_connection.box - 1);
    // Named in full, because this class's accept would run LogInToBox again. QDialog::accept ends
    // in done, which notes the window size.
    QDialog::accept();
}

void CConnectDlg::accept() {
    if (m_stage == kBoxStage) {
        LogInToBox();
        return;
    }
    if (!GoToBoxStage(m_printers->currentIndex()) &&
        (m_session == nullptr || !m_session->LastCancelled()))
        ShowMessage();
}

// Makes Enter in the closed printer list press OK. The keypad flag is masked out so that both
// Enter keys count, while Enter with Ctrl, Shift or Alt takes the usual path. The key is swallowed
// even with OK disabled, so no other button gets it.
bool CConnectDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_printers || event->type() != QEvent::KeyPress)
        return CInitOnceDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // An open list takes Enter for its choice.
    if (!enter || modifiers != Qt::NoModifier || m_printers->view()->isVisible())
        return CInitOnceDialog::eventFilter(watched, event);
    if (m_ok->isEnabled())
        m_ok->click();
    return true;
}

void CConnectDlg::done(int result) {
    // Read while the window is still open, so GetBoxStageSize reports the size the user left;
    // closing from the printer stage keeps the earlier value.
    if (m_stage == kBoxStage)
        m_boxStageSize = size();
    QDialog::done(result);
}
