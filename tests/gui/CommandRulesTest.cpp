// The command table, the sort-key rule, the viewer's environment block and
// the frame resource's text formats: the parts without windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/CommandIds.h"
#include "app/gui/CommandRules.h"
#include "app/gui/ViewerEnvironment.h"
#include "ui/resource/DialogResource.h"
#include "ui/resource/FrameResource.h"
#include "ui/resource/ResourceTypes.h"

namespace {

// The default state is the logged-out one: no job and no selection. The checks below rely on these
// defaults.
CommandState LoggedOut() {
    return CommandState{};
}

CommandState LoggedIn() {
    CommandState state;
    state.loggedIn = true;
    return state;
}

// Takes the state by value, so the one passed in stays as it was and can serve for further
// variants. The plain function pointer accepts just lambdas that capture nothing.
CommandState With(CommandState state, void (*change)(CommandState&)) {
    change(state);
    return state;
}

struct EnableCase {
    const char* what;
    unsigned id;
    CommandState state;
    bool enabled;
};

} // namespace

TEST(CommandRules, EnableRulesFollowTheState) {
    const CommandState job = With(LoggedIn(), [](CommandState& s) { s.jobRunning = true; });
    const CommandState jobOffline = With(LoggedOut(), [](CommandState& s) { s.jobRunning = true; });
    const CommandState jpeg = With(LoggedIn(), [](CommandState& s) {
        s.selection = true;
        s.selectedType = FileType::kJpeg;
    });
    const CommandState tiff = With(jpeg, [](CommandState& s) { s.selectedType = FileType::kTiff; });
    const CommandState pdf = With(jpeg, [](CommandState& s) { s.selectedType = FileType::kPdf; });
    const CommandState several = With(pdf, [](CommandState& s) { s.selectedCount = 3; });
    const CommandState thumbs =
        With(LoggedIn(), [](CommandState& s) { s.displayMode = DisplayMode::kThumbnails; });
    const CommandState details =
        With(LoggedIn(), [](CommandState& s) { s.displayMode = DisplayMode::kDetails; });
    const EnableCase cases[] = {
        {"connect always", kCmdConnect, LoggedOut(), true},
        {"connect while a job runs", kCmdConnect, job, true},
        {"reconnect needs a login", kCmdReconnect, LoggedOut(), false},
        {"reconnect", kCmdReconnect, LoggedIn(), true},
        {"disconnect needs a login", kCmdDisconnect, LoggedOut(), false},
        {"disconnect", kCmdDisconnect, LoggedIn(), true},
        {"suspend needs a job", kCmdSuspendThumbnails, LoggedIn(), false},
        {"suspend needs a login too", kCmdSuspendThumbnails, jobOffline, false},
        {"suspend", kCmdSuspendThumbnails, job, true},
        {"view needs a selection", kCmdViewFile, LoggedIn(), false},
        {"view", kCmdViewFile, jpeg, true},
        {"open", kCmdOpenFile, tiff, true},
        {"rename needs a selection", kCmdRenameFile, LoggedIn(), false},
        {"delete", kCmdDeleteFile, pdf, true},
        {"convert refuses JPEG", kCmdConvertPdf, jpeg, false},
        {"convert refuses TIFF", kCmdConvertPdf, tiff, false},
        {"convert takes PDF", kCmdConvertPdf, pdf, true},
        {"searchable PDF of a JPEG", kCmdMakeSearchable, jpeg, true},
        {"searchable PDF of a TIFF", kCmdMakeSearchable, tiff, true},
        {"searchable PDF of a PDF", kCmdMakeSearchable, pdf, true},
        {"searchable PDF refuses other files", kCmdMakeSearchable,
         With(jpeg, [](CommandState& s) { s.selectedType = FileType::kOther; }), false},
        {"searchable PDF of several files", kCmdMakeSearchable, several, true},
        {"searchable PDF needs a selection", kCmdMakeSearchable, LoggedIn(), false},
        {"searchable PDF needs a login", kCmdMakeSearchable,
         With(pdf, [](CommandState& s) { s.loggedIn = false; }), false},
        {"display mode needs a login", kCmdDisplayDetails, LoggedOut(), false},
        {"display mode", kCmdDisplayThumbnails, LoggedIn(), true},
        {"sort key", kCmdSortByType, LoggedIn(), true},
        {"thumbnail size needs thumbnails", kCmdThumbnailLarge, details, false},
        {"thumbnail size", kCmdThumbnailSmall, thumbs, true},
        {"refresh needs a login", kCmdRefresh, LoggedOut(), false},
        {"printer setup without a job", kCmdPrinterSetup, LoggedIn(), true},
        {"printer setup refused during a job", kCmdPrinterSetup, job, false},
        {"options only while logged out", kCmdOptions, LoggedIn(), false},
        {"options", kCmdOptions, LoggedOut(), true},
        {"view wants one file", kCmdViewFile, several, false},
        {"open wants one file", kCmdOpenFile, several, false},
        {"rename wants one file", kCmdRenameFile, several, false},
        {"convert wants one file", kCmdConvertPdf, several, false},
        {"delete takes several", kCmdDeleteFile, several, true},
        {"copy to folder takes several", kCmdCopyToFolder, several, true},
        {"copy to folder takes one", kCmdCopyToFolder, jpeg, true},
        {"copy to folder needs a selection", kCmdCopyToFolder, LoggedIn(), false},
        {"backup always", kCmdBackup, job, true},
        {"restore always", kCmdRestore, LoggedOut(), true},
        {"PDF size refused during a job", kCmdPdfSize, job, false},
        {"about refused during a job", kCmdAbout, job, false},
        {"about", kCmdAbout, LoggedOut(), true},
    };
    for (const EnableCase& c : cases) {
        const CommandUpdate update = CCommandRules::Evaluate(c.id, c.state);
        EXPECT_TRUE(update.known) << c.what;
        EXPECT_EQ(update.enabled, c.enabled) << c.what;
    }
    EXPECT_FALSE(CCommandRules::Evaluate(12345, LoggedIn()).known);
}

