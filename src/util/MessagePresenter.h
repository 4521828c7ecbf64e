#pragma once

#include <cstdint>
#include <string>

// How a message reaches a person. The GUI shows message boxes; the command
// line writes to stderr. Returns the button pressed (IDOK 1, IDCANCEL 2,
// IDYES 6, IDNO 7), or 0 when nothing was shown.
class IMessagePresenter {
public:
    virtual ~IMessagePresenter() = default;
    [[nodiscard]] virtual int Present(const std::string& caption, const std::string& text,
                                      uint32_t style) = 0;
};

inline constexpr int kButtonOk = 1;
inline constexpr int kButtonCancel = 2;
inline constexpr int kButtonYes = 6;
inline constexpr int kButtonNo = 7;

// Process-wide presenter; nullptr restores the default stderr presenter
// (CStderrPresenter). The caller keeps ownership and must outlive its
// installation.
void SetMessagePresenter(IMessagePresenter* presenter);
IMessagePresenter& GetMessagePresenter();
