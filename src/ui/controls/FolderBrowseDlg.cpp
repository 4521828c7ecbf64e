/*
 * Lets a person pick a folder from a tree of the file system and hands back its path. The
 * constructor routes each change of the current row to OnSelectionChanged, which sets the status
 * line and the OK button from the same SelectedFolder result. The model delivers folders in the
 * background, so rows can arrive after the start folder was scrolled into view and push it away.
 * m_bringIntoView governs the repeated scrolling: SelectFolder sets it, and a click, wheel turn or
 * key press in the tree clears it.
 */
#include "ui/controls/FolderBrowseDlg.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/controls/ShortenPath.h"
#include "ui/dialogs/NotifyGate.h"
#include "ui/resource/ResourceQt.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"

CFolderBrowseDlg::CFolderBrowseDlg(const std::string& startFolder, const std::string& title,
                                   QWidget* owner)
    : QDialog(owner) {
    setWindowTitle(CResourceQt::Text(kCaptionStringId));
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(CResourceQt::FromUtf8(title), this);
    m_title->setWordWrap(true);
    // Plain text keeps Qt from reading a title with angle brackets as markup; the status line
    // needs the same for folder names.
    m_title->setTextFormat(Qt::PlainText);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QStringLiteral("/"));
    m_tree = new QTreeView(this);
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(m_title);
    layout->addWidget(m_status);
    layout->addWidget(m_tree, 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would stay with the old one.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { OnSelectionChanged(); });
    // The tree fills in the background: keep the start folder in view as
    // the folders around it arrive, until the person takes over.
    const auto later = [this] {
        // The zero timer puts the scrolling off until the view has taken in the new rows. Input
        // may come before it fires, so BringCurrentIntoView tests the flag again.
        if (m_bringIntoView)
            QTimer::singleShot(0, this, [this] { BringCurrentIntoView(); });
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, later);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, later);
    // Key presses go to the tree, clicks and wheel turns to its viewport, and dragging to the
    // scroll bar, so all three are watched.
    for (QObject* watched :
         {static_cast<QObject*>(m_tree), static_cast<QObject*>(m_tree->viewport()),
          static_cast<QObject*>(m_tree->verticalScrollBar())})
        watched->installEventFilter(this);
    resize(kDesignedWidth, kDesignedHeight + kExtraHeight);
    // A folder that no longer exists leaves the selection at the top.
    (void)SelectFolder(startFolder);
    // When SelectFolder fails, no currentChanged signal arrives; this call still sets the status
    // line and the OK button.
    OnSelectionChanged();
}

void CFolderBrowseDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The constructor's attempt did nothing because the dialog was not visible yet, so it is
    // repeated here.
    BringCurrentIntoView();
}

bool CFolderBrowseDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        // Only notes that the person has taken over; the event itself goes on to the base class.
        m_bringIntoView = false;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CFolderBrowseDlg::BringCurrentIntoView() {
    const QModelIndex current = m_tree->currentIndex();
    if (!m_bringIntoView || !current.isValid() || !isVisible())
        return;
    m_tree->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

bool CFolderBrowseDlg::SelectFolder(const std::string& path) {
    if (!IsFolder(path))
        return false;
    const QModelIndex index = m_model->index(CResourceQt::FromUtf8(path));
    if (!index.isValid())
        return false;
    // Opens the ancestors only; the selected folder itself stays collapsed.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        m_tree->expand(parent);
    m_tree->setCurrentIndex(index);
    m_bringIntoView = true;
    BringCurrentIntoView();
    return true;
}

std::string CFolderBrowseDlg::SelectedFolder() const {
    const QModelIndex index = m_tree->currentIndex();
    if (!index.isValid() || !m_model->isDir(index))
        return std::string();
    const std::string path = m_model->filePath(index).toStdString();
    // The model's entry can be older than the disk, so the path is tested once more.
    return IsFolder(path) ? path : std::string();
}

QString CFolderBrowseDlg::StatusText() const {
    return m_status->text();
}

QString CFolderBrowseDlg::TitleText() const {
    return m_title->text();
}

void CFolderBrowseDlg::OnSelectionChanged() {
    const std::string folder = SelectedFolder();
    std::string shown;
    if (!folder.empty())
        // Short paths are shown as they are.
        (void)ShortenPath(&shown, folder.c_str(), kStatusLength);
    m_status->setText(CResourceQt::FromUtf8(shown));
    m_ok->setEnabled(!folder.empty());
}

bool CFolderBrowseDlg::Browse(std::string& result, const std::string& startFolder,
                              const std::string& title, QWidget* owner) {
    CNotifyGate::CHold hold;
    CFolderBrowseDlg dialog(startFolder, title, owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The folder may have gone since OK was enabled. In that case, as after a cancel, result keeps
    // its old value.
    const std::string chosen = dialog.SelectedFolder();
    if (chosen.empty())
        return false;
    result = chosen;
    return true;
}