// Display mode, sort key and thumbnail size each form a group with one mark: the row that matches
// the state is checked and its neighbours are not. The two bars are independent switches.
TEST(CommandRules, CheckRulesMarkTheCurrentModeKeyAndType) {
    CommandState state = LoggedIn();
    state.displayMode = DisplayMode::kDetails;
    state.sortKey = SortKey::kType;
    state.thumbnailType = ThumbnailSize::kSmall;
    // The tool bar is switched off here, while the status bar keeps its default; that is why its
    // row expects a mark.
    state.toolBarVisible = false;
    struct {
        unsigned id;
        bool checked;
    } const cases[] = {
        {kCmdDisplayIcons, false},  {kCmdDisplayDetails, true},  {kCmdDisplayThumbnails, false},
        {kCmdSortByName, false},    {kCmdSortByDate, false},     {kCmdSortBySize, false},
        {kCmdSortByType, true},     {kCmdThumbnailLarge, false}, {kCmdThumbnailMedium, false},
        {kCmdThumbnailSmall, true}, {kCmdToggleToolbar, false},  {kCmdToggleStatusBar, true},
    };
    for (const auto& c : cases) {
        const CommandUpdate update = CCommandRules::Evaluate(c.id, state);
        // A command in a group stays checkable when it carries no mark, so the menu can show an
        // empty state; Connect has no such state.
        EXPECT_TRUE(update.checkable) << c.id;
        EXPECT_EQ(update.checked, c.checked) << c.id;
    }
    EXPECT_FALSE(CCommandRules::Evaluate(kCmdConnect, state).checkable);
}

