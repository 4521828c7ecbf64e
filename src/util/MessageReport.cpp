/*
 * Keeps one pending message for the process and shows it through a replaceable presenter. The
 * setters fill or clear that message; ShowMessage then reads it, builds caption and text and
 * passes both on, and the Report functions chain the two steps. AskText goes straight to the
 * presenter and leaves the pending message untouched. No lock guards the message or the presenter
 * pointer.
 */
#include "util/MessageReport.h"

#include <cstdio>

#include "util/MessagePresenter.h"
#include "util/ResourceLibrary.h"
#include "util/StderrPresenter.h"

namespace {

// Built on first use, so a message can be shown before a presenter is set.
CStderrPresenter& DefaultPresenter() {
    static CStderrPresenter presenter;
    return presenter;
}

// Borrowed and not deleted here, so a presenter must outlive its registration; null selects the
// default.
IMessagePresenter* g_presenter = nullptr;

} // namespace

void SetMessagePresenter(IMessagePresenter* presenter) {
    g_presenter = presenter;
}

IMessagePresenter& GetMessagePresenter() {
    return g_presenter ? *g_presenter : DefaultPresenter();
}

CErrorInfo& PendingMessage() {
    static CErrorInfo pending;
    return pending;
}

bool SetMessage(uint32_t code, const char* text, uint32_t style) {
    if (!text) {
        PendingMessage().Clear();
        return false;
    }
    PendingMessage().Set(code, text, style);
    return true;
}

bool SetMessageId(uint32_t code, uint32_t stringId, uint32_t style) {
    std::string text;
    if (!TryLoadText(stringId, text)) {
        PendingMessage().Clear();
        return false;
    }
    PendingMessage().Set(code, text.c_str(), style);
    return true;
}

// Code 7 with the text "Failed" gives "Failed (007)"; three digits are a minimum, so 12345 stays
// whole.
std::string FormatMessageText(const CErrorInfo& info) {
    if (info.Code() == 0)
        return info.Text();
    char number[32];
    std::snprintf(number, sizeof number, " (%03lu)", static_cast<unsigned long>(info.Code()));
    return info.Text() + number;
}

std::string MessageCaption() {
    std::string caption;
    if (!TryLoadText(kCaptionStringId, caption))
        caption = kCaptionFallback;
    return caption;
}

int ShowMessage() {
    const CErrorInfo& pending = PendingMessage();
    return GetMessagePresenter().Present(MessageCaption(), FormatMessageText(pending),
                                         pending.Style());
}

int ReportMessage(uint32_t code, const char* text, uint32_t style) {
    // A failed setter has already cleared the earlier message, so no stale text is shown.
    if (!SetMessage(code, text, style))
        return 0;
    return ShowMessage();
}

int ReportMessageId(uint32_t code, uint32_t stringId, uint32_t style) {
    if (!SetMessageId(code, stringId, style))
        return 0;
    return ShowMessage();
}

void CopyMessage(const CErrorInfo& info) {
    PendingMessage() = info;
}

int AskText(uint32_t stringId, uint32_t style) {
    std::string text;
    if (!TryLoadText(stringId, text))
        return 0;
    std::string caption;
    // Without its caption the message still shows.
    (void)TryLoadText(kCaptionStringId, caption);
    return GetMessagePresenter().Present(caption, text, style);
}
