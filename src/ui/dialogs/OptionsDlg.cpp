/*
 * Edits a copy of the cache settings and checks them step by step when OK is pressed. The
 * constructor notes the old folder, builds the controls and fills them from the copy; Defaults
 * resets the copy and fills them again. Changes to the folder text or the cache box pass through
 * UpdateStates, which keeps the keep box and OK in line with them. OK runs accept and then
 * TryAccept, which writes into the copy as it goes, so a refused attempt can leave the mode and
 * size already changed there; the copy is meant to be used only after the dialog was accepted.
 */
#include "ui/dialogs/OptionsDlg.h"

#include <strings.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "cache/LocalCache.h"
#include "ui/controls/ClampSpinBox.h"
#include "ui/controls/FolderChooser.h"
#include "ui/frame/WaitCursor.h"
#include "ui/resource/DialogResource.h"
#include "ui/resource/ResourceQt.h"
#include "util/FileSystem.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"
#include "util/Names.h"

namespace {

constexpr unsigned kFolderLabel = 1501;
constexpr unsigned kSizeLabel = 1502;
constexpr unsigned kOkButton = 1;
constexpr unsigned kCancelButton = 2;
constexpr uint32_t kChooserTitle = 5021;

// Codes and messages of OK.
constexpr uint32_t kTooLongCode = 201;
constexpr uint32_t kTooLongMessage = 2551;
constexpr uint32_t kCreateFailedCode = 202;
constexpr uint32_t kPrepareFailedCode = 203;
constexpr uint32_t kCreateFailedMessage = 2553;
constexpr uint32_t kNotFixedCode = 204;
constexpr uint32_t kNotFixedMessage = 2550;
constexpr uint32_t kCreateQuestion = 2552;

// A folder without its trailing separators ("/" stays "/").
std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Trailing separators do not count: "/data/cache/" and "/data/cache" are the same folder, so
// adding a slash does not count as moving the cache.
bool SameFolder(const std::string& a, const std::string& b) {
    return strcasecmp(WithoutTrailingSlash(a).c_str(), WithoutTrailingSlash(b).c_str()) == 0;
}

// An unset and an empty HOME both fall back to the root, so the result is never empty.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) : std::string("/");
}

} // namespace

COptionsDlg::COptionsDlg(CLocalCache& copy, QWidget* parent) : QDialog(parent), m_cache(copy) {
    // Read before anything can change the copy: Defaults and OK both write to it, and TryAccept
    // needs the original folder to tell whether the cache moved.
    m_cache.GetFolder(m_oldFolder);
    Build();
    LoadControls();
}

