#include "cli/CliPresenter.h"

#include <cstdio>

#include "cli/CliJson.h"
#include "cli/CliOutput.h"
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

// A message's code and text for --json: the pending message's when it is
// the one shown.
// The program's messages carry the styles of its dialogs, which do not
// tell a failure from a note: every message that is not a question counts.
void NoteForJson(const std::string& text, uint32_t style) {
    if ((style & kButtonMask) != 0) {
        return;
    }
    const CErrorInfo& pending = PendingMessage();
    const bool shown = pending.Code() != 0 && text == FormatMessageText(pending);
    CCliJson::NoteComplaint(shown ? pending.Code() : 0, shown ? pending.Text() : text);
}

// Failures whose own text ("Could not connect to the MFP ...") does not say
// what happened, and what does, with the host in place of %s.
constexpr uint32_t kSysNameRefused = 632;

struct CauseRow {
    uint32_t code;
    const char* format;
};
constexpr CauseRow kCauses[] = {
    {kNetErrResolve, "cannot resolve host %s"},
    {kNetErrConnect, "cannot connect to %s: the connection was refused or the host is unreachable"},
    {kNetErrConnectTimeout, "cannot connect to %s: no answer in time"},
    // SITE SYSNAME answered 500 or 501: an FTP server, but not a printer's.
    {kSysNameRefused, "%s is an FTP server but not a supported printer: it refused SITE SYSNAME"},
};

} // namespace

std::string CCliPresenter::CauseText(const std::string& text) const {
    const CErrorInfo& pending = PendingMessage();
    if (m_host.empty() || pending.Code() == 0 || text != FormatMessageText(pending)) {
        return text;
    }
    for (const CauseRow& row : kCauses) {
        if (row.code == pending.Code()) {
            std::string said = row.format;
            said.replace(said.find("%s"), 2, m_host);
            return said + " (" + std::to_string(row.code) + ")";
        }
    }
    return text;
}

int CCliPresenter::Present(const std::string& caption, const std::string& text, uint32_t style) {
    (void)caption;
    // That is the cancel, not a failure: the front end says once, at its
    // end, that the command was cancelled.
    if (IsCancelledWait(text, style)) {
        return kButtonOk;
    }
    // A question is answered by a flag (--create-base, say), never by a
    // person: it is not printed, and a command that hears no its own
    // error names the cause.
    if ((style & kButtonMask) == 0) {
        NoteForJson(text, style);
        std::fprintf(stderr, "%s%s%s\n", JournalPrefix(kJournalError).c_str(), kErrorLead,
                     CauseText(text).c_str());
        std::fflush(stderr);
    }
    switch (style & kButtonMask) {
    case kOkCancel:
        return m_answerYes ? kButtonOk : kButtonCancel;
    case kYesNo:
        return m_answerYes ? kButtonYes : kButtonNo;
    default:
        return kButtonOk;
    }
}
