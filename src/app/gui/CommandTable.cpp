/*
 * Holds the one list that ties each command ID to its enable rule, check rule, handler and
 * argument. The application looks a row up to run a command, and the rules look up the same row to
 * enable or check its action, so both follow from a single entry. The rows are constant and hold
 * no state.
 */
#include "app/gui/CommandTable.h"

#include "app/AppEvents.h"
#include "app/CommandIds.h"
#include "app/ViewModes.h"
#include "app/gui/ArkletoApp.h"

// The argument has to suit both the handler and the check rule of its row. For kCmdSortBySize it
// is 2: OnSortKey receives it as the key to sort by, and the kSortKey rule checks the command
// while the current key is 2. Rows with the check rule kNone use it for the handler alone, and
// handlers without a use for it get 0.
std::span<const CommandRow> CCommandTable::Rows() {
    using E = EnableRule;
    using C = CheckRule;
    using A = CArkletoApp;
    // Inside the table's own member: the handlers are the application's
    // private members.
    static constexpr CommandRow kRows[] = {
        {kCmdConnect, E::kAlways, C::kNone, &A::OnConnect, 0},
        {kCmdReconnect, E::kLoggedIn, C::kNone, &A::OnReconnect, 0},
        {kCmdDisconnect, E::kLoggedIn, C::kNone, &A::OnDisconnectCommand, 0},
        {kCmdSuspendThumbnails, E::kLoggedInJob, C::kNone, &A::OnSendEvent,
         kEventSuspendThumbnails},
        {kCmdViewFile, E::kLoggedInOneSelected, C::kNone, &A::OnFileCommandShowing, kEventView},
        {kCmdOpenFile, E::kLoggedInOneSelected, C::kNone, &A::OnFileCommandShowing, kEventOpen},
        {kCmdRenameFile, E::kLoggedInOneSelected, C::kNone, &A::OnSendEvent, kEventRename},
        {kCmdDeleteFile, E::kLoggedInSelection, C::kNone, &A::OnSendEvent, kEventDelete},
        {kCmdCopyToFolder, E::kLoggedInSelection, C::kNone, &A::OnSendEvent, kEventCopyToFolder},
        {kCmdConvertPdf, E::kLoggedInPdfSelected, C::kNone, &A::OnSendEvent, kEventConvert},
        {kCmdMakeSearchable, E::kLoggedInScanSelected, C::kNone, &A::OnSendEvent,
         kEventMakeSearchable},
        {kCmdDisplayIcons, E::kLoggedIn, C::kDisplayMode, &A::OnDisplayMode,
         ToInt(DisplayMode::kIcons)},
        {kCmdDisplayDetails, E::kLoggedIn, C::kDisplayMode, &A::OnDisplayMode,
         ToInt(DisplayMode::kDetails)},
        {kCmdDisplayThumbnails, E::kLoggedIn, C::kDisplayMode, &A::OnDisplayMode,
         ToInt(DisplayMode::kThumbnails)},
        {kCmdSortByName, E::kLoggedIn, C::kSortKey, &A::OnSortKey, ToInt(SortKey::kName)},
        {kCmdSortByDate, E::kLoggedIn, C::kSortKey, &A::OnSortKey, ToInt(SortKey::kDate)},
        {kCmdSortBySize, E::kLoggedIn, C::kSortKey, &A::OnSortKey, ToInt(SortKey::kSize)},
        {kCmdSortByType, E::kLoggedIn, C::kSortKey, &A::OnSortKey, ToInt(SortKey::kType)},
        {kCmdThumbnailLarge, E::kLoggedInThumbnails, C::kThumbnailSize, &A::OnThumbnailType,
         ToInt(ThumbnailSize::kLarge)},
        {kCmdThumbnailMedium, E::kLoggedInThumbnails, C::kThumbnailSize, &A::OnThumbnailType,
         ToInt(ThumbnailSize::kMedium)},
        {kCmdThumbnailSmall, E::kLoggedInThumbnails, C::kThumbnailSize, &A::OnThumbnailType,
         ToInt(ThumbnailSize::kSmall)},
        {kCmdRefresh, E::kLoggedIn, C::kNone, &A::OnSendEvent, kEventRefresh},
        {kCmdPrinterSetup, E::kNoJob, C::kNone, &A::OnPrinterSetup, 0},
        {kCmdOptions, E::kNotLoggedIn, C::kNone, &A::OnOptions, 0},
        {kCmdBackup, E::kAlways, C::kNone, &A::OnBackup, 0},
        {kCmdRestore, E::kAlways, C::kNone, &A::OnRestore, 0},
        {kCmdShowLastLog, E::kNoJob, C::kNone, &A::OnShowLastLog, 0},
        {kCmdPdfSize, E::kNoJob, C::kNone, &A::OnPdfSize, 0},
        {kCmdAbout, E::kNoJob, C::kNone, &A::OnAbout, 0},
        {kCmdExit, E::kAlways, C::kNone, &A::OnExit, 0},
        {kCmdToggleToolbar, E::kAlways, C::kToolBar, &A::OnToggleToolBar, 0},
        {kCmdToggleStatusBar, E::kAlways, C::kStatusBar, &A::OnToggleStatusBar, 0},
    };
    // The span refers to the static array, so it and pointers to its rows stay valid for the whole
    // run.
    return kRows;
}

// Searches from the top, so with two rows of the same ID the first would win and the second never
// be reached; IDs have to be unique. The result points into the table and is not to be freed.
const CommandRow* CCommandTable::Find(unsigned id) {
    for (const CommandRow& row : Rows()) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}
