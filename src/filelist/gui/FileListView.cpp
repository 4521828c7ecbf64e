#include "filelist/gui/FileListView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>
#include <cstring>

#include "app/AppEvents.h"
#include "app/CommandIds.h"
#include "app/ViewModes.h"
#include "config/AppSettings.h"
#include "config/PrinterAddressBook.h"
#include "filelist/FileListModel.h"
#include "filelist/ListSummary.h"
#include "filelist/gui/FileDragSource.h"
#include "filelist/gui/FileIconsAccessible.h"
#include "filelist/gui/FileItemModel.h"
#include "filelist/gui/ThumbnailDelegate.h"
#include "session/FtpSession.h"
#include "ui/frame/DocumentHost.h"
#include "ui/frame/MainFrame.h"
#include "ui/resource/ResourceQt.h"
#include "util/MessageReport.h"
#include "util/ResourceLibrary.h"

namespace {

constexpr uint32_t kViewName = 5104;
constexpr uint32_t kListNotReadText = 2217;
constexpr uint32_t kFilterPlaceholder = 2227;
constexpr uint32_t kFilterName = 2228;
constexpr uint32_t kConnectHint = 2229;
constexpr uint32_t kConnectPrinterHint = 2237; // names the printer to connect to
constexpr uint32_t kNoPrinterHint = 2238;      // the address book is empty
constexpr int kFilterFieldWidth = 150;
constexpr int kContextMenu = 1;

// Indexed by column, so the rows of the table below must keep the column order of CFileItemModel.
struct ColumnLook {
    int width;
    unsigned command; // the sort command a click on the header sends
};
// Name, size, type, date.
constexpr ColumnLook kColumnLooks[] = {
    {248, kCmdSortByName},
    {100, kCmdSortBySize},
    {178, kCmdSortByType},
    {178, kCmdSortByDate},
};

// The large icons' cell: every item fills its grid cell, so that a long
// name wraps onto a second line before it is cut.
class CGridCellDelegate : public QStyledItemDelegate {
public:
    // The cell is a fixed size, whatever the text, which fits the uniform item sizes set on the
    // icon list.
    CGridCellDelegate(QSize cell, QObject* parent) : QStyledItemDelegate(parent), m_cell(cell) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return m_cell;
    }

private:
    QSize m_cell;
};

constexpr QSize kIconGrid(120, 80);
constexpr int kIconCellMargin = 4;
constexpr QSize kThumbnailSpacing(8, 8);
// How long scrolling must rest before the thumbnail job follows, so that a long scroll does not
// restart the job at every step.
constexpr int kScrollRestMs = 150;
// Client points the topmost visible item is looked for at.
constexpr int kProbeX = 20;
// Used when nothing lies at the very top, as when the space between two rows is there.
constexpr int kSecondProbeY = 40;

} // namespace

