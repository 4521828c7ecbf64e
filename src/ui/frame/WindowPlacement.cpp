/*
 * Converts a window placement to and from its keys in a settings file and moves a rectangle that
 * does not fit the desktop back onto it. Read parses the stored text with ParseRect and passes the
 * result through ApplyFallback; Write formats it with FormatRect and stores it together with the
 * version and the tool bar layout. Read does not look at the version itself, so CheckVersion has
 * to come first.
 */
#include "ui/frame/WindowPlacement.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "config/ProfileIO.h"

namespace {

constexpr const char* kApplicationSection = "Application";
constexpr const char* kVersionKey = "Version";
constexpr const char* kWindowSection = "Window";
constexpr const char* kRectKey = "Window.Rect";
constexpr const char* kShowKey = "Window.CmdShow";
constexpr const char* kFlagKey = "Window.Flag";
constexpr const char* kControlBarKey = "Window.ControlBar";
constexpr int kVersion = 1;

} // namespace

std::string CWindowPlacementFile::FormatRect(const WindowPlacement& p) {
    // Eight ints of up to 11 characters, seven commas and the terminator need at most 96 bytes.
    char text[128];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d,%d,%d", p.left, p.top, p.right, p.bottom,
                  p.minX, p.minY, p.maxX, p.maxY);
    return text;
}

// Parses into a local array and fills out only after the whole text was accepted, so a failure
// leaves out unchanged. Stream extraction skips blanks, so "10, 20" is read like "10,20", while a
// number too large for int fails.
bool CWindowPlacementFile::ParseRect(const std::string& text, WindowPlacement& out) {
    int values[8];
    std::istringstream stream(text);
    for (int i = 0; i < 8; ++i) {
        if (!(stream >> values[i]))
            return false;
        if (i < 7) {
            char comma = 0;
            if (!(stream >> comma) || comma != ',')
                return false;
        }
    }
    // Anything but blanks after the eighth number makes the text invalid, even a closing comma.
    std::string rest;
    if (stream >> rest)
        return false;
    out.left = values[0];
    out.top = values[1];
    out.right = values[2];
    out.bottom = values[3];
    out.minX = values[4];
    out.minY = values[5];
    out.maxX = values[6];
    out.maxY = values[7];
    return true;
}

// On a 1920 x 1080 desktop at (0, 0) this gives left 480, top 162, right 1440 and bottom 918.
// Multiplying before dividing keeps the integer percentages from becoming 0.
WindowPlacement CWindowPlacementFile::FallbackPlacement(const DesktopRect& desktop,
                                                        int borderWidth) {
    WindowPlacement placement;
    placement.left = desktop.left + desktop.width * 25 / 100;
    placement.top = desktop.top + desktop.height * 15 / 100;
    placement.right = desktop.left + desktop.width * 75 / 100;
    placement.bottom = desktop.top + desktop.height * 85 / 100;
    placement.minX = 0;
    placement.minY = 0;
    placement.maxX = -borderWidth;
    placement.maxY = -borderWidth;
    return placement;
}

bool CWindowPlacementFile::ApplyFallback(WindowPlacement& placement, const DesktopRect& desktop,
                                         int borderWidth) {
    const int desktopRight = desktop.left + desktop.width;
    const int desktopBottom = desktop.top + desktop.height;
    // Touching the edge already counts as outside: on a desktop 1920 wide, right = 1919 stays and
    // right = 1920 is replaced.
    if (placement.left >= 0 && placement.top >= 0 && placement.right < desktopRight &&
        placement.bottom < desktopBottom)
        return false;
    const WindowPlacement fallback = FallbackPlacement(desktop, borderWidth);
    // Copied one by one so that the caller's showCmd and flags survive.
    placement.left = fallback.left;
    placement.top = fallback.top;
    placement.right = fallback.right;
    placement.bottom = fallback.bottom;
    placement.minX = fallback.minX;
    placement.minY = fallback.minY;
    placement.maxX = fallback.maxX;
    placement.maxY = fallback.maxY;
    return true;
}

bool CWindowPlacementFile::CheckVersion() const {
    const CProfileIO profile(m_path);
    int version = 0;
    if (profile.ReadInt(kApplicationSection, kVersionKey, version) && version > 0)
        return true;
    ::unlink(m_path.c_str());
    return false;
}

WindowPlacement CWindowPlacementFile::Read(const DesktopRect& desktop, bool& haveRect) const {
    const CProfileIO profile(m_path);
    WindowPlacement placement{};
    placement.showCmd = 0;
    std::string rect;
    // Without a readable rectangle the coordinates stay 0 and HasNormalRect is false; the flags
    // and the show state are still read below.
    haveRect = profile.ReadString(kWindowSection, kRectKey, rect) && ParseRect(rect, placement);
    if (haveRect)
        ApplyFallback(placement, desktop);
    unsigned value = 0;
    placement.flags = profile.ReadUnsigned(kWindowSection, kFlagKey, value) ? value : 0;
    placement.showCmd = profile.ReadUnsigned(kWindowSection, kShowKey, value) ? value : kShowNormal;
    return placement;
}

std::string CWindowPlacementFile::ReadControlBars() const {
    const CProfileIO profile(m_path);
    std::string state;
    return profile.ReadString(kWindowSection, kControlBarKey, state) ? state : std::string();
}

bool CWindowPlacementFile::Write(const WindowPlacement& placement,
                                 const std::string& controlBars) const {
    CProfileIO profile(m_path);
    // When the update cannot begin, nothing is written; otherwise the result is that of EndUpdate.
    if (!profile.BeginUpdate())
        return false;
    profile.WriteInt(kApplicationSection, kVersionKey, kVersion);
    profile.WriteString(kWindowSection, kControlBarKey,
                        controlBars.empty() ? nullptr : controlBars.c_str());
    profile.WriteString(kWindowSection, kRectKey, FormatRect(placement).c_str());
    profile.WriteUnsigned(kWindowSection, kShowKey, placement.showCmd);
    profile.WriteUnsigned(kWindowSection, kFlagKey, placement.flags);
    return profile.EndUpdate();
}
