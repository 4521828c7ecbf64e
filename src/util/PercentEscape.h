#pragma once

#include <string>
#include <string_view>

// Keeps a field of a line-based text file on its line: '%', control bytes
// (below 0x20) and 0x7F become %XX (upper-case hex); every other byte stays.
std::string PercentEscape(std::string_view text);
// The reverse; false for a control byte, or a '%' without two hex digits.
[[nodiscard]] bool PercentUnescape(std::string_view text, std::string& out);