CFileListView::CFileListView(CFileListModel& files, IDocumentHost& host, QWidget* parent)
    : QStackedWidget(parent), m_files(files), m_host(host),
      m_drag(std::make_unique<CFileDragSource>(files)) {
    setObjectName(QStringLiteral("FileListView"));
    m_items = new CFileItemModel(m_files, m_look, this);
    const QString name = CResourceQt::Text(kViewName);

    m_hint = new QLabel(CResourceQt::Text(kConnectHint), this);
    m_hint->setObjectName(QStringLiteral("ConnectHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setEnabled(false); // drawn in the theme's quiet text colour

    CFileIconsAccessible::Install();
    m_icons = new QListView(this);
    m_icons->setObjectName(QStringLiteral("FileIcons"));
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setUniformItemSizes(true);
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWordWrap(true);
    m_icons->setIconSize(QSize(32, 32));
    // Room for a printer's usual file names on up to two lines.
    m_icons->setGridSize(kIconGrid);
    m_cells =
        new CGridCellDelegate(kIconGrid - QSize(2 * kIconCellMargin, kIconCellMargin), m_icons);
    m_thumbs = new CThumbnailDelegate(m_files, m_look, m_icons);
    m_icons->setItemDelegate(m_cells);
    m_icons->installEventFilter(this);
    m_scrollRest.setSingleShot(true);
    m_scrollRest.setInterval(kScrollRestMs);
    connect(&m_scrollRest, &QTimer::timeout, this, &CFileListView::FollowVisibleItems);
    QScrollBar* scroll = m_icons->verticalScrollBar();
    connect(scroll, &QScrollBar::sliderReleased, this, &CFileListView::FollowVisibleItems);
    connect(scroll, &QScrollBar::valueChanged, this, [this] {
        if (InThumbnailMode())
            m_scrollRest.start();
    });

    m_details = new QTreeView(this);
    m_details->setObjectName(QStringLiteral("FileDetails"));
    m_details->setRootIsDecorated(false);
    m_details->setItemsExpandable(false);
    m_details->setUniformRowHeights(true);
    m_details->setAllColumnsShowFocus(true);
    m_details->setIconSize(QSize(16, 16));
    m_details->setSortingEnabled(false);

    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_icons), static_cast<QAbstractItemView*>(m_details)}) {
        view->setAccessibleName(name);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragEnabled(false);
        view->setAcceptDrops(false);
        view->setModel(m_items);
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this); // the keys of the list itself
        connect(view, &QAbstractItemView::doubleClicked, this, &CFileListView::OnDoubleClicked);
        addWidget(view);
    }
    // One selection for both views; the tree's own model goes with it.
    QItemSelectionModel* own = m_details->selectionModel();
    m_details->setSelectionModel(m_icons->selectionModel());
    delete own;
    connect(Selection(), &QItemSelectionModel::selectionChanged, this,
            &CFileListView::OnSelectionChanged);

    QHeaderView* header = m_details->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    for (int column = 0; column < static_cast<int>(std::size(kColumnLooks)); ++column)
        header->resizeSection(column, kColumnLooks[column].width);
    // The name takes the room the window has beyond the other columns.
    header->setMinimumSectionSize(std::min(kColumnLooks[1].width, kColumnLooks[2].width) / 2);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(header, &QHeaderView::sectionClicked, this, &CFileListView::OnHeaderClicked);
}

// Defined here, where CFileDragSource is a complete type, as its deletion requires.
CFileListView::~CFileListView() = default;

unsigned CFileListView::CommandForColumn(int column) {
    if (column < 0 || column >= static_cast<int>(std::size(kColumnLooks)))
        return 0;
    return kColumnLooks[column].command;
}

QItemSelectionModel* CFileListView::Selection() const {
    return m_icons->selectionModel();
}

// Null until the constructor has added the first list, which the event filter allows for.
QAbstractItemView* CFileListView::CurrentView() const {
    return static_cast<QAbstractItemView*>(currentWidget());
}

QString CFileListView::HintText() const {
    const CPrinterAddressBook& book = m_host.Settings().AddressBook();
    if (book.GetCount() == 0)
        return CResourceQt::Text(kNoPrinterHint);
    // The printer Connect offers first: the last one connected, else the first.
    PrinterEntry printer{};
    if (!book.GetAt(book.GetSelected(), printer) && !book.GetAt(0, printer))
        return CResourceQt::Text(kConnectHint);
    const std::string name(printer.name, strnlen(printer.name, sizeof printer.name));
    return CResourceQt::FromUtf8(FormatMessageWith(LoadText(kConnectPrinterHint), name));
}

void CFileListView::resizeEvent(QResizeEvent* event) {
    QStackedWidget::resizeEvent(event);
    m_hint->setGeometry(rect());
}

int CFileListView::OnEvent(int event, int a, int b) {
    // A window without a box says how to open one, rather than nothing;
    // before the event too, as a box's first listing may keep it waiting.
    const auto followSession = [this] {
        const bool noBox = m_host.Session().IsLoggedIn() != 1;
        if (noBox)
            m_hint->setText(HintText());
        m_hint->setVisible(noBox);
        m_hint->raise();
    };
    followSession();
    const int result = HandleEvent(event, a, b);
    followSession();
    return result;
}