void COptionsDlg::Build() {
    CDialogResource texts;
    texts.Load(kTemplateId);
    setWindowTitle(CResourceQt::FromUtf8(texts.Caption()));
    auto* layout = new QVBoxLayout(this);

    auto* folderLabel = new QLabel(this);
    CResourceQt::Attach(folderLabel, kFolderLabel, texts);
    layout->addWidget(folderLabel);
    auto* folderRow = new QHBoxLayout();
    m_folder = new QLineEdit(this);
    m_folder->setMinimumWidth(320);
    CResourceQt::Attach(m_folder, kFolder, texts);
    folderLabel->setBuddy(m_folder);
    auto* browse = new QPushButton(this);
    CResourceQt::Attach(browse, kBrowse, texts);
    folderRow->addWidget(m_folder);
    folderRow->addWidget(browse);
    layout->addLayout(folderRow);

    m_cacheOn = new QCheckBox(this);
    CResourceQt::Attach(m_cacheOn, kCacheOn, texts);
    m_keep = new QCheckBox(this);
    CResourceQt::Attach(m_keep, kKeepCache, texts);
    layout->addWidget(m_cacheOn);
    auto* keepRow = new QHBoxLayout();
    keepRow->addSpacing(20);
    keepRow->addWidget(m_keep);
    layout->addLayout(keepRow);

    auto* sizeLabel = new QLabel(this);
    CResourceQt::Attach(sizeLabel, kSizeLabel, texts);
    auto* sizeRow = new QHBoxLayout();
    m_slider = new QSlider(Qt::Horizontal, this);
    CResourceQt::Attach(m_slider, kSlider, texts);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_size = new CClampSpinBox(this);
    CResourceQt::Attach(m_size, kSize, texts);
    sizeLabel->setBuddy(m_size);
    // The label's one buddy is the number field, so the slider gets its name from the label
    // separately.
    CResourceQt::NameByLabel(m_slider, sizeLabel);
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(m_slider, 1);
    sizeRow->addWidget(m_size);
    layout->addLayout(sizeRow);

    auto* actions = new QHBoxLayout();
    auto* defaults = new QPushButton(this);
    CResourceQt::Attach(defaults, kDefaults, texts);
    auto* emptyNow = new QPushButton(this);
    CResourceQt::Attach(emptyNow, kEmptyNow, texts);
    actions->addWidget(defaults);
    actions->addWidget(emptyNow);
    actions->addStretch(1);
    layout->addLayout(actions);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    CResourceQt::Attach(m_ok, kOkButton, texts);
    CResourceQt::Attach(buttons->button(QDialogButtonBox::Cancel), kCancelButton, texts);
    layout->addWidget(buttons);

    // This reaches the override below, so the dialog closes only if the checks pass. Cancel goes
    // straight to the base class and checks nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &COptionsDlg::OnBrowse);
    connect(defaults, &QPushButton::clicked, this, &COptionsDlg::OnDefaults);
    connect(emptyNow, &QPushButton::clicked, this, &COptionsDlg::OnEmptyNow);
    connect(m_folder, &QLineEdit::textChanged, this, &COptionsDlg::UpdateStates);
    connect(m_cacheOn, &QCheckBox::toggled, this, &COptionsDlg::UpdateStates);
    // The slider and the number keep in step: the track position while
    // dragging, the final position otherwise.
    connect(m_slider, &QSlider::sliderMoved, m_size, &QSpinBox::setValue);
    connect(m_slider, &QSlider::valueChanged, m_size, &QSpinBox::setValue);
    // The circle of signals ends by itself, because setValue with the value already held emits
    // nothing.
    connect(m_size, &QSpinBox::valueChanged, m_slider, &QSlider::setValue);
}

void COptionsDlg::LoadControls() {
    std::string folder;
    m_cache.GetFolder(folder);
    m_folder->setText(CResourceQt::FromUtf8(folder));
    // The range depends on the folder, so it is fetched again each time the controls are filled.
    CLocalCache::GetMaxSizeRange(folder, m_low, m_high);
    // While the ranges are being replaced, a control may clamp its old value; blocking keeps that
    // passing value from reaching the other one. Both get the same size explicitly below.
    const QSignalBlocker blockSlider(m_slider);
    const QSignalBlocker blockSize(m_size);
    m_slider->setRange(m_low, m_high);
    // Ticks and page steps are as wide as the lower limit: a range of 100 to 800 has ticks at 100,
    // 200 and so on up to 800.
    m_slider->setTickInterval(m_low);
    m_slider->setPageStep(m_low);
    m_size->setRange(m_low, m_high);
    // A stored size outside the range moves to the nearer limit, for example 5000 to 800 in a
    // range of 100 to 800.
    const int size = std::clamp(m_cache.GetMaxSize(), m_low, m_high);
    m_slider->setValue(size);
    m_size->setValue(size);
    const int mode = m_cache.GetMode();
    m_cacheOn->setChecked(mode >= CLocalCache::kModeSession);
    m_keep->setChecked(mode == CLocalCache::kModeLasting);
    // Needed even though the cache box is connected to it: a box that was already unchecked emits
    // no signal, and the keep box would stay enabled.
    UpdateStates();
}

