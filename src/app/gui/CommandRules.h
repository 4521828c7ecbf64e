#pragma once

#include "app/ViewModes.h"

// When each command of the table (app/gui/CommandTable.h) is enabled and
// checked, derived from one snapshot of the state, and the sort-key rule;
// no widgets.

// What the enable and check rules read.
struct CommandState {
    bool loggedIn = false;
    bool jobRunning = false;
    // A backup or restore (the thumbnail job is no such job).
    bool selection = false;
    // How many files are selected (1 with a selection, unless told).
    int selectedCount = 1;
    FileType selectedType = FileType::kOther;
    DisplayMode displayMode = DisplayMode::kIcons;
    SortKey sortKey = SortKey::kName;
    ThumbnailSize thumbnailType = ThumbnailSize::kMedium;
    bool toolBarVisible = true;
    bool statusBarVisible = true;
};

// The state of one command's action.
struct CommandUpdate {
    bool known = false;
    bool enabled = false;
    bool checkable = false;
    bool checked = false;
};

// What choosing a sort key does: the new key and order, and the event to
// send (0 for none) with its argument.
struct SortChange {
    SortKey key = SortKey::kName;
    int order = 0;
    int event = 0;
    int argument = 0;
};

class CCommandRules {
public:
    static CommandUpdate Evaluate(unsigned id, const CommandState& state);
    // Every command of the table, in table order.
    static const unsigned* Commands(int& count);
    // Sort key k chosen with the current key, order (1 descending) and
    // display mode: another key sorts ascending by it (event 1024); the
    // same key flips the order (event 1025) in the details mode or while
    // descending, and otherwise changes nothing.
    static SortChange ChooseSortKey(SortKey k, SortKey currentKey, int currentOrder,
                                    DisplayMode displayMode);
};
