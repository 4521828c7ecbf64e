#pragma once

#include <span>

class CArkletoApp;

// When a command is enabled.
enum class EnableRule {
    kAlways,
    kLoggedIn,
    kLoggedInJob,
    kLoggedInSelection,
    kLoggedInOneSelected,  // exactly one file
    kLoggedInPdfSelected,  // exactly one file, a PDF
    kLoggedInScanSelected, // one file or several, scans (JPEG, TIFF, PDF)
    kLoggedInThumbnails,
    kNoJob,
    kNotLoggedIn,
};

// What checks a command: the row's argument read as a display mode, sort
// key or thumbnail size equal to the current one, or a bar being shown.
enum class CheckRule {
    kNone,
    kDisplayMode,
    kSortKey,
    kThumbnailSize,
    kToolBar,
    kStatusBar,
};

// One command of the menus, the tool bar and the accelerators.
struct CommandRow {
    unsigned id;
    EnableRule enable;
    CheckRule check;
    void (CArkletoApp::*handler)(int);
    // The handler's argument (an event, mode, key or size); for a check
    // rule also the value that checks the command.
    int argument;
};

// Every command in one place: a new command is one row here.
class CCommandTable {
public:
    static std::span<const CommandRow> Rows();
    // Null for an ID that is not a command of the table.
    static const CommandRow* Find(unsigned id);
};
