#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/ErrorInfo.h"

// The process-wide pending message and the routines that show it.
bool SetMessage(uint32_t code, const char* text, uint32_t style);
bool SetMessageId(uint32_t code, uint32_t stringId, uint32_t style);
int ShowMessage();
int ReportMessage(uint32_t code, const char* text, uint32_t style);
int ReportMessageId(uint32_t code, uint32_t stringId, uint32_t style);
void CopyMessage(const CErrorInfo& info);
CErrorInfo& PendingMessage();
// "%s (%03lu)" with the code, or the text alone for code 0.
std::string FormatMessageText(const CErrorInfo& info);

// Resource lookups in the loaded language resource library.
std::string LoadText(uint32_t stringId);
bool TryLoadText(uint32_t stringId, std::string& out);
int AskText(uint32_t stringId, uint32_t style);
bool FindLibraryResource(uint32_t id, uint32_t type, const void** data = nullptr,
                         std::size_t* size = nullptr);
