#pragma once

#include <string>

// The placement of the main window as the window settings file keeps it:
// the normal rectangle (right and bottom exclusive), the minimised and
// maximised positions, the show state and the placement flags.
struct WindowPlacement {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;
    unsigned showCmd = 1;
    unsigned flags = 0;

    bool HasNormalRect() const { return right > left && bottom > top; }
};

// Show states and flags of a placement.
inline constexpr unsigned kShowNormal = 1;
inline constexpr unsigned kShowMinimized = 2;
inline constexpr unsigned kShowMaximized = 3;
inline constexpr unsigned kPlacementRestoreToMaximized = 2;

// The desktop rectangle the fallback is measured against.
struct DesktopRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Reading and writing the window keys of "Arkwin.ini" (sections
// Application and Window). Qt-free; the main frame maps the placement onto
// its window.
class CWindowPlacementFile {
public:
    explicit CWindowPlacementFile(std::string path) : m_path(std::move(path)) {}

    // Application/Version above 0. Otherwise the whole file is deleted and
    // the result is false: no valid saved state exists.
    bool CheckVersion() const;
    // Window.Rect (when it can be read), Window.Flag (default 0) and
    // Window.CmdShow (default 1). A rectangle outside the desktop is
    // replaced by the 25/15/75/85 % rectangle. haveRect tells whether
    // Window.Rect could be read.
    WindowPlacement Read(const DesktopRect& desktop, bool& haveRect) const;
    // The tool bar layout kept under Window.ControlBar; "" when none.
    std::string ReadControlBars() const;

    // Version = 1, Window.ControlBar, then Window.Rect, Window.CmdShow and
    // Window.Flag, in one atomic rewrite that keeps the file's other keys.
    bool Write(const WindowPlacement& placement, const std::string& controlBars) const;

    // "%d,%d,%d,%d,%d,%d,%d,%d"
    static std::string FormatRect(const WindowPlacement& placement);
    // Eight integers separated by commas; false otherwise.
    [[nodiscard]] static bool ParseRect(const std::string& text, WindowPlacement& out);
    // Replaces the normal rectangle by left 25 %, top 15 %, right 75 %,
    // bottom 85 % of the desktop (integer arithmetic), the minimised
    // position by (0, 0) and the maximised one by minus the border width,
    // when left or top is negative or right or bottom reaches the desktop's
    // edge. True when it replaced.
    static bool ApplyFallback(WindowPlacement& placement, const DesktopRect& desktop,
                              int borderWidth = 1);
    static WindowPlacement FallbackPlacement(const DesktopRect& desktop, int borderWidth = 1);

private:
    std::string m_path;
};
