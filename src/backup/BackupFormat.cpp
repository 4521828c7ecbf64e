/*
 * Converts the header's date text to seconds since 1970 through mktime, writing the result only on
 * success.
 */
#include "backup/BackupFormat.h"

#include <ctime>

namespace {

// Two characters as a decimal number that stops at the first non-digit.
int ParsePair(const char* text) {
    int value = 0;
    // "07" gives 7, "7x" gives 7 and "x7" gives 0.
    for (int i = 0; i < 2 && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

bool ParseHeaderDate(const std::string& text, int64_t& out) {
    if (text.size() != kDateTextLength) {
        return false;
    }
    const char* p = text.c_str();
    const int yy = ParsePair(p);
    std::tm local{};
    // tm_year counts from 1900: "24" becomes 124 and "99" becomes 99.
    local.tm_year = (yy < 70 ? 2000 + yy : 1900 + yy) - 1900;
    local.tm_mon = ParsePair(p + 2) - 1;
    local.tm_mday = ParsePair(p + 4);
    local.tm_hour = ParsePair(p + 6);
    local.tm_min = ParsePair(p + 8);
    local.tm_sec = ParsePair(p + 10);
    // Lets mktime work out whether daylight saving time applied on that date.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1)) {
        return false;
    }
    out = static_cast<int64_t>(t);
    return true;
}