int CFileListView::HandleEvent(int event, int a, int) {
    switch (event) {
    case kEventStartup:
        if (Initialise() != 1) {
            ShowMessage();
            return 0;
        }
        return 1;
    case kEventRenamed:
    case kEventRefresh:
        if (Reload() != 1)
            return 0;
        SelectModelSelection(true);
        return 1;
    case kEventDeleted:
        if (Reload() != 1)
            return 0;
        SelectModelSelection(false);
        return 1;
    case kEventDisplayMode:
    case kEventThumbnailType:
    case kEventConnected:
        ApplyDisplayMode();
        if (Reload() != 1)
            return 0;
        SelectModelSelection(false);
        return 1;
    case kEventSortKey:
    case kEventSortOrder:
        if (Reload() != 1)
            return 0;
        UpdateSortIndicator();
        SelectModelSelection(false);
        return 1;
    case kEventPdfGoing:
        m_thumbs->ForgetAll();
        CurrentView()->viewport()->update();
        return 1;
    case kEventItemChanged: {
        m_thumbs->Forget(a);
        const int row = m_items->RowOf(a);
        if (row >= 0)
            emit m_items->dataChanged(m_items->index(row, 0), m_items->index(row, 0));
        return 1;
    }
    case kEventClearItems:
        ClearItems();
        return 1;
    case kEventDisconnecting:
        ClearItems();
        // Another box is another search.
        SetFilterText(QString());
        return 1;
    default:
        return 1;
    }
}

int CFileListView::Initialise() {
    MakeFrameControls();
    const uint32_t failure = m_look.Load();
    if (failure != 0) {
        SetMessageId(failure, kGeneralMessage, kStyleExclamation);
        return 0;
    }
    UpdateSortIndicator();
    ApplyDisplayMode();
    return 1;
}

void CFileListView::ApplyDisplayMode() {
    // Thumbnails show the type icons until they are made.
    const DisplayMode mode = DisplayModeFrom(m_host.Settings().GetDisplayMode());
    const bool hadFocus = CurrentView()->hasFocus();
    setCurrentWidget(mode == DisplayMode::kDetails ? static_cast<QWidget*>(m_details) : m_icons);
    // The frame's focus on its client area lands on the shown list.
    setFocusProxy(CurrentView());
    const bool thumbnails = mode == DisplayMode::kThumbnails;
    m_items->SetThumbnailMode(thumbnails);
    if (thumbnails) {
        int side = 0;
        if (!CAppSettings::GetThumbnailSize(m_host.Settings().GetThumbnailType(), side))
            // Type 0 always has a size.
            (void)CAppSettings::GetThumbnailSize(0, side);
        m_thumbs->SetBoxSize(side);
        m_thumbs->ForgetAll();
        m_icons->setItemDelegate(m_thumbs);
        QStyleOptionViewItem option;
        option.initFrom(m_icons);
        m_icons->setGridSize(m_thumbs->sizeHint(option, QModelIndex()) + kThumbnailSpacing);
        m_topmostId = 0;
    } else {
        m_icons->setItemDelegate(m_cells);
        m_icons->setGridSize(kIconGrid);
    }
    if (hadFocus)
        CurrentView()->setFocus();
}

int CFileListView::Reload() {
    // Before any message of this load: adding to the status bar shows its
    // idle text again, over a message already there.
    MakeFrameControls();
    ClearItems();
    const bool connected = m_host.Session().IsLoggedIn() == 1;
    std::vector<int> ids;
    if (m_files.RefreshForView(ids, 0) != 1) {
        // Without a connection the refresh fails quietly: nothing to show.
        if (!connected) {
            ShowListingGaps(std::string());
            return 0;
        }
        // An empty list must not pass for an empty box: the status bar
        // keeps saying why there is nothing.
        if (m_files.LastListRead() == CFileListModel::ListRead::kCancelled) {
            ShowListingGaps(LoadText(kListNotReadText));
            return 0;
        }
        ShowListingGaps(PendingMessage().Text());
        ShowMessage();
        return 0;
    }
    m_allIds = std::move(ids);
    std::vector<int> shown;
    m_files.FilterIds(m_allIds, m_filterText.toStdString(), shown);
    m_selecting = true;
    m_items->Reload(std::move(shown));
    m_selecting = false;
    if (m_items->RowOf(m_files.Selected()) < 0 && !m_filterText.isEmpty())
        m_files.Select(m_items->rowCount() > 0 ? m_items->IdAt(0) : -1);
    ShowListingGaps(m_files.ListingGapsText());
    ShowSummary();
    return 1;
}

