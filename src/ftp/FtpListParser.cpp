#include "ftp/FtpListParser.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace {

constexpr std::size_t kDateLength = 8;  // "99-99-99"
constexpr std::size_t kTimeLength = 7;  // "99:99?M"
constexpr std::size_t kDirNamePos = 15; // "<DIR>" padded to 15 characters
constexpr std::size_t kMaxNameLength = sizeof(FtpListEntry::name) - 1;

void StripLeading(std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    s.erase(0, i);
}

std::string Trimmed(const std::string& s) {
    std::size_t first = 0, last = s.size();
    while (first < last && std::isspace(static_cast<unsigned char>(s[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(s[last - 1])))
        --last;
    return s.substr(first, last - first);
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

bool InFileRange(const ListedTime& t) {
    return t.year >= 0 && t.year <= 30 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= 31 && t.checkedHour >= 0 && t.checkedHour <= 24 && t.minute >= 0 &&
           t.minute <= 59;
}

int32_t ToLocalSeconds(const ListedTime& t) {
    std::tm tm{};
    tm.tm_year = 100 + t.year;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<int32_t>(std::mktime(&tm));
}

bool SetName(FtpListEntry& entry, const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    std::memcpy(entry.name, name.data(), name.size());
    entry.name[name.size()] = '\0';
    return true;
}

} // namespace

bool CFtpListParser::NextToken(std::string& token, std::string& rest) {
    if (rest.empty())
        return false;
    StripLeading(rest);
    auto space = rest.find(' ');
    if (space == std::string::npos) {
        token = Trimmed(rest);
        return true;
    }
    token = rest.substr(0, space);
    rest.erase(0, space);
    return true;
}

int CFtpListParser::ParseLine(FtpListEntry& entry, const char* line) {
    entry = FtpListEntry{};
    if (!line)
        return 0;
    std::string rest(line);
    std::string date, time;
    if (!NextToken(date, rest) || date.size() != kDateLength)
        return 0;
    ListedTime t;
    t.month = std::atoi(date.c_str());
    t.day = std::atoi(date.c_str() + 3);
    t.year = std::atoi(date.c_str() + 6);

    if (!NextToken(time, rest) || time.size() != kTimeLength)
        return 0;
    int hour = std::atoi(time.c_str());
    t.minute = std::atoi(time.c_str() + 3);
    bool pm = strcasecmp(time.c_str() + kTimeLength - 2, "PM") == 0;
    t.checkedHour = pm ? hour + 12 : hour;
    t.hour = ClockHour(hour, pm);

    std::string tail = rest;
    StripLeading(tail);
    if (tail.empty())
        return 0;

    if (tail.find("<DIR>") != std::string::npos) {
        entry.kind = kFtpListKindBox;
        if (tail.size() <= kDirNamePos)
            return 0;
        return SetName(entry, tail.substr(kDirNamePos)) ? 1 : 0;
    }

    std::string sizeToken;
    std::string afterSize = tail;
    NextToken(sizeToken, afterSize);
    if (afterSize.empty() || afterSize[0] != ' ')
        return 0; // a size with no name after it
    entry.kind = kFtpListKindFile;
    entry.size = static_cast<int32_t>(std::atoi(sizeToken.c_str()));
    if (!InFileRange(t))
        return 0;
    entry.modified = ToLocalSeconds(t);
    return SetName(entry, afterSize.substr(1)) ? 1 : 0;
}
