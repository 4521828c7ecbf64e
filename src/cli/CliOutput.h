#pragma once

#include <cstdint>
#include <string>

#include "session/FtpSession.h"

class CErrorInfo;

// What every command of arkleto-cli says, and how.

// "arkleto-cli: text" on stderr.
void Complain(const std::string& text);
// The text of a recorded error on stderr, as a message box would show it.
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