void COptionsDlg::UpdateStates() {
    const bool cacheOn = m_cacheOn->isChecked();
    // TryAccept looks at the keep box first, so a tick left here would select the lasting mode
    // although the cache is off.
    if (!cacheOn)
        m_keep->setChecked(false);
    m_keep->setEnabled(cacheOn);
    m_ok->setEnabled(!FolderText().empty());
}

std::string COptionsDlg::FolderText() const {
    return TrimWhiteSpace(m_folder->text().toStdString());
}

void COptionsDlg::FocusFolder() {
    m_folder->setFocus();
    m_folder->selectAll();
}

void COptionsDlg::OnBrowse() {
    const std::string typed = FolderText();
    // The chooser starts in the typed folder only if that lies on a fixed disk, otherwise in the
    // home folder. If the choice is cancelled, the typed text stays.
    const std::string start = GetPathDriveType(typed) == kDriveFixed ? typed : HomeFolder();
    std::string chosen;
    if (ChooseFolder(chosen, start, LoadText(kChooserTitle), this))
        m_folder->setText(CResourceQt::FromUtf8(chosen));
    UpdateStates();
}

void COptionsDlg::OnDefaults() {
    m_cache.Reset();
    LoadControls();
}

// Takes effect at the click and not at OK, so a later Cancel does not undo it.
void COptionsDlg::OnEmptyNow() {
    CWaitCursor wait;
    m_cache.ClearAll(0);
}

void COptionsDlg::accept() {
    // The messages and the question in TryAccept can let events in; a second OK during that time
    // must not start the checks again.
    if (m_accepting)
        return;
    m_accepting = true;
    // A refused field keeps the dialog open with its message.
    (void)TryAccept();
    m_accepting = false;
}

bool COptionsDlg::TryAccept() {
    CWaitCursor wait;
    const int mode = m_keep->isChecked()      ? CLocalCache::kModeLasting
                     : m_cacheOn->isChecked() ? CLocalCache::kModeSession
                                              : CLocalCache::kModeNone;
    m_cache.SetMode(mode);
    const std::string folder = FolderText();
    // The length is counted in UTF-8 bytes, and 127 is the most that passes. A letter such as ä
    // takes two of them.
    if (folder.size() >= kMaxFolderLength) {
        const std::string text = FormatText(kTooLongMessage, static_cast<int>(kMaxFolderLength));
        ReportMessage(kTooLongCode, text.c_str(), kStyleInformation);
        return false;
    }
    const int size = m_size->ClampedText();
    // Written back so that the field shows the number that is stored, also when a later check
    // keeps the dialog open.
    m_size->setValue(size);
    m_cache.SetMaxSize(size);
    if (GetPathDriveType(folder) != kDriveFixed) {
        ReportMessageId(kNotFixedCode, kNotFixedMessage, kStyleInformation);
        FocusFolder();
        return false;
    }
    if (!IsFolder(folder)) {
        // Anything but Yes returns without a message, since the person has just made that choice.
        if (AskText(kCreateQuestion, kStyleYesNo) != kButtonYes)
            return false;
        if (!CreateFolderPath(folder)) {
            ReportMessageId(kCreateFailedCode, kCreateFailedMessage, kStyleStop);
            FocusFolder();
            return false;
        }
    }
    // The folder has to exist by now. A failure shows the same message as a failed creation; code
    // 203 instead of 202 tells the two apart.
    if (CLocalCache::EnsureCacheRoot(folder) != 1) {
        ReportMessageId(kPrepareFailedCode, kCreateFailedMessage, kStyleStop);
        return false;
    }
    if (m_cache.SetFolder(folder) != 1) {
        ReportMessageId(kNotFixedCode, kNotFixedMessage, kStyleInformation);
        FocusFolder();
        return false;
    }
    // Reached only after every check has passed, so a refused attempt does not ask for the old
    // cache to be emptied. Turning the cache off sets it even when the folder is unchanged.
    m_emptyOld = mode == CLocalCache::kModeNone || !SameFolder(folder, m_oldFolder);
    // The base version is called by name, because the override would run into its own guard or
    // start these checks again.
    QDialog::accept();
    return true;
}
