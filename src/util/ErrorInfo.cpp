/*
 * Keeps a failure's code, text and style together, replacing the three in one call.
 */
#include "util/ErrorInfo.h"

#include "util/ResourceLibrary.h"

CErrorInfo::CErrorInfo(uint32_t code, std::string text, uint32_t style)
    : m_code(code), m_text(std::move(text)), m_style(style) {}

void CErrorInfo::Clear() {
    m_code = 0;
    m_text.clear();
    m_style = kStyleInformation;
}

void CErrorInfo::Set(uint32_t code, const char* text, uint32_t style) {
    m_code = code;
    // A std::string must not be assigned a null pointer, hence the substitute.
    m_text = text ? text : "";
    m_style = style;
}

bool CErrorInfo::SetId(uint32_t code, uint32_t stringId, uint32_t style) {
    std::string text;
    // Loading into a local keeps the earlier failure whole when the lookup fails.
    if (!TryLoadText(stringId, text))
        return false;
    m_code = code;
    m_text = std::move(text);
    m_style = style;
    return true;
}
