#include "app/gui/CommandRules.h"

#include <array>
#include <iterator>

#include "app/AppEvents.h"
#include "ui/CommandIds.h"

namespace {

enum class Enable {
    kAlways,
    kLoggedIn,
    kLoggedInJob,
    kLoggedInSelection,
    kLoggedInPdfSelected,
    kLoggedInThumbnails,
    kNoJob,
    kNotLoggedIn,
};

enum class Check {
    kNone,
    kDisplayMode,
    kSortKey,
    kThumbnailType,
    kToolBar,
    kStatusBar,
};

struct CommandRule {
    unsigned id;
    Enable enable;
    Check check;
    int value; // the mode, key or type that checks the command
};

constexpr CommandRule kRules[] = {
    {kCmdConnect, Enable::kAlways, Check::kNone, 0},
    {kCmdReconnect, Enable::kLoggedIn, Check::kNone, 0},
    {kCmdDisconnect, Enable::kLoggedIn, Check::kNone, 0},
    {kCmdSuspendThumbnails, Enable::kLoggedInJob, Check::kNone, 0},
    {kCmdViewFile, Enable::kLoggedInSelection, Check::kNone, 0},
    {kCmdOpenFile, Enable::kLoggedInSelection, Check::kNone, 0},
    {kCmdRenameFile, Enable::kLoggedInSelection, Check::kNone, 0},
    {kCmdDeleteFile, Enable::kLoggedInSelection, Check::kNone, 0},
    {kCmdConvertPdf, Enable::kLoggedInPdfSelected, Check::kNone, 0},
    {kCmdDisplayIcons, Enable::kLoggedIn, Check::kDisplayMode, 0},
    {kCmdDisplayDetails, Enable::kLoggedIn, Check::kDisplayMode, 1},
    {kCmdDisplayThumbnails, Enable::kLoggedIn, Check::kDisplayMode, 2},
    {kCmdSortByName, Enable::kLoggedIn, Check::kSortKey, 0},
    {kCmdSortByDate, Enable::kLoggedIn, Check::kSortKey, 1},
    {kCmdSortBySize, Enable::kLoggedIn, Check::kSortKey, 2},
    {kCmdSortByType, Enable::kLoggedIn, Check::kSortKey, 3},
    {kCmdThumbnailLarge, Enable::kLoggedInThumbnails, Check::kThumbnailType, 2},
    {kCmdThumbnailMedium, Enable::kLoggedInThumbnails, Check::kThumbnailType, 1},
    {kCmdThumbnailSmall, Enable::kLoggedInThumbnails, Check::kThumbnailType, 0},
    {kCmdRefresh, Enable::kLoggedIn, Check::kNone, 0},
    {kCmdPrinterSetup, Enable::kNoJob, Check::kNone, 0},
    {kCmdOptions, Enable::kNotLoggedIn, Check::kNone, 0},
    {kCmdBackup, Enable::kAlways, Check::kNone, 0},
    {kCmdRestore, Enable::kAlways, Check::kNone, 0},
    {kCmdPdfSize, Enable::kNoJob, Check::kNone, 0},
    {kCmdAbout, Enable::kNoJob, Check::kNone, 0},
    {kCmdExit, Enable::kAlways, Check::kNone, 0},
    {kCmdToggleToolbar, Enable::kAlways, Check::kToolBar, 0},
    {kCmdToggleStatusBar, Enable::kAlways, Check::kStatusBar, 0},
};

constexpr auto kCommandIds = [] {
    std::array<unsigned, std::size(kRules)> ids{};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = kRules[i].id;
    return ids;
}();

constexpr int kPdfType = 2;
constexpr int kThumbnailMode = 2;
constexpr int kDetailsMode = 1;

bool IsEnabled(Enable rule, const CommandState& s) {
    switch (rule) {
    case Enable::kAlways:
        return true;
    case Enable::kLoggedIn:
        return s.loggedIn;
    case Enable::kLoggedInJob:
        return s.loggedIn && s.jobRunning;
    case Enable::kLoggedInSelection:
        return s.loggedIn && s.selection;
    case Enable::kLoggedInPdfSelected:
        return s.loggedIn && s.selection && s.selectedType == kPdfType;
    case Enable::kLoggedInThumbnails:
        return s.loggedIn && s.displayMode == kThumbnailMode;
    case Enable::kNoJob:
        return !s.jobRunning;
    case Enable::kNotLoggedIn:
        return !s.loggedIn;
    }
    return false;
}

bool IsChecked(Check rule, int value, const CommandState& s) {
    switch (rule) {
    case Check::kNone:
        return false;
    case Check::kDisplayMode:
        return s.displayMode == value;
    case Check::kSortKey:
        return s.sortKey == value;
    case Check::kThumbnailType:
        return s.thumbnailType == value;
    case Check::kToolBar:
        return s.toolBarVisible;
    case Check::kStatusBar:
        return s.statusBarVisible;
    }
    return false;
}

} // namespace

CommandUpdate CCommandRules::Evaluate(unsigned id, const CommandState& state) {
    for (const CommandRule& rule : kRules) {
        if (rule.id != id)
            continue;
        CommandUpdate update;
        update.known = true;
        update.enabled = IsEnabled(rule.enable, state);
        update.checkable = rule.check != Check::kNone;
        update.checked = IsChecked(rule.check, rule.value, state);
        return update;
    }
    return CommandUpdate{};
}

const unsigned* CCommandRules::Commands(int& count) {
    count = static_cast<int>(std::size(kCommandIds));
    return kCommandIds.data();
}

SortChange CCommandRules::ChooseSortKey(int k, int currentKey, int currentOrder, int displayMode) {
    SortChange change{currentKey, currentOrder, 0, 0};
    if (k != currentKey) {
        change.key = k;
        change.order = 0;
        change.event = kEventSortKey;
        change.argument = k;
        return change;
    }
    if (displayMode == kDetailsMode || currentOrder == 1) {
        change.order = currentOrder == 0 ? 1 : 0;
        change.event = kEventSortOrder;
        change.argument = change.order;
    }
    return change;
}
