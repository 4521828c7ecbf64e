/*
 * Turns a table row and a state snapshot into what an action shows, and decides what choosing a
 * sort key does. Nothing here keeps or changes application state: the caller passes the state in
 * and applies the result, so the rules can be tried without a window.
 */
#include "app/gui/CommandRules.h"

#include <vector>

#include "app/AppEvents.h"
#include "app/gui/CommandTable.h"

namespace {

bool IsEnabled(EnableRule rule, const CommandState& s) {
    switch (rule) {
    case EnableRule::kAlways:
        return true;
    case EnableRule::kLoggedIn:
        return s.loggedIn;
    case EnableRule::kLoggedInJob:
        return s.loggedIn && s.jobRunning;
    case EnableRule::kLoggedInSelection:
        return s.loggedIn && s.selection;
    case EnableRule::kLoggedInOneSelected:
        return s.loggedIn && s.selection && s.selectedCount == 1;
    case EnableRule::kLoggedInPdfSelected:
        return s.loggedIn && s.selection && s.selectedCount == 1 &&
               s.selectedType == FileType::kPdf;
    case EnableRule::kLoggedInScanSelected:
        // The list shows no other kind of file; one selected file says its type.
        return s.loggedIn && s.selection &&
               (s.selectedCount > 1 || s.selectedType != FileType::kOther);
    case EnableRule::kLoggedInThumbnails:
        return s.loggedIn && s.displayMode == DisplayMode::kThumbnails;
    case EnableRule::kNoJob:
        return !s.jobRunning;
    case EnableRule::kNotLoggedIn:
        return !s.loggedIn;
    }
    // Reached only by a value outside the enumeration; such a command stays disabled.
    return false;
}

// The value is the row's argument, so commands sharing a rule exclude each other: with sortKey
// kSize (2), only the row with argument 2 is checked.
bool IsChecked(CheckRule rule, int value, const CommandState& s) {
    switch (rule) {
    case CheckRule::kNone:
        return false;
    case CheckRule::kDisplayMode:
        return ToInt(s.displayMode) == value;
    case CheckRule::kSortKey:
        return ToInt(s.sortKey) == value;
    case CheckRule::kThumbnailSize:
        return ToInt(s.thumbnailType) == value;
    case CheckRule::kToolBar:
        return s.toolBarVisible;
    case CheckRule::kStatusBar:
        return s.statusBarVisible;
    }
    return false;
}

} // namespace

CommandUpdate CCommandRules::Evaluate(unsigned id, const CommandState& state) {
    const CommandRow* row = CCommandTable::Find(id);
    // The default result has known false, which tells the caller to leave the action alone rather
    // than disable it.
    if (row == nullptr)
        return CommandUpdate{};
    CommandUpdate update;
    update.known = true;
    update.enabled = IsEnabled(row->enable, state);
    update.checkable = row->check != CheckRule::kNone;
    update.checked = IsChecked(row->check, row->argument, state);
    return update;
}

const unsigned* CCommandRules::Commands(int& count) {
    // Built at the first call and kept, so the returned pointer stays valid after the return.
    static const std::vector<unsigned> ids = [] {
        std::vector<unsigned> all;
        for (const CommandRow& row : CCommandTable::Rows())
            all.push_back(row.id);
        return all;
    }();
    count = static_cast<int>(ids.size());
    return ids.data();
}

SortChange CCommandRules::ChooseSortKey(SortKey k, SortKey currentKey, int currentOrder,
                                        DisplayMode displayMode) {
    SortChange change{currentKey, currentOrder, 0, 0};
    // A new key drops the old order: kSize chosen while sorted by name descending gives order 0
    // and argument 2.
    if (k != currentKey) {
        change.key = k;
        change.order = 0;
        change.event = kEventSortKey;
        change.argument = ToInt(k);
        return change;
    }
    // In icons mode a descending list can thus be turned back to ascending, but not the other way:
    // order 1 becomes 0, and choosing the key once more gives event 0.
    if (displayMode == DisplayMode::kDetails || currentOrder == 1) {
        change.order = currentOrder == 0 ? 1 : 0;
        change.event = kEventSortOrder;
        change.argument = change.order;
    }
    return change;
}