void CFileListView::MakeFrameControls() {
    auto* frame = qobject_cast<QMainWindow*>(window());
    if (frame == nullptr || m_summary != nullptr)
        return;
    QStatusBar* bar = frame->statusBar();
    m_summary = new QLabel(bar);
    m_summary->setObjectName(QStringLiteral("ListSummary"));
    bar->addPermanentWidget(m_summary);
    // A tip of a hovered item or button clears the bar's message as it
    // goes; what the list could not read must stay said.
    connect(bar, &QStatusBar::messageChanged, this, [this, bar](const QString& message) {
        if (message.isEmpty() && !m_gapsShown.isEmpty())
            bar->showMessage(m_gapsShown);
    });

    auto* tools = frame->findChild<QToolBar*>();
    if (tools == nullptr)
        return;
    m_filterField = new QLineEdit(tools);
    m_filterField->setObjectName(QStringLiteral("FilterField"));
    m_filterField->setPlaceholderText(CResourceQt::Text(kFilterPlaceholder));
    m_filterField->setAccessibleName(CResourceQt::Text(kFilterName));
    m_filterField->setClearButtonEnabled(true);
    m_filterField->setFixedWidth(kFilterFieldWidth);
    m_filterField->installEventFilter(this);
    tools->addSeparator();
    tools->addWidget(m_filterField);
    connect(m_filterField, &QLineEdit::textChanged, this, &CFileListView::SetFilterText);
    auto* find = new QAction(frame);
    find->setObjectName(QStringLiteral("FilterAction"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    frame->addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        m_filterField->setFocus(Qt::ShortcutFocusReason);
        m_filterField->selectAll();
    });
}

void CFileListView::SetFilterText(const QString& text) {
    if (m_filterField != nullptr && m_filterField->text() != text)
        m_filterField->setText(text); // comes back here through textChanged
    if (text == m_filterText)
        return;
    m_filterText = text;
    ApplyFilter();
}

void CFileListView::ApplyFilter() {
    std::vector<int> ids;
    m_files.FilterIds(m_allIds, m_filterText.toStdString(), ids);
    const int selected = m_files.Selected();
    m_selecting = true;
    m_items->Reload(std::move(ids));
    m_selecting = false;
    // A selection the filter hides would leave the file commands working on
    // a file out of sight.
    if (m_items->RowOf(selected) < 0 && (selected >= 0 || m_items->rowCount() > 0)) {
        m_files.Select(m_items->rowCount() > 0 ? m_items->IdAt(0) : -1);
        m_host.UpdateCommandStates();
    } else if (m_files.SelectedCount() > 1) {
        // Several selected files may now be out of sight: a delete must not
        // reach them, so the one in front stays selected alone.
        m_files.Select(selected);
        m_host.UpdateCommandStates();
    }
    SelectModelSelection(true);
    ShowSummary();
}

void CFileListView::ShowSummary() {
    if (m_summary == nullptr)
        return;
    if (m_host.Session().IsLoggedIn() != 1 || m_files.IsLoaded() != 1) {
        m_summary->clear();
        m_summary->setToolTip(QString());
        return;
    }
    ListSummary summary;
    summary.shown = m_items->rowCount();
    summary.listed = m_files.Count();
    summary.bytes = m_files.LoadedBytes();
    summary.leftOut = m_files.LeftOutNames();
    m_summary->setText(CResourceQt::FromUtf8(summary.Text()));
    m_summary->setToolTip(CResourceQt::FromUtf8(summary.Tip()));
}

void CFileListView::ShowListingGaps(const std::string& text) {
    auto* frame = qobject_cast<QMainWindow*>(window());
    if (frame == nullptr)
        return;
    QStatusBar* bar = frame->statusBar();
    const QString shown = CResourceQt::FromUtf8(text);
    const QString before = m_gapsShown;
    // Set first: the bar's change handler brings back what this holds.
    m_gapsShown = shown;
    if (!shown.isEmpty()) {
        bar->showMessage(shown);
    } else if (!before.isEmpty() && bar->currentMessage() == before) {
        // Only our own word goes: a job's message stays.
        bar->clearMessage();
    }
}

void CFileListView::ClearItems() {
    m_thumbs->ForgetAll();
    m_selecting = true;
    m_items->Clear();
    m_selecting = false;
    m_allIds.clear();
    if (m_summary != nullptr) {
        m_summary->clear();
        m_summary->setToolTip(QString());
    }
}

