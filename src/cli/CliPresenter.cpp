/*
 * Prints a message's text to stderr and takes the answer from a flag set beforehand, so no command
 * waits for a reply.
 */
#include "cli/CliPresenter.h"

#include <cstdio>

#include "util/ErrorInfo.h"

namespace {

constexpr uint32_t kButtonMask = 0x0F;
constexpr uint32_t kOkCancel = 0x01;
constexpr uint32_t kYesNo = 0x04;

} // namespace

int CCliPresenter::Present(const std::string& caption, const std::string& text, uint32_t style) {
    (void)caption;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    switch (style & kButtonMask) {
    case kOkCancel:
        return m_answerYes ? kButtonOk : kButtonCancel;
    case kYesNo:
        return m_answerYes ? kButtonYes : kButtonNo;
    // Any other button set gets OK, whatever m_answerYes says.
    default:
        return kButtonOk;
    }
}