TEST(CommandRules, SortKeyRule) {
    using K = SortKey;
    using M = DisplayMode;
    // The first key is the one asked for, the second the current one, followed by the current
    // order (0 ascending, 1 descending) and the view. The expected side gives the new key and
    // order, then the event to send with its argument; event 0 means nothing is sent.
    struct {
        const char* what;
        K k, key;
        int order;
        M mode;
        SortChange expected;
    } const cases[] = {
        {"another key sorts ascending", K::kSize, K::kName, 1, M::kIcons, {K::kSize, 0, 1024, 2}},
        {"another key in details", K::kType, K::kDate, 0, M::kDetails, {K::kType, 0, 1024, 3}},
        {"same key, icons, ascending: nothing",
         K::kDate,
         K::kDate,
         0,
         M::kIcons,
         {K::kDate, 0, 0, 0}},
        {"same key, thumbnails, ascending: nothing",
         K::kName,
         K::kName,
         0,
         M::kThumbnails,
         {K::kName, 0, 0, 0}},
        {"same key in details flips to descending",
         K::kName,
         K::kName,
         0,
         M::kDetails,
         {K::kName, 1, 1025, 1}},
        {"same key in details flips back",
         K::kName,
         K::kName,
         1,
         M::kDetails,
         {K::kName, 0, 1025, 0}},
        {"descending turns back in icons",
         K::kSize,
         K::kSize,
         1,
         M::kIcons,
         {K::kSize, 0, 1025, 0}},
        {"descending turns back in thumbnails",
         K::kType,
         K::kType,
         1,
         M::kThumbnails,
         {K::kType, 0, 1025, 0}},
    };
    for (const auto& c : cases) {
        // Asking for size while sorted by name gives event 1024 with the number of the key, 2.
        // Asking for the current key gives 1025 with the new order. Just the details view can turn
        // to descending; in the other two a descending order left over goes back to ascending, and
        // an ascending one stays without an event.
        const SortChange change = CCommandRules::ChooseSortKey(c.k, c.key, c.order, c.mode);
        EXPECT_EQ(change.key, c.expected.key) << c.what;
        EXPECT_EQ(change.order, c.expected.order) << c.what;
        EXPECT_EQ(change.event, c.expected.event) << c.what;
        EXPECT_EQ(change.argument, c.expected.argument) << c.what;
    }
}

TEST(ViewerEnvironment, AppendsTheTwoVersionsBeforeTheFinalTerminator) {
    // The empty string in the middle has to be skipped: in a block of zero-terminated entries it
    // would read as the end and hide LANG. The null pointer ends the array, as with the
    // environment of a process.
    const char* const environment[] = {"HOME=/home/a", "", "LANG=C", nullptr};
    std::vector<char> block;
    ASSERT_EQ(CViewerEnvironment::Build(environment, "1, 0, 0, 0", "2, 1, 0, 0", block), 1);
    const char expected[] = "HOME=/home/a\0LANG=C\0VersionSystem=1, 0, 0, 0\0"
                            "VersionResource=2, 1, 0, 0\0";
    ASSERT_EQ(block.size(), sizeof expected); // the array's own zero is the final terminator
    // Compared as raw memory, because a string comparison would stop at the first zero inside the
    // block.
    EXPECT_EQ(std::memcmp(block.data(), expected, sizeof expected), 0);

    // Without an environment the block holds the two versions alone. The last two bytes are both
    // zero: one ends the last entry, the other the block.
    ASSERT_EQ(CViewerEnvironment::Build(nullptr, "0, 0, 0, 0", "0, 0, 0, 0", block), 1);
    EXPECT_EQ(block.back(), '\0');
    EXPECT_EQ(block[block.size() - 2], '\0');
}

TEST(ViewerEnvironment, TheTwoEntriesMustFitIn1024Bytes) {
    // "VersionSystem=" + a, "VersionResource=" + b, two terminators: 32 + a + b.
    const std::string resource = "1";
    // 1024 - 32 - 1 = 991 characters, which makes the two entries exactly 1024 bytes long with
    // their terminators.
    const std::string fits(1024 - 32 - resource.size(), 'v');
    const std::string tooLong = fits + "v";
    std::vector<char> block;
    EXPECT_EQ(CViewerEnvironment::Build(nullptr, fits, resource, block), 1);
    // The zero that ends the block comes on top of the limit, hence 1024 + 1.
    EXPECT_EQ(block.size(), 1025u);
    EXPECT_EQ(CViewerEnvironment::Build(nullptr, tooLong, resource, block), 0);
    // The vector still held the good block from the call before; a failure must empty it, so a
    // caller cannot pass on an old one.
    EXPECT_TRUE(block.empty());
}

