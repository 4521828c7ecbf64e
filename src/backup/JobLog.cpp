/*
 * Turns a message code and text into a numbered, dated line and hands it to the log of a set. Both
 * public write functions end in WriteJobLogTo, which checks the log switch, reads the clock once,
 * formats the line and passes it on. The line counter belongs to the caller and is advanced
 * through the reference.
 */
#include "backup/JobLog.h"

#include <cstdarg>
#include <cstdio>

#include "backup/JobLogOwner.h"
#include "util/DateOrder.h"
#include "util/MessageReport.h"
#include "util/PrintfFormat.h"

namespace {

inline constexpr uint32_t kDateOrderStringId = 3000;

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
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
    lineCounter += 1;
    return set.WriteLogLine(line);
}

} // namespace

bool FormatJobLogLine(int lineNo, const std::tm& local, int code, const std::string& text,
                      const std::string& order, std::string& out) {
    std::string date;
    if (!FormatOrderedDate(order, local, date)) {
        return false;
    }
    // Holds only the prefix; the text is appended as a string, so its length is not bound by this
    // buffer.
    char head[128];
    std::snprintf(head, sizeof head, "%06d, %s, %02d:%02d:%02d, [%03d]  ", lineNo, date.c_str(),
                  local.tm_hour, local.tm_min, local.tm_sec, code);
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
