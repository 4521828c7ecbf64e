#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <string>

#include "ui/frame/WindowPlacement.h"

class CFrameResource;
class QAction;
class QLabel;
class QMenu;
class QToolBar;
struct MenuNode;

// The program's one top-level window: menu bar, tool bar and status bar
// built from the frame resource of the language resource library, the
// title rule, the placement and tool bar layout kept in "Arkwin.ini", and
// the splash while the program starts. Commands go to the application
// through the command handler; the application keeps the actions' states.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    using CommandHandler = std::function<void(unsigned id)>;

    CMainFrame();
    ~CMainFrame() override;

    // OnCreate: the splash, the tool bar (caption 5022, dockable on every
    // side), the status bar with the stretching message pane and the menu
    // bar. False when the resource has no menu or no tool bar button.
    [[nodiscard]] bool Create(const CFrameResource& resource);

    void SetCommandHandler(CommandHandler handler) { m_onCommand = std::move(handler); }
    // The application's close handler: runs after the state was saved.
    void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }
    // Runs before a menu opens, so that its states are current.
    void SetMenuHandler(std::function<void()> handler) { m_onMenu = std::move(handler); }

    // The action of a command; null for an unknown one.
    QAction* Action(unsigned id) const;
    const std::map<unsigned, QAction*>& Actions() const { return m_actions; }
    // Popup index of the menu bar (1 is the file list's context menu).
    QMenu* SubMenu(int index) const;
    QToolBar* ToolBar() const { return m_toolBar; }
    bool ToolBarVisible() const;
    bool StatusBarVisible() const;
    void SetToolBarVisible(bool visible);
    void SetStatusBarVisible(bool visible);
    // Icons came from the desktop's icon theme (else the library's).
    bool UsesThemeIcons() const { return m_themeIcons; }

    // The window settings file; default: the settings' Arkwin.ini.
    void SetWindowSettingsPath(std::string path) { m_settingsPath = std::move(path); }
    // False (the window keeps its default place) when no valid state was
    // saved; otherwise applies the tool bar layout and the placement.
    bool RestoreWindowState(unsigned& showCmd);
    void SaveWindowState();
    // Shows the window in the state RestoreWindowState returned.
    void ShowRestored(unsigned showCmd);
    WindowPlacement CurrentPlacement() const;
    static DesktopRect Desktop();
    // Screen pixels per pixel of the window system's scale (QT_SCALE_FACTOR
    // and the like); the window settings file keeps screen pixels.
    static double PixelRatio();
    static int ToScreen(int logical, double ratio);
    static int FromScreen(int pixels, double ratio);

    // The frame title alone, or "document – frame" with the document title; the
    // window text changes only when it differs.
    void UpdateFrameTitle(const std::string& documentTitle);
    static std::string FormatTitle(const std::string& frameTitle, const std::string& documentTitle);
    const std::string& FrameTitle() const { return m_frameTitle; }

    // The main window accepts every application event and does nothing.
    int OnEvent(int event, int a, int b);

    // Raises the window for a second start of the program: restored when
    // minimised, in front, active.
    void Activate();

protected:
    void closeEvent(QCloseEvent* event) override;
    // A new palette (a dark theme) redraws the library's pictures for it.
    void changeEvent(QEvent* event) override;

private:
    QAction* ActionFor(unsigned id, const std::string& text,
                       const std::map<unsigned, std::string>& accelerators);
    void AddMenuEntries(QMenu* menu, const std::vector<MenuNode>& entries,
                        const std::map<unsigned, std::string>& accelerators);
    void BuildToolBar(const CFrameResource& resource);
    // The library's pictures as the current palette needs them.
    void FollowPalette();
    std::string SettingsPath() const;

    CommandHandler m_onCommand;
    std::function<void()> m_onClose;
    std::function<void()> m_onMenu;
    std::map<unsigned, QAction*> m_actions;
    std::map<unsigned, QIcon> m_libraryIcons; // as the library draws them
    std::string m_frameTitle;
    std::string m_settingsPath;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_idle = nullptr;
    bool m_themeIcons = false;
    bool m_closing = false;
};