TEST(FrameResource, ParsesMenusToolbarAndAccelerators) {
    std::vector<MenuNode> menus;
    // Fields are separated by tabs, and END closes the innermost POPUP. CRLF and plain line feeds
    // may be mixed, and the blank line between the menus is skipped.
    ASSERT_TRUE(CFrameResource::ParseMenu("POPUP\t&File\r\nITEM\t32781\t&View\nSEPARATOR\n"
                                          "POPUP\tMore\nITEM\t2\tTwo\tTabs\nEND\nEND\n\n"
                                          "POPUP\t&Help\nITEM\t57664\t&About\nEND\n",
                                          menus));
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].text, "&File");
    ASSERT_EQ(menus[0].children.size(), 3u);
    EXPECT_EQ(menus[0].children[0].id, 32781u);
    EXPECT_EQ(menus[0].children[1].kind, MenuNode::Kind::kSeparator);
    // The text is all that follows the second tab, so a tab inside it is kept.
    EXPECT_EQ(menus[0].children[2].children[0].text, "Two\tTabs");

    // A menu is taken whole or not at all; one bad line spoils the text. Of the numbers, 0 and
    // 70000 are refused while 57664 above is accepted.
    const char* const broken[] = {
        "",                           // no menu at all
        "ITEM\t1\tOutside a popup\n", // item without popup
        "POPUP\tA\nITEM\tx\tNot a number\nEND\n",
        "POPUP\tA\nITEM\t0\tZero\nEND\n",
        "POPUP\tA\nITEM\t70000\tToo big\nEND\n",
        "POPUP\tA\nITEM\t5\t\nEND\n", // no text
        "POPUP\tA\nITEM\t5\tX\n",     // never closed
        "END\n",
        "POPUP\tA\nBOGUS\nEND\n",
        "SEPARATOR\n",
    };
    for (const char* text : broken) {
        EXPECT_FALSE(CFrameResource::ParseMenu(text, menus)) << text;
        // The first round starts with the two menus parsed above, so this shows that a failure
        // clears the old result as well as a half-built one.
        EXPECT_TRUE(menus.empty());
    }

    std::vector<ToolbarButton> buttons;
    // The last button names no icon, which is allowed and leaves the name empty. A separator
    // becomes a button with id 0.
    ASSERT_TRUE(CFrameResource::ParseToolbar("BUTTON\t32771\tnetwork-connect\nSEPARATOR\n"
                                             "BUTTON\t57664\n",
                                             buttons));
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[1].id, 0u);
    EXPECT_EQ(buttons[2].iconName, "");
    EXPECT_FALSE(CFrameResource::ParseToolbar("BUTTON\tabc\n", buttons));
    EXPECT_FALSE(CFrameResource::ParseToolbar("", buttons));

    // Unlike menus, a bad line here is skipped and the rest still counts. No tab, the id 0 and a
    // missing key drop three of the four lines.
    const auto table = CFrameResource::ParseAccelerators("32771\tCtrl+O\nnonsense\n0\tF1\n5\n");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.at(32771), "Ctrl+O");
}

TEST(FrameResource, TheLibraryCarriesEveryCommandWithItsTexts) {
    // Has to come first: the frame, the texts and the dialogs below are all read from the loaded
    // library.
    CActiveResources resources;
    ASSERT_TRUE(resources.Loaded());
    CFrameResource frame;
    ASSERT_TRUE(frame.Load(kFrameResourceId));
    EXPECT_EQ(frame.Title(), "Ark Toolkit");
    std::vector<unsigned> inMenus;
    // A lambda cannot call itself by name through auto, so it is held in a std::function that it
    // captures by reference. An item has no children, which ends the recursion.
    std::function<void(const std::vector<MenuNode>&)> collect = [&](const auto& nodes) {
        for (const MenuNode& node : nodes) {
            if (node.kind == MenuNode::Kind::kItem)
                inMenus.push_back(node.id);
            collect(node.children);
        }
    };
    collect(frame.Menus());
    int count = 0;
    // The table of commands drives the check, so a command added there fails here until the
    // library has a menu item and both texts for it.
    const unsigned* commands = CCommandRules::Commands(count);
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(std::find(inMenus.begin(), inMenus.end(), commands[i]), inMenus.end())
            << "command " << commands[i] << " is in no menu";
        std::string status, tip;
        // One stored text holds both parts; an empty tip means that the second part is absent.
        CFrameResource::SplitCommandText(LoadText(commands[i]), status, tip);
        EXPECT_FALSE(status.empty()) << commands[i];
        EXPECT_FALSE(tip.empty()) << commands[i];
    }
    // The file list's context menu is popup 1: the file commands.
    ASSERT_GT(frame.Menus().size(), 1u);
    EXPECT_EQ(frame.Menus()[1].children[0].id, kCmdViewFile);
    EXPECT_EQ(frame.Accelerators().at(kCmdRefresh), "F5");
    for (const ToolbarButton& button : frame.Toolbar()) {
        // Separators have id 0 and therefore no icon to look for.
        if (button.id != 0) {
            EXPECT_TRUE(FindLibraryResource(button.id, kResourceIcon)) << button.id;
        }
    }

    for (uint32_t id : {101u, 105u, 106u, 107u, 180u, 182u}) {
        CDialogResource dialog;
        EXPECT_TRUE(dialog.Load(id)) << id;
        EXPECT_FALSE(dialog.Caption().empty()) << id;
    }
    CDialogResource about;
    ASSERT_TRUE(about.Load(101));
    // The blank at the end belongs to the stored text and must survive parsing.
    EXPECT_EQ(about.Text(1003), "Application Version ");
    EXPECT_EQ(about.Text(1002), "Resource Module Version ");
    CDialogResource none;
    // An unknown id and a line without a tab must both be reported as failures and not give an
    // empty dialog.
    EXPECT_FALSE(none.Load(999));
    EXPECT_FALSE(none.Parse("1003 without a tab\n"));
}

