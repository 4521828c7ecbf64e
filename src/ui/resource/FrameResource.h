#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One entry of a menu: a command, a separator or a popup with entries.
struct MenuNode {
    enum class Kind { kItem, kSeparator, kPopup };
    Kind kind = Kind::kItem;
    unsigned id = 0;  // commands only
    std::string text; // with '&' before the mnemonic
    std::vector<MenuNode> children;
};

// One tool bar button; id 0 is a separator.
struct ToolbarButton {
    unsigned id = 0;
    std::string iconName; // freedesktop icon theme name, may be empty
};

// The frame resource of the language resource library: the menu bar, the
// accelerators, the tool bar and the frame title, all as data so that a
// translated library translates the menus too. Qt-free; the main frame
// builds its widgets from it.
class CFrameResource {
public:
    // Loads resource id from the active library. False when the menu or the
    // tool bar is missing or malformed (an unreadable accelerator line is
    // skipped; a missing table means no accelerators).
    bool Load(uint32_t id);

    // The text formats (see the resource library): false on any malformed
    // line, out then holds nothing.
    [[nodiscard]] static bool ParseMenu(std::string_view text, std::vector<MenuNode>& out);
    [[nodiscard]] static bool ParseToolbar(std::string_view text, std::vector<ToolbarButton>& out);
    // Lines "id <tab> key sequence"; malformed lines are skipped.
    static std::map<unsigned, std::string> ParseAccelerators(std::string_view text);
    // The string of a command: status bar text, '\n', tool tip. Without a
    // line break both get the whole text.
    static void SplitCommandText(const std::string& text, std::string& status, std::string& tip);

    const std::vector<MenuNode>& Menus() const { return m_menus; }
    const std::vector<ToolbarButton>& Toolbar() const { return m_toolbar; }
    const std::map<unsigned, std::string>& Accelerators() const { return m_accelerators; }
    // The frame title: the string of the resource's ID.
    const std::string& Title() const { return m_title; }

    void SetMenus(std::vector<MenuNode> menus) { m_menus = std::move(menus); }
    void SetToolbar(std::vector<ToolbarButton> buttons) { m_toolbar = std::move(buttons); }
    void SetTitle(std::string title) { m_title = std::move(title); }

private:
    std::vector<MenuNode> m_menus;
    std::vector<ToolbarButton> m_toolbar;
    std::map<unsigned, std::string> m_accelerators;
    std::string m_title;
};

// Splits text data into lines without their line ends; empty lines are
// dropped. Fields of a line are separated by tabs.
std::vector<std::string_view> SplitResourceLines(std::string_view text);
std::vector<std::string_view> SplitResourceFields(std::string_view line, std::size_t maxFields);
// A decimal command or control ID from 1 to 65535; false otherwise.
[[nodiscard]] bool ParseResourceId(std::string_view field, unsigned& out);
