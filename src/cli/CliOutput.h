#pragma once

#include <cstdint>
#include <string>

#include "session/FtpSession.h"

class CErrorInfo;

// What every command of arkleto-cli says, and how.

// Syslog priorities a line on stderr may carry to the journal.
inline constexpr int kJournalError = 3;
inline constexpr int kJournalWarning = 4;
// "<N>" when stderr is the journal's stream (JOURNAL_STREAM names its
// device and inode, as systemd sets it for a service), so that the journal
// files the line at priority N; else "".
std::string JournalPrefix(int priority);

// How every error line of arkleto-cli starts: "arkleto-cli: error: TEXT
// (CODE)", the code where the message has one.
inline constexpr const char* kErrorLead = "arkleto-cli: error: ";

// "arkleto-cli: error: text" on stderr ("arkleto-cli: text" for a text
// that starts "warning: ", "completed with warnings: " or "note: "); at
// warning priority in the journal when
// text starts "warning: ", at error priority unless it starts "note: ".
void Complain(const std::string& text);
// The text of a recorded error on stderr, as a message box would show it,
// after "arkleto-cli: error: ".
void ComplainInfo(const CErrorInfo& info);
// Names from the printer as standard output takes them: escaped for a
// person on a terminal, else kept exact for programs with only what would
// break a line or a field escaped.
std::string OutputName(const char* name);
// A time stamp as local "YYYY-MM-DD HH:MM:SS".
std::string LocalTime(int64_t t);
// Says on stderr what a listing could not take in: each unreadable line
// kept with its text, how many more, and a failed data connection. True
// when there was anything to say (the command then ends with warnings).
[[nodiscard]] bool WarnListingGaps(const CFtpSession::ListingGaps& gaps, const std::string& list);