namespace {

// The mnemonic letters of a text, lower case ("&&" is a plain ampersand).
std::string MnemonicLetters(const std::string& text) {
    std::string letters;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            letters += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
        ++i;
    }
    return letters;
}

// Every entry of one menu level has exactly one letter, and no two share
// it; then the same for each popup below.
void ExpectOwnLetters(const std::vector<MenuNode>& level, const std::string& where) {
    std::map<char, std::string> taken;
    for (const MenuNode& node : level) {
        if (node.kind == MenuNode::Kind::kSeparator)
            continue;
        const std::string letters = MnemonicLetters(node.text);
        EXPECT_EQ(letters.size(), 1u) << where << ": \"" << node.text << "\"";
        if (letters.empty())
            continue;
        const auto [at, added] = taken.emplace(letters[0], node.text);
        EXPECT_TRUE(added) << where << ": Alt+" << letters[0] << " in \"" << at->second
                           << "\" and \"" << node.text << "\"";
        if (node.kind == MenuNode::Kind::kPopup)
            ExpectOwnLetters(node.children, where + " > " + node.text);
    }
}

// The IDs of the library's resources of one type.
std::vector<uint32_t> ResourceIds(uint32_t type) {
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= 65535; ++id) {
        if (FindLibraryResource(id, type))
            ids.push_back(id);
    }
    return ids;
}

} // namespace

TEST(FrameResource, EveryMenuItemAndDialogControlHasItsOwnLetter) {
    CActiveResources resources;
    ASSERT_TRUE(resources.Loaded());
    const std::vector<uint32_t> menus = ResourceIds(kResourceMenu);
    EXPECT_GE(menus.size(), 2u) << "the frame's menu and the file menu";
    for (uint32_t id : menus) {
        const void* data = nullptr;
        std::size_t size = 0;
        ASSERT_TRUE(FindLibraryResource(id, kResourceMenu, &data, &size));
        std::vector<MenuNode> nodes;
        ASSERT_TRUE(CFrameResource::ParseMenu(
            std::string_view(static_cast<const char*>(data), size), nodes))
            << "menu " << id;
        ExpectOwnLetters(nodes, "menu " + std::to_string(id));
        // Each popup is also a menu of its own (the context menu is one).
        for (const MenuNode& popup : nodes)
            ExpectOwnLetters(popup.children, "menu " + std::to_string(id) + " " + popup.text);
    }

    const std::vector<uint32_t> dialogs = ResourceIds(kResourceDialog);
    EXPECT_GE(dialogs.size(), 11u);
    for (uint32_t id : dialogs) {
        CDialogResource dialog;
        ASSERT_TRUE(dialog.Load(id)) << "dialog " << id;
        std::map<char, unsigned> taken;
        for (unsigned control = 1; control <= 65535; ++control) {
            const std::string text = dialog.Text(control);
            const std::string letters = MnemonicLetters(text);
            EXPECT_LE(letters.size(), 1u) << "dialog " << id << ": \"" << text << "\"";
            for (char letter : letters) {
                const auto [at, added] = taken.emplace(letter, control);
                EXPECT_TRUE(added) << "dialog " << id << ": Alt+" << letter << " in controls "
                                   << at->second << " and " << control;
            }
        }
    }
}
