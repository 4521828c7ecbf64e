/*
 * Prints a message as one caption, severity and text line, then answers it without waiting for
 * input. The low four bits of the style choose the kind of answer, the next four the severity
 * word.
 */
#include "util/StderrPresenter.h"

#include "util/ErrorInfo.h"

namespace {

bool IsQuestion(uint32_t style) {
    const uint32_t buttons = style & 0x0F;
    return buttons != 0; // OK/Cancel, Yes/No and friends; 0 is OK alone
}

bool IsYesNo(uint32_t style) {
    const uint32_t buttons = style & 0x0F;
    // Codes 3 and 4 are answered Yes or No; the other non-zero codes get OK or Cancel.
    return buttons == 3 || buttons == 4;
}

const char* Severity(uint32_t style) {
    switch (style & 0xF0) {
    case kStyleStop:
        return "error";
    case kStyleExclamation:
        return "warning";
    default:
        return "note";
    }
}

} // namespace

CStderrPresenter::CStderrPresenter(std::FILE* stream) : m_stream(stream) {}

int CStderrPresenter::Present(const std::string& caption, const std::string& text, uint32_t style) {
    // A null stream is resolved to stderr on each call.
    std::FILE* out = m_stream ? m_stream : stderr;
    std::fprintf(out, "%s: %s: %s\n", caption.c_str(), Severity(style), text.c_str());
    std::fflush(out);
    if (!IsQuestion(style))
        return kButtonOk;
    if (IsYesNo(style))
        return m_answerYes ? kButtonYes : kButtonNo;
    return m_answerYes ? kButtonOk : kButtonCancel;
}
