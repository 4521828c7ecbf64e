/*
 * Turns a code and a text into one numbered, dated line and passes it to the set that owns the log
 * file. Both public writers meet in one helper, which reads the clock once, formats the line in
 * the date order of the resource string, and then moves the caller's counter. The counter belongs
 * to the job, so lines written for the same job must share it to stay numbered in sequence.
 */
#include "backup/JobLog.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "backup/JobLogOwner.h"
#include "util/MessageReport.h"
#include "util/PrintfFormat.h"

namespace {

inline constexpr uint32_t kDateOrderStringId = 3000;

enum class DatePart { Year, Month, Day };

struct DateOrder {
    std::string_view name;
    const char* format;
    DatePart parts[3];
};

// Format and parts belong together: the four-digit field must stand where Year stands in parts.
// For 5 March 2024, "MYD" gives 03/2024/05 and "DMY" gives 05/03/2024.
constexpr DateOrder kDateOrders[] = {
    {"YMD", "%4d/%02d/%02d", {DatePart::Year, DatePart::Month, DatePart::Day}},
    {"YDM", "%4d/%02d/%02d", {DatePart::Year, DatePart::Day, DatePart::Month}},
    {"MDY", "%02d/%02d/%4d", {DatePart::Month, DatePart::Day, DatePart::Year}},
    {"MYD", "%02d/%4d/%02d", {DatePart::Month, DatePart::Year, DatePart::Day}},
    {"DMY", "%02d/%02d/%4d", {DatePart::Day, DatePart::Month, DatePart::Year}},
    {"DYM", "%02d/%4d/%02d", {DatePart::Day, DatePart::Year, DatePart::Month}},
};

int DatePartValue(DatePart part, const std::tm& local) {
    switch (part) {
    case DatePart::Year:
        // std::tm counts years from 1900 and months from 0, so 124 becomes 2024 and month 2
        // becomes 3 (March).
        return local.tm_year + 1900;
    case DatePart::Month:
        return local.tm_mon + 1;
    case DatePart::Day:
        return local.tm_mday;
    }
    return 0;
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own buffer; localtime would share a static one between
    // threads.
    localtime_r(&now, &local);
    return local;
}

int WriteJobLogTo(CJobLogOwner& set, int& lineCounter, int code, const std::string& text) {
    if (!set.IsLogOn()) {
        return 1;
    }
    const std::tm local = LocalNow();
    std::string line;
    if (!FormatJobLogLine(lineCounter + 1, local, code, text, LoadText(kDateOrderStringId), line)) {
        return 0;
    }
    // Moved only after the line was formatted, so an unknown date order uses up no number. It
    // moves before the write, so a line that fails to reach the file still takes its number: from
    // 7, the line is 000008 and the counter is 8 either way.
    lineCounter += 1;
    return set.WriteLogLine(line);
}

} // namespace

bool FormatJobLogDate(const std::string& order, const std::tm& local, std::string& out) {
    for (const DateOrder& entry : kDateOrders) {
        if (entry.name == order) {
            char text[64];
            std::snprintf(text, sizeof text, entry.format, DatePartValue(entry.parts[0], local),
                          DatePartValue(entry.parts[1], local),
                          DatePartValue(entry.parts[2], local));
            out = text;
            return true;
        }
    }
    return false;
}

bool FormatJobLogLine(int lineNo, const std::tm& local, int code, const std::string& text,
                      const std::string& order, std::string& out) {
    std::string date;
    if (!FormatJobLogDate(order, local, date)) {
        return false;
    }
    char head[128];
    std::snprintf(head, sizeof head, "%06d, %s, %02d:%02d:%02d, [%03d]  ", lineNo, date.c_str(),
                  local.tm_hour, local.tm_min, local.tm_sec, code);
    // The text is appended, not formatted into head, so its length is not bound by the buffer and
    // a percent sign in it stays as it is.
    out = head + text;
    return true;
}

int WriteJobLog(CJobLogOwner& set, int& lineCounter, int code, const std::string& text) {
    return WriteJobLogTo(set, lineCounter, code, text);
}

int WriteJobLogF(CJobLogOwner& set, int& lineCounter, int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    return WriteJobLogTo(set, lineCounter, code, text);
}
