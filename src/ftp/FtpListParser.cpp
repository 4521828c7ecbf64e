/*
 * Reads one DOS-style listing line into an entry by cutting fields off the front of a string view.
 * ParseLine takes the date and the time, then reads what is left either as a directory or as a
 * size and a name. Each step shortens the same view, so the fields can only be read from left to
 * right. The one thing kept between lines is the last converted time, held per thread.
 */
#include "ftp/FtpListParser.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "util/Names.h"

namespace {

constexpr std::size_t kDateLength = 8;  // "99-99-99"
constexpr std::size_t kTimeLength = 7;  // "99:99?M"
constexpr std::size_t kDirNamePos = 15; // "<DIR>" padded to 15 characters
constexpr std::size_t kMaxNameLength = sizeof(FtpListEntry::name) - 1;

// The cast is needed because std::isspace is undefined for negative values, which a plain char
// from 0x80 up can be.
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view StripLeading(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    return s.substr(i);
}

// The listing's field split, on views: no copies per line.
bool NextField(std::string_view& token, std::string_view& rest) {
    if (rest.empty())
        return false;
    // Blanks alone give true with an empty token, not a failure; ParseLine turns such a line down
    // by the length of its date.
    rest = StripLeading(rest);
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) {
        // The last field stays in rest, so another call returns it again. For a line holding only
        // "01-15-04", ParseLine gets the same 8 characters as the time and stops at the length
        // check for 7.
        token = TrimWhiteSpaceView(rest, kWideWhiteSpace);
        return true;
    }
    token = rest.substr(0, space);
    // The separating space stays at the front of rest; ParseLine later uses it to tell a following
    // name from a repeated last field.
    rest.remove_prefix(space);
    return true;
}

// atoi over the view from position at on: blanks, a sign, digits; saturated.
int AtoiFrom(std::string_view s, std::size_t at) {
    std::size_t i = at;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Tested after each digit, so a digit run of any length cannot overflow the long long.
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

// A plain decimal that fits in int64_t; false for anything else.
bool ParseSize(std::string_view token, int64_t& out) {
    if (token.empty())
        return false;
    int64_t value = 0;
    for (const char c : token) {
        // 9223372036854775807 is accepted; a final 8 instead of the 7 overflows in the addition.
        // out is written only on success.
        if (c < '0' || c > '9' || __builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, c - '0', &value))
            return false;
    }
    out = value;
    return true;
}

struct ListedTime {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    int checkedHour = 0; // the hour as the range check sees it (PM adds 12)
};

// The listing's 12-hour clock: 12:xxAM is midnight and 12:xxPM noon.
int ClockHour(int hour, bool pm) {
    if (hour == 12)
        return pm ? 12 : 0;
    return pm ? hour + 12 : hour;
}

// 12:30PM has a checkedHour of 24, hence the upper bound of 24. The day is not matched to its
// month: 02-31 passes, and mktime carries it into March.
bool InFileRange(const ListedTime& t) {
    return t.year >= 0 && t.year <= 30 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= 31 && t.checkedHour >= 0 && t.checkedHour <= 24 && t.minute >= 0 &&
           t.minute <= 59;
}

// Lines of one listing mostly share their minute; mktime is the dearest
// step of a line, so the last conversion is kept (per thread).
int32_t ToLocalSeconds(const ListedTime& t) {
    struct Last {
        // The -1 values match no real time, since InFileRange has already required a year of at
        // least 0.
        int year = -1, month = -1, day = -1, hour = -1, minute = -1;
        int32_t seconds = 0;
    };
    thread_local Last last;
    if (last.year == t.year && last.month == t.month && last.day == t.day && last.hour == t.hour &&
        last.minute == t.minute)
        return last.seconds;
    std::tm tm{};
    // Year 04 becomes 104, which is 2004 in a tm. The limit of 30 in InFileRange keeps the seconds
    // within int32_t, which runs out in 2038.
    tm.tm_year = 100 + t.year;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = 0;
    // -1 makes mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    const auto seconds = static_cast<int32_t>(std::mktime(&tm));
    last = Last{t.year, t.month, t.day, t.hour, t.minute, seconds};
    return seconds;
}

