#pragma once

#include <cstdint>
#include <string>

// Message-box styles carried with a failure.
inline constexpr uint32_t kStyleStop = 0x10;
inline constexpr uint32_t kStyleExclamation = 0x30;
inline constexpr uint32_t kStyleInformation = 0x40;
inline constexpr uint32_t kStyleOkCancel = 0x21;
inline constexpr uint32_t kStyleYesNo = 0x24;
inline constexpr uint32_t kStyleYesNoSecondDefault = 0x124;

// The last failure of a long-lived object: (code, text, style).
// Cleared state: code 0, text "", style information (0x40).
class CErrorInfo {
public:
    CErrorInfo() = default;
    CErrorInfo(uint32_t code, std::string text, uint32_t style);
    virtual ~CErrorInfo() = default;
    CErrorInfo(const CErrorInfo&) = default;
    CErrorInfo& operator=(const CErrorInfo&) = default;

    void Clear();
    // A null text is stored as "".
    void Set(uint32_t code, const char* text, uint32_t style);
    // Loads the text of stringId from the resource library first; when that
    // fails nothing changes and the result is false.
    bool SetId(uint32_t code, uint32_t stringId, uint32_t style);

    uint32_t Code() const { return m_code; }
    const std::string& Text() const { return m_text; }
    uint32_t Style() const { return m_style; }
    bool IsSet() const { return m_code != 0 || !m_text.empty(); }

private:
    uint32_t m_code = 0;
    std::string m_text;
    uint32_t m_style = kStyleInformation;
};
