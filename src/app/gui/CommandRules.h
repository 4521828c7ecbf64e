#pragma once

// The command table of the application without widgets: when each menu
// and tool bar command is enabled and checked, derived from one snapshot
// of the state, and the sort-key rule.

// What the enable and check rules read.
struct CommandState {
    bool loggedIn = false;
    bool jobRunning = false;
    bool selection = false;
    int selectedType = -1; // 0 jpg, 1 tif, 2 pdf, -1 other
    int displayMode = 0;
    int sortKey = 0;
    int thumbnailType = 1;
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
    int key = 0;
    int order = 0;
    int event = 0;
    int argument = 0;
};

class CCommandRules {
public:
    static CommandUpdate Evaluate(unsigned id, const CommandState& state);
    // Every command of the table, in table order.
    static const unsigned* Commands(int& count);
    // Sort key k (0..3) chosen with the current key, order and display
    // mode: another key sorts ascending by it (event 1024); the same key
    // flips the order (event 1025) in display mode 1 or while descending,
    // and otherwise changes nothing.
    static SortChange ChooseSortKey(int k, int currentKey, int currentOrder, int displayMode);
};
