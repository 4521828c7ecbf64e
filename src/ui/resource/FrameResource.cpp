/*
 * Turns the text resources of one ID into menu trees, tool bar buttons, an accelerator table and a
 * title. Load fetches each text as a view, the parsers cut it into lines and then into
 * tab-separated fields, and strings are copied only when a node, button or table entry is filled.
 * Menu and tool bar parsing is strict, so one bad line rejects the whole resource, while
 * accelerators are optional and parsed line by line. Both strict parsers build into a local list
 * and hand it over only at the end.
 */
#include "ui/resource/FrameResource.h"

#include <charconv>

#include "ui/resource/ResourceTypes.h"
#include "util/ResourceLibrary.h"

namespace {

bool LoadTextResource(uint32_t id, uint32_t type, std::string_view& out) {
    const void* data = nullptr;
    std::size_t size = 0;
    if (!FindLibraryResource(id, type, &data, &size) || data == nullptr)
        return false;
    // No copy is made and no terminator is expected, so the view is valid only as long as the
    // library's data stays in place.
    out = std::string_view(static_cast<const char*>(data), size);
    return true;
}

} // namespace

std::vector<std::string_view> SplitResourceLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a further line feed the rest becomes empty, which ends the loop after this last
        // line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The carriage return goes first, so a line holding nothing else counts as empty and is
        // dropped too.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string_view> SplitResourceFields(std::string_view line, std::size_t maxFields) {
    std::vector<std::string_view> fields;
    // One slot is kept back for the rest of the line. With maxFields 3, "ITEM", "5", "a", "b"
    // joined by tabs gives "ITEM", "5" and "a", tab, "b". At least one field is returned, even for
    // an empty line, so callers may read fields[0] unchecked.
    while (fields.size() + 1 < maxFields) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            break;
        fields.push_back(line.substr(0, tab));
        line = line.substr(tab + 1);
    }
    fields.push_back(line); // the last field keeps any further tabs
    return fields;
}

bool ParseResourceId(std::string_view field, unsigned& out) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars takes no sign or leading space for an unsigned value and stops at the first other
    // character, so "12x" fails on the end check. Zero is refused because it marks entries without
    // a command. On failure out keeps its value.
    if (error != std::errc() || end != field.data() + field.size() || value == 0 || value > 65535)
        return false;
    out = value;
    return true;
}

bool CFrameResource::ParseMenu(std::string_view text, std::vector<MenuNode>& out) {
    out.clear();
    std::vector<MenuNode> stack; // the open popups, innermost last
    std::vector<MenuNode> top;
    // Gives the list that receives the next finished entry, looked up afresh each time because the
    // stack changes between lines.
    auto current = [&]() -> std::vector<MenuNode>& {
        return stack.empty() ? top : stack.back().children;
    };
    for (std::string_view line : SplitResourceLines(text)) {
        const std::vector<std::string_view> fields = SplitResourceFields(line, 3);
        const std::string_view keyword = fields[0];
        if (keyword == "POPUP" && fields.size() == 2 && !fields[1].empty()) {
            MenuNode popup;
            popup.kind = MenuNode::Kind::kPopup;
            popup.text = std::string(fields[1]);
            stack.push_back(std::move(popup));
        } else if (keyword == "ITEM" && fields.size() == 3) {
            MenuNode item;
            // Commands and separators need an open popup, so the top level can hold popups only.
            if (stack.empty() || !ParseResourceId(fields[1], item.id) || fields[2].empty())
                return false;
            item.text = std::string(fields[2]);
            current().push_back(std::move(item));
        } else if (keyword == "SEPARATOR" && fields.size() == 1) {
            if (stack.empty())
                return false;
            MenuNode separator;
            separator.kind = MenuNode::Kind::kSeparator;
            current().push_back(std::move(separator));
        } else if (keyword == "END" && fields.size() == 1) {
            if (stack.empty())
                return false;
            // The popup must leave the stack before current() is asked, or it would be added to
            // its own emptied node and lost. For POPUP A, POPUP B, END, END, the first END puts B
            // into A's children and the second puts A into top.
            MenuNode done = std::move(stack.back());
            stack.pop_back();
            current().push_back(std::move(done));
        } else {
            return false;
        }
    }
    // A popup without its END fails here, and so does a text without a single popup.
    if (!stack.empty() || top.empty())
        return false;
    out = std::move(top);
    return true;
}

bool CFrameResource::ParseToolbar(std::string_view text, std::vector<ToolbarButton>& out) {
    out.clear();
    std::vector<ToolbarButton> buttons;
    for (std::string_view line : SplitResourceLines(text)) {
        const std::vector<std::string_view> fields = SplitResourceFields(line, 3);
        ToolbarButton button;
        // The untouched button has id 0, which ParseResourceId never accepts, so a separator can't
        // be confused with a real button.
        if (fields[0] == "SEPARATOR" && fields.size() == 1) {
            buttons.push_back(button);
            continue;
        }
        if (fields[0] != "BUTTON" || fields.size() < 2 || !ParseResourceId(fields[1], button.id))
            return false;
        if (fields.size() == 3)
            button.iconName = std::string(fields[2]);
        buttons.push_back(std::move(button));
    }
    if (buttons.empty())
        return false;
    out = std::move(buttons);
    return true;
}

std::map<unsigned, std::string> CFrameResource::ParseAccelerators(std::string_view text) {
    std::map<unsigned, std::string> table;
    for (std::string_view line : SplitResourceLines(text)) {
        const std::vector<std::string_view> fields = SplitResourceFields(line, 2);
        unsigned id = 0;
        // When an ID occurs twice, the later line wins.
        if (fields.size() == 2 && ParseResourceId(fields[0], id) && !fields[1].empty())
            table[id] = std::string(fields[1]);
    }
    return table;
}

void CFrameResource::SplitCommandText(const std::string& text, std::string& status,
                                      std::string& tip) {
    const std::size_t lineBreak = text.find('\n');
    if (lineBreak == std::string::npos) {
        status = text;
        tip = text;
        return;
    }
    // Only the first line break splits: "Opens a file", line feed, "Open" gives the status "Opens
    // a file" and the tip "Open". Further breaks stay in the tip.
    status = text.substr(0, lineBreak);
    tip = text.substr(lineBreak + 1);
}

bool CFrameResource::Load(uint32_t id) {
    std::string_view menu;
    std::string_view toolbar;
    if (!LoadTextResource(id, kResourceMenu, menu) ||
        !LoadTextResource(id, kResourceToolbar, toolbar))
        return false;
    // Parsing goes into locals, so a failed load leaves the previously loaded menus, buttons,
    // accelerators and title as they were.
    std::vector<MenuNode> menus;
    std::vector<ToolbarButton> buttons;
    if (!ParseMenu(menu, menus) || !ParseToolbar(toolbar, buttons))
        return false;
    m_menus = std::move(menus);
    m_toolbar = std::move(buttons);
    std::string_view accelerators;
    // A missing table assigns an empty map, which also clears the accelerators of an earlier load.
    m_accelerators = LoadTextResource(id, kResourceAccelerators, accelerators)
                         ? ParseAccelerators(accelerators)
                         : std::map<unsigned, std::string>();
    m_title = LoadText(id);
    return true;
}
