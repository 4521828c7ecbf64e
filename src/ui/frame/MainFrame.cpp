/*
 * Builds the main window from a frame resource, keeps one QAction per command id, and saves and
 * restores the window's placement. Create comes first: it fills the menus, then the tool bar from
 * the same actions, so a command in both places shares its text, shortcut and icon. Triggered
 * actions go out through the command handler as bare ids. At start RestoreWindowState yields a
 * show state that ShowRestored then applies; on closing, SaveWindowState writes what
 * CurrentPlacement reports before the close handler is called.
 */
#include "ui/frame/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

#include "app/AppCore.h"
#include "config/SettingsPaths.h"
#include "ui/controls/PaletteIcon.h"
#include "ui/frame/SplashWnd.h"
#include "ui/resource/FrameResource.h"
#include "ui/resource/ResourceQt.h"
#include "util/MessageReport.h"

namespace {

// The minimised and maximised positions are not Qt's to set; they are
// written as "not set".
constexpr int kUnsetPosition = -1;
// The idle text of the status bar.
constexpr unsigned kIdleMessageId = 57345;
// The tool bar's caption while it floats.
constexpr unsigned kToolbarCaptionId = 5022;
constexpr unsigned kToolbarMoreId = 5023;

QString TextOf(const std::string& text) {
    return CResourceQt::FromUtf8(text);
}

} // namespace

CMainFrame::CMainFrame() : QMainWindow(nullptr) {
    // The window's class name, by which a second start finds this one.
    setObjectName(QString::fromLatin1(kMainWindowClass));
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create(const CFrameResource& resource) {
    // Checked before anything is built, so a rejected resource leaves the frame empty and shows no
    // splash.
    if (resource.Menus().empty() || resource.Toolbar().empty())
        return false;
    m_frameTitle = resource.Title().empty() ? std::string(kCaptionFallback) : resource.Title();
    setWindowTitle(TextOf(m_frameTitle));
    CSplashWnd::ShowSplash(this);

    for (const MenuNode& popup : resource.Menus()) {
        QMenu* menu = menuBar()->addMenu(TextOf(popup.text));
        AddMenuEntries(menu, popup.children, resource.Accelerators());
    }
    // Must follow the menus: ActionFor keeps the first action made for an id, and the tool bar
    // passes neither text nor accelerators. Built first, it would leave shared menu items without
    // their menu text and shortcuts.
    BuildToolBar(resource);

    m_idle = new QLabel(CResourceQt::Text(kIdleMessageId), this);
    m_idle->setObjectName(QStringLiteral("IdleMessage"));
    // Stretch 1 gives the label the spare width. As a normal, not permanent, widget it is covered
    // by temporary messages such as an action's status tip and returns when they end.
    statusBar()->addWidget(m_idle, 1);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));

    setDockNestingEnabled(true);
    // The default place until a saved one is applied. An 800 x 600 desktop gives the edges 200,
    // 90, 600 and 510, so the window becomes 400 wide and 420 high.
    const WindowPlacement place = CWindowPlacementFile::FallbackPlacement(Desktop());
    setGeometry(place.left, place.top, place.right - place.left, place.bottom - place.top);
    return true;
}

