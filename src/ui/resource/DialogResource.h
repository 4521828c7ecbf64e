#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The texts of a dialog template of the language resource library: its
// caption and the text of each control by control ID. The layouts are the
// dialog classes' own; the texts come from here so that a translated
// library translates the dialogs. Qt-free.
class CDialogResource {
public:
    // False when the active library has no such template or it is
    // malformed; the texts are empty then.
    bool Load(uint32_t templateId);
    // Lines "CAPTION <tab> text" and "control id <tab> text"; false on any
    // other line.
    [[nodiscard]] bool Parse(std::string_view text);

    bool IsLoaded() const { return m_loaded; }
    const std::string& Caption() const { return m_caption; }
    // "" when the control has no text.
    std::string Text(unsigned controlId) const;

private:
    bool m_loaded = false;
    std::string m_caption;
    std::map<unsigned, std::string> m_texts;
};