// Copies the file list's selection to the views, the reverse of OnSelectionChanged. Nothing
// happens when the selected id has no row, as with -1 for no selection.
void CFileListView::SelectModelSelection(bool scroll) {
    const int row = m_items->RowOf(m_files.Selected());
    if (row < 0)
        return;
    const QModelIndex index = m_items->index(row, 0);
    m_selecting = true;
    Selection()->setCurrentIndex(index,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_selecting = false;
    if (scroll)
        CurrentView()->scrollTo(index);
}

void CFileListView::UpdateSortIndicator() {
    const CAppSettings& settings = m_host.Settings();
    m_items->SetSortState(settings.GetSortKey(), settings.GetSortMode());
}

void CFileListView::OnSelectionChanged() {
    if (m_selecting)
        return;
    const QModelIndexList rows = Selection()->selectedRows();
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(rows.size()));
    for (const QModelIndex& row : rows)
        ids.push_back(m_items->IdAt(row.row()));
    const QModelIndex current = Selection()->currentIndex();
    const int currentId = current.isValid() ? m_items->IdAt(current.row()) : -1;
    const int before = m_files.SelectedCount();
    const int beforeId = m_files.Selected();
    if (ids.size() <= 1)
        m_files.Select(ids.empty() ? -1 : ids.front());
    else
        (void)m_files.SelectMany(ids, currentId);
    if (m_files.SelectedCount() != before || m_files.Selected() != beforeId)
        m_host.UpdateCommandStates();
}

void CFileListView::OnHeaderClicked(int column) {
    // The application decides (key or order) and reloads through the
    // events; the view never sorts by itself.
    const unsigned command = CommandForColumn(column);
    if (command != 0)
        m_host.PostCommand(command);
}

void CFileListView::OnDoubleClicked(const QModelIndex& index) {
    if (index.isValid())
        m_host.PostCommand(kCmdViewFile);
}

bool CFileListView::InThumbnailMode() const {
    return DisplayModeFrom(m_host.Settings().GetDisplayMode()) == DisplayMode::kThumbnails;
}

// Finds the item the thumbnail job should start from, or -1 when neither probe meets one. It uses
// the thumbnail delegate's geometry, so the result has meaning only in thumbnail mode.
int CFileListView::TopmostVisibleId() const {
    if (m_items->rowCount() == 0)
        return -1;
    QModelIndex at = m_icons->indexAt(QPoint(kProbeX, 0));
    if (!at.isValid()) {
        at = m_icons->indexAt(QPoint(kProbeX, kSecondProbeY));
        return at.isValid() ? m_items->IdAt(at.row()) : -1;
    }
    // An item scrolled mostly out of sight at the top does not count: the
    // one below it does.
    const QRect bounds = m_icons->visualRect(at);
    const QRect icon = m_thumbs->IconRect(bounds);
    const int side = m_thumbs->BoxSize();
    const int labelHeight = bounds.bottom() - icon.bottom();
    // With a box of 96, an item ending at 30 and its icon ending at 10, the label is 20 high and
    // the limit is min(48, 40) = 40. As 10 is less, the next probe is at 96 + 30 = 126, in the row
    // below. An icon ending at 70 would have counted.
    if (icon.bottom() < std::min(side / 2, 2 * labelHeight)) {
        at = m_icons->indexAt(QPoint(kProbeX, side + bounds.bottom()));
        if (!at.isValid())
            return -1;
    }
    return m_items->IdAt(at.row());
}

void CFileListView::FollowVisibleItems() {
    m_scrollRest.stop();
    if (!InThumbnailMode())
        return;
    const int id = TopmostVisibleId();
    if (id < 0 || id == m_topmostId)
        return;
    if (m_files.Thumbnails().IsSuspended() == 0)
        // No job starts when no file needs a thumbnail.
        (void)m_files.Thumbnails().StartJob(id);
    m_topmostId = id;
}

bool CFileListView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The type first: the field still sends events while it is destroyed, and
    // reading the guarded pointer then would take a QWidget for a QLineEdit.
    if (type == QEvent::KeyPress && watched == m_filterField &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape clears the filter; on an empty one it goes back to the list.
        if (m_filterField->text().isEmpty())
            CurrentView()->setFocus(Qt::OtherFocusReason);
        else
            m_filterField->clear();
        return true;
    }
    const bool following = type == QEvent::Wheel || type == QEvent::KeyRelease ||
                           (type == QEvent::Resize && watched == m_icons->viewport());
    if (following && (watched == m_icons || watched == m_icons->viewport())) {
        // After the view has scrolled or laid itself out.
        QTimer::singleShot(0, this, &CFileListView::FollowVisibleItems);
    }
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    // Views are still being made while the first events arrive.
    QAbstractItemView* view = CurrentView();
    if (view != nullptr && watched == view && OnViewKey(view, event))
        return true;
    if (view != nullptr && watched == view->viewport() && FollowLeftButton(view, event))
        return true;
    if (!press && !release)
        return QStackedWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::RightButton)
        return QStackedWidget::eventFilter(watched, event);
    if (watched != view->viewport())
        return QStackedWidget::eventFilter(watched, event);
    return press ? OnRightPress(view, mouse->position().toPoint())
                 : OnRightRelease(mouse->globalPosition().toPoint());
}

