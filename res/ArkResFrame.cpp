// The main window's menus, tool bar and accelerators and the texts of the
// dialog templates, as text data: one entry a line, fields separated by a
// tab. A translated library changes only the texts after the IDs.
//
// Menu (type 4):        POPUP <tab> text / ITEM <tab> id <tab> text /
//                       SEPARATOR / END (closes the innermost POPUP)
// Accelerators (type 9): id <tab> key sequence in portable form ("Ctrl+O")
// Tool bar (type 241):  BUTTON <tab> id <tab> freedesktop icon name / SEPARATOR
// Dialog (type 5):      CAPTION <tab> text / control id <tab> text
// A '&' marks the mnemonic of the letter after it.
// The menus, accelerators and tool bar are written as lines naming the
// program's command constants and turned into that text once, when first
// asked for.

#include <array>
#include <iterator>
#include <span>
#include <string>

#include "ArkResInternal.h"
#include "app/CommandIds.h"

namespace {

// These numbers must match the ones in ArkRes.cpp: ArkRes_FindResource passes its type on
// unchanged, and a type that IsTextType does not list never gets here.
constexpr unsigned kMenu = 4;
constexpr unsigned kDialog = 5;
constexpr unsigned kAccelerators = 9;
constexpr unsigned kToolbar = 241;

// One line of a menu, accelerator or tool bar resource.
struct Line {
    // The kind decides which of the other fields RenderLine reads: a popup uses only the text, an
    // item, button or key uses the ID and the text, a separator or end uses neither.
    enum class Kind { kPopup, kItem, kSeparator, kEnd, kButton, kKey };
    Kind kind;
    unsigned id;
    // Null for separators and ends, so RenderLine must not touch it for those two kinds.
    const char* text; // the item's text, the icon name or the key sequence
};

constexpr Line Popup(const char* text) {
    return {Line::Kind::kPopup, 0, text};
}
constexpr Line Item(unsigned id, const char* text) {
    return {Line::Kind::kItem, id, text};
}
constexpr Line Separator() {
    return {Line::Kind::kSeparator, 0, nullptr};
}
// Every Popup needs its own End. In kOtherMenus the End after "by &Type" closes only "Arrange
// &Files"; the View popup around it stays open until the End before "&Tools".
constexpr Line End() {
    return {Line::Kind::kEnd, 0, nullptr};
}
constexpr Line Button(unsigned id, const char* iconName) {
    return {Line::Kind::kButton, id, iconName};
}
constexpr Line Key(unsigned id, const char* sequence) {
    return {Line::Kind::kKey, id, sequence};
}

// Appends one finished line, newline included. For example an item with ID 7 and text "&Open"
// becomes ITEM, tab, 7, tab, &Open. There is no default case, so a new Kind without a case here
// would vanish from the text.
void RenderLine(const Line& line, std::string& text) {
    switch (line.kind) {
    case Line::Kind::kPopup:
        // The explicit std::string is needed because two plain character pointers cannot be added;
        // in the other cases std::to_string supplies the string.
        text += std::string("POPUP\t") + line.text + "\n";
        break;
    case Line::Kind::kItem:
        text += "ITEM\t" + std::to_string(line.id) + "\t" + line.text + "\n";
        break;
    case Line::Kind::kSeparator:
        text += "SEPARATOR\n";
        break;
    case Line::Kind::kEnd:
        text += "END\n";
        break;
    case Line::Kind::kButton:
        text += "BUTTON\t" + std::to_string(line.id) + "\t" + line.text + "\n";
        break;
    case Line::Kind::kKey:
        // Accelerator lines carry no keyword in front: their resource holds nothing but keys, so
        // the ID comes first.
        text += std::to_string(line.id) + "\t" + line.text + "\n";
        break;
    }
}

// A resource written as lines: up to three runs, one after the other.
using Parts = std::array<std::span<const Line>, 3>;

// Joins the runs in array order with nothing between them. Runs left out of the initializer are
// empty spans and add nothing, so a resource with one run needs no special case, and one without
// runs gives an empty string.
std::string Render(const Parts& parts) {
    std::string text;
    for (std::span<const Line> lines : parts) {
        for (const Line& line : lines)
            RenderLine(line, text);
    }
    return text;
}

// Popup 1 of menu 128, the file list's context menu, and menu 1 on its own.
constexpr Line kFileMenu[] = {
    Popup("&File"),
    Item(kCmdViewFile, "&View"),
    Item(kCmdOpenFile, "&Open"),
    Item(kCmdCopyToFolder, "&Copy to Folder..."),
    Separator(),
    Item(kCmdRenameFile, "Re&name..."),
    Item(kCmdDeleteFile, "&Delete"),
    Separator(),
    Item(kCmdConvertPdf, "Convert &PDF..."),
    Item(kCmdMakeSearchable, "Make &Searchable PDF..."),
    End(),
};

// Comes first in menu 128, which makes the file menu after it popup 1, counting from 0. Putting
// another popup in front would shift that position.
constexpr Line kPrinterMenu[] = {
    Popup("&Printer"),
    Item(kCmdConnect, "&Connect..."),
    Item(kCmdReconnect, "&Reconnect"),
    Item(kCmdDisconnect, "&Disconnect"),
    Separator(),
    Item(kCmdExit, "E&xit"),
    End(),
};

// The popups after the file menu.
constexpr Line kOtherMenus[] = {
    Popup("&View"),
    Item(kCmdToggleToolbar, "&Toolbar"),
    Item(kCmdToggleStatusBar, "&Status Bar"),
    Separator(),
    Item(kCmdDisplayIcons, "Lar&ge Icons"),
    Item(kCmdDisplayDetails, "&Details"),
    Item(kCmdDisplayThumbnails, "T&humbnails"),
    Separator(),
    Popup("Arrange &Files"),
    Item(kCmdSortByName, "by &Name"),
    Item(kCmdSortByDate, "by &Date"),
    Item(kCmdSortBySize, "by &Size"),
    Item(kCmdSortByType, "by &Type"),
    End(),
    Popup("Thumbnail Si&ze"),
    Item(kCmdThumbnailLarge, "&Large"),
    Item(kCmdThumbnailMedium, "&Medium"),
    Item(kCmdThumbnailSmall, "&Small"),
    End(),
    Separator(),
    Item(kCmdRefresh, "&Refresh"),
    Item(kCmdSuspendThumbnails, "Sto&p Thumbnails"),
    End(),
    Popup("&Tools"),
    Item(kCmdBackup, "&Backup..."),
    Item(kCmdRestore, "&Restore..."),
    Item(kCmdShowLastLog, "Show &Last Log"),
    Separator(),
    Item(kCmdPrinterSetup, "&Printer Setup..."),
    Item(kCmdOptions, "&Options..."),
    Item(kCmdPdfSize, "PDF Display Si&ze..."),
    End(),
    Popup("&Help"),
    Item(kCmdAbout, "&About Ark Toolkit..."),
    End(),
};

constexpr Line kMainAccelerators[] = {
    Key(kCmdConnect, "Ctrl+O"), Key(kCmdReconnect, "Ctrl+R"), Key(kCmdDisconnect, "Ctrl+D"),
    Key(kCmdRenameFile, "F2"),  Key(kCmdDeleteFile, "Del"),   Key(kCmdRefresh, "F5"),
    Key(kCmdAbout, "F1"),       Key(kCmdExit, "Ctrl+Q"),      Key(kCmdCopyToFolder, "Ctrl+Shift+C"),
};

// The buttons name icons and carry no caption. Their commands all appear in menu 128 too, where
// the readable wording is kept.
constexpr Line kMainToolbar[] = {
    Button(kCmdConnect, "network-connect"),
    Button(kCmdDisconnect, "network-disconnect"),
    Separator(),
    Button(kCmdRefresh, "view-refresh"),
    Button(kCmdSuspendThumbnails, "process-stop"),
    Separator(),
    Button(kCmdViewFile, "document-print-preview"),
    Button(kCmdOpenFile, "document-open"),
    Button(kCmdDeleteFile, "edit-delete"),
    Separator(),
    Button(kCmdDisplayIcons, "view-list-icons"),
    Button(kCmdDisplayDetails, "view-list-details"),
    Button(kCmdDisplayThumbnails, "view-preview"),
    Separator(),
    Button(kCmdBackup, "document-save"),
    Button(kCmdRestore, "document-revert"),
    Separator(),
    Button(kCmdAbout, "help-about"),
};

// The adjacent literals join into one string, so each entry needs its own newline or it would run
// into the next. The spaces before the newlines of 1003 and 1002 belong to those texts.
constexpr const char kAboutDialog[] = "CAPTION\tAbout Ark Toolkit\n"
                                      "5508\tArk Toolkit\n"
                                      "1003\tApplication Version \n"
                                      "1002\tResource Module Version \n"
                                      "1\tOK\n";

// Control IDs count only within their dialog: 1501 is the cache folder here, the current file in
// kJobProgressDialog and the printer in kConnectDialog. The mnemonics F, B, K, E, S, D and M are
// all different, which a new or translated text has to preserve.
constexpr const char kOptionsDialog[] = "CAPTION\tOptions\n"
                                        "1501\tCache &folder:\n"
                                        "1120\t&Browse...\n"
                                        "1123\t&Keep copies of printer files on this computer\n"
                                        "1124\tKeep them after the program &ends\n"
                                        "1502\tCache &size limit (MB):\n"
                                        "1121\t&Defaults\n"
                                        "1122\tE&mpty Now\n"
                                        "1\tOK\n"
                                        "2\tCancel\n";

// No text here has a mnemonic; Cancel, control 2, is the one button with a text.
constexpr const char kJobProgressDialog[] = "CAPTION\tArk Toolkit\n"
                                            "1501\tCurrent file:\n"
                                            "1502\tAll files:\n"
                                            "2\tCancel\n";

constexpr const char kProgressDialog[] = "CAPTION\tArk Toolkit\n"
                                         "2\tCancel\n";

constexpr const char kPdfSizeDialog[] =
    "CAPTION\tPDF Display Size\n"
    "1140\t&Draw pages only of PDF files with at most 1 MB per page\n"
    "1\tOK\n"
    "2\tCancel\n";

// A caption alone: this resource supplies no text for a button or any other control.
constexpr const char kWaitMessageDialog[] = "CAPTION\tArk Toolkit\n";

// The password takes W as its mnemonic because P already belongs to the printer.
constexpr const char kConnectDialog[] = "CAPTION\tConnect\n"
                                        "1501\t&Printer:\n"
                                        "1502\tAddress:\n"
                                        "1503\t&Box:\n"
                                        "1024\tPass&word:\n"
                                        "1\tOK\n"
                                        "2\tCancel\n";

constexpr const char kRenameDialog[] = "CAPTION\tRename\n"
                                       "1110\t&New name:\n"
                                       "1111\tExtension\n"
                                       "1\tOK\n"
                                       "2\tCancel\n";

constexpr const char kPrinterSetupDialog[] = "CAPTION\tPrinter Setup\n"
                                             "1501\t&Printer name:\n"
                                             "1502\t&IP address or host name:\n"
                                             "1503\tPrinter &list:\n"
                                             "1052\t&New\n"
                                             "1050\t&Delete\n"
                                             "1053\t&Up\n"
                                             "1051\tDo&wn\n"
                                             "1\tOK\n"
                                             "2\tCancel\n";

constexpr const char kLogViewerDialog[] = "CAPTION\tArk Toolkit\n"
                                          "1\tOK\n";

// W again marks the password, since P is the printer's letter here as well.
constexpr const char kJobDialog[] = "CAPTION\tBackup\n"
                                    "1501\t&Printer:\n"
                                    "1502\tAddress:\n"
                                    "1152\tAdministrator pass&word:\n"
                                    "1503\t&Folder:\n"
                                    "1156\t&Browse...\n"
                                    "1\tOK\n"
                                    "2\tCancel\n";

// Either text as it stands or lines to render.
struct TextResource {
    // The ID alone does not identify a resource: 128 stands for a menu, an accelerator table and a
    // tool bar, so a lookup has to compare the type too.
    unsigned id;
    unsigned type;
    // Null means that the text has to be rendered from lines; the dialogs set it and leave lines
    // empty.
    const char* text;
    // The spans only point at the line arrays, which have static storage and so stay valid for as
    // long as this table does.
    Parts lines;
};

// The lookup takes the first match, so each pair of ID and type may appear only once; otherwise
// the order of entries is free. Within an entry the order of the runs is the order of the popups.
constexpr TextResource kResources[] = {
    {128, kMenu, nullptr, {kPrinterMenu, kFileMenu, kOtherMenus}},
    {1, kMenu, nullptr, {kFileMenu}},
    {128, kAccelerators, nullptr, {kMainAccelerators}},
    {128, kToolbar, nullptr, {kMainToolbar}},
    {101, kDialog, kAboutDialog, {}},
    {102, kDialog, kConnectDialog, {}},
    {103, kDialog, kRenameDialog, {}},
    {104, kDialog, kPrinterSetupDialog, {}},
    {105, kDialog, kOptionsDialog, {}},
    {106, kDialog, kJobProgressDialog, {}},
    {107, kDialog, kProgressDialog, {}},
    {130, kDialog, kLogViewerDialog, {}},
    {180, kDialog, kPdfSizeDialog, {}},
    {181, kDialog, kJobDialog, {}},
    {182, kDialog, kWaitMessageDialog, {}},
};

const char* TextOf(std::size_t index) {
    // The first call renders all entries at once, and the language makes other threads wait until
    // that is done. The array is not changed afterwards, so the pointers from c_str() stay valid
    // after the function returns.
    static const auto rendered = [] {
        std::array<std::string, std::size(kResources)> all;
        // rendered runs parallel to kResources, so one index serves both; a dialog's slot holds an
        // empty string that is never handed out.
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = Render(kResources[i].lines);
        return all;
    }();
    const TextResource& resource = kResources[index];
    return resource.text != nullptr ? resource.text : rendered[index].c_str();
}

} // namespace

// Scans the table for the exact pair and returns zero-terminated text, which ArkRes_FindResource
// relies on when it measures it with strlen. ID 1 exists only as a menu, so asking for it as
// accelerators gives null, which becomes a result of 0 there.
const char* ArkResTextResource(unsigned id, unsigned type) {
    for (std::size_t i = 0; i < std::size(kResources); ++i) {
        if (kResources[i].id == id && kResources[i].type == type)
            return TextOf(i);
    }
    return nullptr;
}
