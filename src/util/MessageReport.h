#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/ErrorInfo.h"
#include "util/ResourceLibrary.h"

// The process-wide pending message and the routines that show it. The
// pending message belongs to the user-interface thread. The texts come from
// the resource library lookups (LoadText, FormatText) of
// util/ResourceLibrary.h.

// A null text clears the pending message and yields false.
bool SetMessage(uint32_t code, const char* text, uint32_t style);
// Loads the text of stringId; a missing text clears the pending message and
// yields false.
bool SetMessageId(uint32_t code, uint32_t stringId, uint32_t style);
// Shows the pending message through the presenter, with caption string
// 57344 ("Ark Toolkit" before the library is loaded). Does not clear it.
int ShowMessage();
// The setter, then ShowMessage when it succeeded; 0 when nothing was shown.
int ReportMessage(uint32_t code, const char* text, uint32_t style);
int ReportMessageId(uint32_t code, uint32_t stringId, uint32_t style);
void CopyMessage(const CErrorInfo& info);
CErrorInfo& PendingMessage();
// "%s (%03lu)" with the code, or the text alone for code 0.
std::string FormatMessageText(const CErrorInfo& info);
// String 57344 of the library, "Ark Toolkit" when it cannot be loaded.
std::string MessageCaption();

inline constexpr uint32_t kCaptionStringId = 57344;
inline constexpr const char* kCaptionFallback = "Ark Toolkit";
// "The operation could not be completed.": the code tells which step failed.
inline constexpr uint32_t kGeneralMessage = 2006;

// Shows the text with the caption string 57344 loaded at that moment (empty
// when missing); returns the button, or 0 when the text is missing.
int AskText(uint32_t stringId, uint32_t style);