bool CFileListView::OnRightPress(QAbstractItemView* view, const QPoint& position) {
    const QModelIndex index = view->indexAt(position);
    // A file of several selected ones keeps them all for the menu.
    if (index.isValid() && Selection()->isRowSelected(index.row())) {
        Selection()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        return true;
    }
    if (index.isValid())
        Selection()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    else
        Selection()->clearSelection();
    return true;
}

bool CFileListView::OnRightRelease(const QPoint& globalPosition) {
    // The press on empty space has cleared the selection, so no menu opens there.
    if (m_files.Selected() < 0)
        return true;
    // Before the menu opens, so that its entries match the selected file.
    m_host.UpdateCommandStates();
    auto* frame = qobject_cast<CMainFrame*>(window());
    QMenu* menu = frame != nullptr ? frame->SubMenu(kContextMenu) : nullptr;
    // popup returns at once; the chosen entry takes effect later, outside this handler.
    if (menu != nullptr)
        menu->popup(globalPosition);
    return true;
}

bool CFileListView::OnViewKey(QAbstractItemView* view, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        // The mouse's own menu comes from the right button's release.
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (menuEvent->reason() == QContextMenuEvent::Mouse)
            return false;
        return OpenContextMenuAtSelection(view);
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        modifiers == Qt::NoModifier) {
        // What a double-click on the selected file does.
        if (m_files.Selected() >= 0)
            m_host.PostCommand(kCmdViewFile);
        return true;
    }
    const bool menuKey = key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
    const bool shiftF10 = key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    if (menuKey || shiftF10)
        return OpenContextMenuAtSelection(view);
    return false;
}

bool CFileListView::OpenContextMenuAtSelection(QAbstractItemView* view) {
    const QModelIndex current = view->currentIndex();
    QRect rect = current.isValid() ? view->visualRect(current) : QRect();
    rect = rect.intersected(view->viewport()->rect());
    const QPoint at = rect.isEmpty() ? view->viewport()->rect().center() : rect.center();
    return OnRightRelease(view->viewport()->mapToGlobal(at));
}

bool CFileListView::FollowLeftButton(QAbstractItemView* view, const QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    if (type == QEvent::MouseButtonPress) {
        m_keptSelection = false;
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = view->indexAt(at);
        m_pressedId = index.isValid() ? m_items->IdAt(index.row()) : -1;
        m_pressedAt = at;
        // A plain press on one of several selected files may start a drag
        // of them all: the selection waits for the release.
        m_keptSelection = index.isValid() && mouse->modifiers() == Qt::NoModifier &&
                          m_files.SelectedCount() > 1 && Selection()->isRowSelected(index.row());
        return m_keptSelection;
    }
    if (type == QEvent::MouseButtonRelease || !(mouse->buttons() & Qt::LeftButton)) {
        const bool kept = m_keptSelection && type == QEvent::MouseButtonRelease;
        m_keptSelection = false;
        const int row = m_items->RowOf(m_pressedId);
        m_pressedId = -1;
        if (kept && row >= 0)
            // The click that was not a drag selects its file alone.
            Selection()->setCurrentIndex(m_items->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
        return kept;
    }
    if (m_pressedId < 0 || (at - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return false;
    const int id = m_pressedId;
    m_pressedId = -1;
    m_keptSelection = false;
    const QModelIndex index = m_items->index(m_items->RowOf(id), 0);
    const QPixmap image = index.data(Qt::DecorationRole).value<QIcon>().pixmap(view->iconSize());
    // The selected files when the press was on one of them, else the one.
    std::vector<int> ids = m_files.SelectedInOrder();
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids = {id};
    m_drag->Start(ids, view->viewport(), image);
    return true;
}
