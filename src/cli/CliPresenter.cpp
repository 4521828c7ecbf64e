#include "cli/CliPresenter.h"

#include <cstdio>

#include "netlane/Netlane.h"
#include "util/ErrorInfo.h"
#include "util/MessageReport.h"

namespace {

constexpr uint32_t kButtonMask = 0x0F;
constexpr uint32_t kOkCancel = 0x01;
constexpr uint32_t kYesNo = 0x04;

// The failure of a wait that a stop signal cut short, shown as what the step
// it was in says ("Login failed ...", "A communication error ...").
bool IsCancelledWait(const std::string& text, uint32_t style) {
    const CErrorInfo& pending = PendingMessage();
    return (style & kButtonMask) == 0 && CNetlane::IsInterrupted() &&
           pending.Code() == kNetErrCancelled && text == FormatMessageText(pending);
}

} // namespace

int CCliPresenter::Present(const std::string& caption, const std::string& text, uint32_t style) {
    (void)caption;
    // That is the cancel, not a failure: the front end says once, at its
    // end, that the command was cancelled.
    if (IsCancelledWait(text, style)) {
        return kButtonOk;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    switch (style & kButtonMask) {
    case kOkCancel:
        return m_answerYes ? kButtonOk : kButtonCancel;
    case kYesNo:
        return m_answerYes ? kButtonYes : kButtonNo;
    default:
        return kButtonOk;
    }
}