// A name that is too long is refused, not cut, so an entry never carries a name that differs from
// the listed one.
bool SetName(FtpListEntry& entry, std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    std::memcpy(entry.name, name.data(), name.size());
    entry.name[name.size()] = '\0';
    return true;
}

} // namespace

bool CFtpListParser::NextToken(std::string& token, std::string& rest) {
    std::string_view view(rest);
    std::string_view field;
    if (!NextField(field, view))
        return false;
    // field points into rest, so it must be copied before the erase.
    token.assign(field);
    // NextField only removes from the front, so the size difference is what was consumed: "  ab
    // cd" leaves " cd", and 7 - 3 = 4 bytes go.
    rest.erase(0, rest.size() - view.size());
    return true;
}

int CFtpListParser::ParseLine(FtpListEntry& entry, const char* line) {
    if (!line) {
        entry = FtpListEntry{};
        return 0;
    }
    return ParseLine(entry, std::string_view(line));
}

// After a 0 the entry may be partly filled, with kind or size already set, so it is usable only
// after a 1.
int CFtpListParser::ParseLine(FtpListEntry& entry, std::string_view line) {
    // Only the fields and the name's terminator are cleared: a listing of
    // hundreds of thousands of lines passes through one entry.
    entry.kind = 0;
    entry.size = 0;
    entry.modified = 0;
    entry.name[0] = '\0';
    std::string_view rest = line;
    std::string_view date, time;
    if (!NextField(date, rest) || date.size() != kDateLength)
        return 0;
    ListedTime t;
    // Each number ends at the separator: "01-15-04" is read from offsets 0, 3 and 6 as 1, 15 and
    // 4.
    t.month = AtoiFrom(date, 0);
    t.day = AtoiFrom(date, 3);
    t.year = AtoiFrom(date, 6);

    if (!NextField(time, rest) || time.size() != kTimeLength)
        return 0;
    const int hour = AtoiFrom(time, 0);
    t.minute = AtoiFrom(time, 3);
    const bool pm = std::toupper(static_cast<unsigned char>(time[kTimeLength - 2])) == 'P' &&
                    std::toupper(static_cast<unsigned char>(time[kTimeLength - 1])) == 'M';
    t.checkedHour = pm ? hour + 12 : hour;
    t.hour = ClockHour(hour, pm);

    const std::string_view tail = StripLeading(rest);
    if (tail.empty())
        return 0;

    if (tail.find("<DIR>") != std::string_view::npos) {
        entry.kind = kFtpListKindBox;
        // The tail begins at "<DIR>", so five characters and ten spaces precede the name.
        // Directories return before the date's range check and keep modified at 0.
        if (tail.size() <= kDirNamePos)
            return 0;
        return SetName(entry, tail.substr(kDirNamePos)) ? 1 : 0;
    }

    std::string_view sizeToken;
    std::string_view afterSize = tail;
    NextField(sizeToken, afterSize);
    // With nothing after the time, NextField has returned "09:30AM" again and left it in
    // afterSize, which then starts with '0' and not a space.
    if (afterSize.empty() || afterSize[0] != ' ')
        return 0; // a size with no name after it
    entry.kind = kFtpListKindFile;
    if (!ParseSize(sizeToken, entry.size) || !InFileRange(t))
        return 0;
    entry.modified = ToLocalSeconds(t);
    // Only one separating space is dropped; further spaces belong to the name.
    return SetName(entry, afterSize.substr(1)) ? 1 : 0;
}

// maxBytes limits the bytes read, not written: an escape takes four characters, so the result can
// be four times as long. Bytes from 0x80 up pass unchanged.
std::string CFtpListParser::Printable(std::string_view line, std::size_t maxBytes) {
    std::string out;
    for (std::size_t i = 0; i < line.size() && i < maxBytes; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
