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

#include <cstring>
#include <iterator>

#include "ArkResInternal.h"

namespace {

constexpr unsigned kMenu = 4;
constexpr unsigned kDialog = 5;
constexpr unsigned kAccelerators = 9;
constexpr unsigned kToolbar = 241;

constexpr const char kMainMenu[] = "POPUP\t&Printer\n"
                                   "ITEM\t32771\t&Connect...\n"
                                   "ITEM\t32772\t&Reconnect\n"
                                   "ITEM\t32773\t&Disconnect\n"
                                   "SEPARATOR\n"
                                   "ITEM\t57665\tE&xit\n"
                                   "END\n"
                                   "POPUP\t&File\n"
                                   "ITEM\t32781\t&View\n"
                                   "ITEM\t32782\t&Open\n"
                                   "SEPARATOR\n"
                                   "ITEM\t32783\tRe&name...\n"
                                   "ITEM\t32784\t&Delete\n"
                                   "SEPARATOR\n"
                                   "ITEM\t32785\tCon&vert PDF...\n"
                                   "END\n"
                                   "POPUP\t&View\n"
                                   "ITEM\t59392\t&Toolbar\n"
                                   "ITEM\t59393\t&Status Bar\n"
                                   "SEPARATOR\n"
                                   "ITEM\t32801\tLar&ge Icons\n"
                                   "ITEM\t32802\t&Details\n"
                                   "ITEM\t32803\tT&humbnails\n"
                                   "SEPARATOR\n"
                                   "POPUP\tArrange &Files\n"
                                   "ITEM\t32810\tby &Name\n"
                                   "ITEM\t32811\tby &Date\n"
                                   "ITEM\t32812\tby &Size\n"
                                   "ITEM\t32813\tby &Type\n"
                                   "END\n"
                                   "POPUP\tThumbnail Si&ze\n"
                                   "ITEM\t32820\t&Large\n"
                                   "ITEM\t32821\t&Medium\n"
                                   "ITEM\t32822\t&Small\n"
                                   "END\n"
                                   "SEPARATOR\n"
                                   "ITEM\t32830\t&Refresh\n"
                                   "ITEM\t32774\tSto&p Thumbnails\n"
                                   "END\n"
                                   "POPUP\t&Tools\n"
                                   "ITEM\t32850\t&Backup...\n"
                                   "ITEM\t32851\t&Restore...\n"
                                   "SEPARATOR\n"
                                   "ITEM\t32840\t&Printer Setup...\n"
                                   "ITEM\t32841\t&Options...\n"
                                   "ITEM\t32860\tPDF Display Si&ze...\n"
                                   "END\n"
                                   "POPUP\t&Help\n"
                                   "ITEM\t57664\t&About Ark Toolkit...\n"
                                   "END\n";

constexpr const char kMainAccelerators[] = "32771\tCtrl+O\n"
                                           "32772\tCtrl+R\n"
                                           "32773\tCtrl+D\n"
                                           "32783\tF2\n"
                                           "32784\tDel\n"
                                           "32830\tF5\n"
                                           "57664\tF1\n"
                                           "57665\tCtrl+Q\n";

constexpr const char kMainToolbar[] = "BUTTON\t32771\tnetwork-connect\n"
                                      "BUTTON\t32773\tnetwork-disconnect\n"
                                      "SEPARATOR\n"
                                      "BUTTON\t32830\tview-refresh\n"
                                      "BUTTON\t32774\tprocess-stop\n"
                                      "SEPARATOR\n"
                                      "BUTTON\t32781\tdocument-print-preview\n"
                                      "BUTTON\t32782\tdocument-open\n"
                                      "BUTTON\t32784\tedit-delete\n"
                                      "SEPARATOR\n"
                                      "BUTTON\t32801\tview-list-icons\n"
                                      "BUTTON\t32802\tview-list-details\n"
                                      "BUTTON\t32803\tview-preview\n"
                                      "SEPARATOR\n"
                                      "BUTTON\t32850\tdocument-save\n"
                                      "BUTTON\t32851\tdocument-revert\n"
                                      "SEPARATOR\n"
                                      "BUTTON\t57664\thelp-about\n";

// The context menu of the file list is popup 1 of menu 128; menu 1 is the
// same popup on its own.
constexpr const char kFileMenu[] = "POPUP\t&File\n"
                                   "ITEM\t32781\t&View\n"
                                   "ITEM\t32782\t&Open\n"
                                   "SEPARATOR\n"
                                   "ITEM\t32783\tRe&name...\n"
                                   "ITEM\t32784\t&Delete\n"
                                   "SEPARATOR\n"
                                   "ITEM\t32785\tCon&vert PDF...\n"
                                   "END\n";

constexpr const char kAboutDialog[] = "CAPTION\tAbout Ark Toolkit\n"
                                      "5508\tArk Toolkit\n"
                                      "1003\tApplication Version \n"
                                      "1002\tResource Module Version \n"
                                      "1\tOK\n";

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

constexpr const char kWaitMessageDialog[] = "CAPTION\tArk Toolkit\n";

constexpr const char kConnectDialog[] = "CAPTION\tConnect\n"
                                        "1501\t&Printer:\n"
                                        "1502\tAddress:\n"
                                        "1503\t&Box:\n"
                                        "1024\tPass&word:\n"
                                        "1\tOK\n"
                                        "2\tCancel\n";

constexpr const char kPrinterSetupDialog[] = "CAPTION\tPrinter Setup\n"
                                             "1501\t&Printer name:\n"
                                             "1502\t&IP address or host name:\n"
                                             "1052\t&New\n"
                                             "1050\t&Delete\n"
                                             "1053\t&Up\n"
                                             "1051\tDo&wn\n"
                                             "1\tOK\n"
                                             "2\tCancel\n";

constexpr const char kLogViewerDialog[] = "CAPTION\tArk Toolkit\n"
                                          "1\tOK\n";

constexpr const char kJobDialog[] = "CAPTION\tBackup\n"
                                    "1501\t&Printer:\n"
                                    "1502\tAddress:\n"
                                    "1152\tAdministrator pass&word:\n"
                                    "1503\t&Folder:\n"
                                    "1156\t&Browse...\n"
                                    "1\tOK\n"
                                    "2\tCancel\n";

struct TextResource {
    unsigned id;
    unsigned type;
    const char* text;
};

constexpr TextResource kResources[] = {
    {128, kMenu, kMainMenu},
    {1, kMenu, kFileMenu},
    {128, kAccelerators, kMainAccelerators},
    {128, kToolbar, kMainToolbar},
    {101, kDialog, kAboutDialog},
    {102, kDialog, kConnectDialog},
    {104, kDialog, kPrinterSetupDialog},
    {105, kDialog, kOptionsDialog},
    {106, kDialog, kJobProgressDialog},
    {107, kDialog, kProgressDialog},
    {130, kDialog, kLogViewerDialog},
    {180, kDialog, kPdfSizeDialog},
    {181, kDialog, kJobDialog},
    {182, kDialog, kWaitMessageDialog},
};

} // namespace

const char* ArkResTextResource(unsigned id, unsigned type) {
    for (const TextResource& resource : kResources) {
        if (resource.id == id && resource.type == type)
            return resource.text;
    }
    return nullptr;
}