// Returns the action for the id, making it on the first call; later calls ignore their text and
// accelerators. The window owns the actions, the map only points to them.
QAction* CMainFrame::ActionFor(unsigned id, const std::string& text,
                               const std::map<unsigned, std::string>& accelerators) {
    auto found = m_actions.find(id);
    if (found != m_actions.end())
        return found->second;
    auto* action = new QAction(TextOf(text), this);
    action->setObjectName(QStringLiteral("cmd%1").arg(id));
    std::string status;
    std::string tip;
    CFrameResource::SplitCommandText(LoadText(id), status, tip);
    action->setStatusTip(TextOf(status));
    action->setToolTip(tip.empty() ? QString(action->text()).remove(QLatin1Char('&'))
                                   : TextOf(tip));
    const auto accelerator = accelerators.find(id);
    if (accelerator != accelerators.end()) {
        action->setShortcut(
            QKeySequence::fromString(TextOf(accelerator->second), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
    }
    const QIcon icon = CResourceQt::Icon(id);
    if (!icon.isNull()) {
        // The untouched picture is kept because FollowPalette has to start from it again after a
        // palette change.
        m_libraryIcons[id] = icon;
        action->setIcon(CPaletteIcon::ForPalette(icon, palette()));
    }
    connect(action, &QAction::triggered, this, [this, id] {
        if (m_onCommand)
            m_onCommand(id);
    });
    addAction(action); // shortcuts work while the menu bar is hidden too
    m_actions[id] = action;
    return action;
}

// Fills a menu recursively, in resource order. Each level connects its own aboutToShow, so opening
// a submenu runs the menu handler too.
void CMainFrame::AddMenuEntries(QMenu* menu, const std::vector<MenuNode>& entries,
                                const std::map<unsigned, std::string>& accelerators) {
    connect(menu, &QMenu::aboutToShow, this, [this] {
        if (m_onMenu)
            m_onMenu();
    });
    for (const MenuNode& entry : entries) {
        switch (entry.kind) {
        case MenuNode::Kind::kSeparator:
            menu->addSeparator();
            break;
        case MenuNode::Kind::kPopup:
            AddMenuEntries(menu->addMenu(TextOf(entry.text)), entry.children, accelerators);
            break;
        case MenuNode::Kind::kItem:
            menu->addAction(ActionFor(entry.id, entry.text, accelerators));
            break;
        }
    }
}

// Works in two passes: the first decides whether the icon theme can supply the pictures, the
// second adds the buttons. An id of 0 is a separator.
void CMainFrame::BuildToolBar(const CFrameResource& resource) {
    m_toolBar = new QToolBar(CResourceQt::Text(kToolbarCaptionId), this);
    // saveState and restoreState identify a tool bar by its object name; under another name a
    // saved layout would no longer apply to it.
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(true);
    m_toolBar->setFloatable(true);
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    // The button that shows the buttons a narrow window has no room for.
    if (auto* more = m_toolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(CResourceQt::Text(kToolbarMoreId));

    // The desktop's icon theme only when it has every picture, so that the
    // buttons never mix two styles.
    bool themeHasAll = true;
    for (const ToolbarButton& button : resource.Toolbar()) {
        if (button.id != 0 && (button.iconName.empty() ||
                               !QIcon::hasThemeIcon(QString::fromStdString(button.iconName))))
            themeHasAll = false;
    }
    m_themeIcons = themeHasAll;
    const std::map<unsigned, std::string> none;
    for (const ToolbarButton& button : resource.Toolbar()) {
        if (button.id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = ActionFor(button.id, std::string(), none);
        // A command absent from the menus was just created with empty text, so it takes its tool
        // tip as its name.
        if (action->text().isEmpty())
            action->setText(action->toolTip());
        if (m_themeIcons) {
            action->setIcon(QIcon::fromTheme(QString::fromStdString(button.iconName)));
            // The theme's pictures follow the theme's colours themselves.
            m_libraryIcons.erase(button.id);
        }
        m_toolBar->addAction(action);
    }
}

// Redraws from the stored originals rather than from the icons in use, which were already adapted
// to the earlier palette. Theme icons are not in the map and stay as they are.
void CMainFrame::FollowPalette() {
    for (const auto& [id, icon] : m_libraryIcons) {
        if (QAction* action = Action(id))
            action->setIcon(CPaletteIcon::ForPalette(icon, palette()));
    }
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        FollowPalette();
}

QAction* CMainFrame::Action(unsigned id) const {
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

QMenu* CMainFrame::SubMenu(int index) const {
    const QList<QAction*> popups = menuBar()->actions();
    if (index < 0 || index >= popups.size())
        return nullptr;
    return popups[index]->menu();
}

// Asks isHidden, not isVisible: while the frame itself is not shown yet, a tool bar that nobody
// hid still counts as visible. False before Create.
bool CMainFrame::ToolBarVisible() const {
    return m_toolBar != nullptr && !m_toolBar->isHidden();
}

bool CMainFrame::StatusBarVisible() const {
    return !statusBar()->isHidden();
}

void CMainFrame::SetToolBarVisible(bool visible) {
    if (m_toolBar != nullptr)
        m_toolBar->setVisible(visible);
}

void CMainFrame::SetStatusBarVisible(bool visible) {
    statusBar()->setVisible(visible);
}

std::string CMainFrame::SettingsPath() const {
    if (!m_settingsPath.empty())
        return m_settingsPath;
    std::string path;
    // No settings path: the placement is neither read nor saved.
    (void)GetWindowsSettingsPath(path);
    return path;
}

double CMainFrame::PixelRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    // FromScreen divides by this value, so it must stay above zero.
    return ratio > 0 ? ratio : 1.0;
}

// Rounds to the nearest pixel, halves away from zero: at a ratio of 1.5 the edge 101 becomes 152,
// and FromScreen turns 152 back into 101.
int CMainFrame::ToScreen(int logical, double ratio) {
    return static_cast<int>(std::lround(logical * ratio));
}

int CMainFrame::FromScreen(int pixels, double ratio) {
    return static_cast<int>(std::lround(pixels / ratio));
}

DesktopRect CMainFrame::Desktop() {
    DesktopRect desktop{0, 0, 800, 600};
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        desktop = DesktopRect{area.x(), area.y(), area.width(), area.height()};
    }
    return desktop;
}

// Needs Create to have run, since restoreState can only place a tool bar that exists. showCmd is
// set to normal first, so ShowRestored can be called with it even after false.
bool CMainFrame::RestoreWindowState(unsigned& showCmd) {
    showCmd = kShowNormal;
    const CWindowPlacementFile file(SettingsPath());
    if (!file.CheckVersion())
        return false;
    const std::string bars = file.ReadControlBars();
    if (!bars.empty())
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(bars)));
    bool haveRect = false;
    // The file holds the screen's own pixels (see CurrentPlacement).
    const double ratio = PixelRatio();
    const DesktopRect logical = Desktop();
    const DesktopRect desktop{ToScreen(logical.left, ratio), ToScreen(logical.top, ratio),
                              ToScreen(logical.width, ratio), ToScreen(logical.height, ratio)};
    const WindowPlacement placement = file.Read(desktop, haveRect);
    // Without a usable rectangle the window keeps its default place.
    if (haveRect && placement.HasNormalRect()) {
        // The edges are converted one by one and the size is taken from their difference, so right
        // and bottom land where their own rounding puts them.
        const int left = FromScreen(placement.left, ratio);
        const int top = FromScreen(placement.top, ratio);
        setGeometry(left, top, FromScreen(placement.right, ratio) - left,
                    FromScreen(placement.bottom, ratio) - top);
    }
    showCmd = placement.showCmd;
    // A maximised window that was minimised when closed comes back maximised: showCmd 2 with flag
    // 2 becomes 3. Without the flag, 2 is passed on and ShowRestored treats it as normal.
    if (showCmd == kShowMinimized && (placement.flags & kPlacementRestoreToMaximized) != 0)
        showCmd = kShowMaximized;
    return true;
}

void CMainFrame::ShowRestored(unsigned showCmd) {
    // A window closed while minimised comes back in its normal state rather
    // than hidden in the task bar.
    if (showCmd == kShowMaximized)
        showMaximized();
    else
        show();
    // The splash stays in front of the window that appeared after it.
    if (CSplashWnd* splash = CSplashWnd::Current())
        splash->raise();
}

WindowPlacement CMainFrame::CurrentPlacement() const {
    WindowPlacement placement;
    // geometry() of a maximised or minimised window is not its normal rectangle, so Qt is asked
    // for that one; if it has none valid, the current geometry is used.
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    const QRect area = normal.isValid() ? normal : geometry();
    // In the screen's own pixels, so that a window keeps its size on the
    // screen when the scale factor changes between runs.
    const double ratio = PixelRatio();
    placement.left = ToScreen(area.x(), ratio);
    placement.top = ToScreen(area.y(), ratio);
    // x plus width gives the exclusive right edge; QRect::right() would be one pixel less.
    placement.right = ToScreen(area.x() + area.width(), ratio);
    placement.bottom = ToScreen(area.y() + area.height(), ratio);
    placement.minX = kUnsetPosition;
    placement.minY = kUnsetPosition;
    placement.maxX = kUnsetPosition;
    placement.maxY = kUnsetPosition;
    if (isMinimized()) {
        placement.showCmd = kShowMinimized;
        // Qt keeps minimised and maximised as separate flags, so both can be set at once.
        placement.flags = isMaximized() ? kPlacementRestoreToMaximized : 0;
    } else {
        placement.showCmd = isMaximized() ? kShowMaximized : kShowNormal;
        placement.flags = 0;
    }
    return placement;
}

void CMainFrame::SaveWindowState() {
    const CWindowPlacementFile file(SettingsPath());
    file.Write(CurrentPlacement(), saveState().toBase64().toStdString());
}

std::string CMainFrame::FormatTitle(const std::string& frameTitle,
                                    const std::string& documentTitle) {
    if (documentTitle.empty())
        return frameTitle;
    // Where the person is comes first, as file managers name the folder
    // before the program.
    return documentTitle + " \u2013 " + frameTitle;
}

void CMainFrame::UpdateFrameTitle(const std::string& documentTitle) {
    const QString title = TextOf(FormatTitle(m_frameTitle, documentTitle));
    if (windowTitle() != title)
        setWindowTitle(title);
}

int CMainFrame::OnEvent(int, int, int) {
    return 1;
}

void CMainFrame::Activate() {
    // Only the minimised flag is cleared, so a maximised window returns maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // While a progress window or a dialog owns the program, it stays.
    if (m_closing || !isEnabled() || QApplication::activeModalWidget() != nullptr) {
        event->ignore();
        return;
    }
    // Never reset, so the state is saved and the close handler run at most once, even if another
    // close event arrives during the handler.
    m_closing = true;
    SaveWindowState();
    if (m_onClose)
        m_onClose();
    event->accept();
}
