#pragma once

#include <string>
#include <string_view>

#include "ftp/FtpListEntry.h"

// Parses the printer's DOS-style listing lines:
//   "01-15-04  09:30AM       <DIR>          BOX01"
//   "01-15-04  09:30AM               12345 name with spaces.jpg"
class CFtpListParser {
public:
    // Splits off the next space-separated field. Fails (false) when rest is
    // empty. When rest holds no further space, token is rest trimmed and rest
    // is left as it is.
    [[nodiscard]] static bool NextToken(std::string& token, std::string& rest);
    // Fills a zeroed entry from one line; 0 means: skip the line. Names longer
    // than 511 bytes are skipped, and so are file sizes that are not a plain
    // decimal number of at most 63 bits (a sign, other characters, an
    // overflow): such a size cannot be taken at its word. 12:xxPM reads as
    // noon, 12:xxAM as midnight.
    [[nodiscard]] static int ParseLine(FtpListEntry& entry, const char* line);
    [[nodiscard]] static int ParseLine(FtpListEntry& entry, std::string_view line);
    // The first bytes of a line a log can show (control characters as \xNN).
    static std::string Printable(std::string_view line, std::size_t maxBytes);
};
