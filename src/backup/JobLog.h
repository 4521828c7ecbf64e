#pragma once

#include <ctime>
#include <string>

class CJobLogOwner;

// One log line: "%06d, <date>, %02d:%02d:%02d, [%03d]  %s", the date in the
// order named by order (FormatOrderedDate; the job log uses resource string
// 3000). False when the order is unknown.
[[nodiscard]] bool FormatJobLogLine(int lineNo, const std::tm& local, int code,
                                    const std::string& text, const std::string& order,
                                    std::string& out);

// Writes one line into the log of a set (a CBackupSet or a CRestoreSet) with the next line number,
// from one reading of the clock, in the date order of string 3000. With logging off nothing is
// written and the result is 1. An unknown date order writes nothing and gives 0 (the counter is
// left alone); a write error gives 0 with the set's error recorded. lineCounter is the job's
// counter: 0 when the job starts, the number of the last line written afterwards.
int WriteJobLog(CJobLogOwner& set, int& lineCounter, int code, const std::string& text);

// printf-style conveniences for texts with "%s" / "%d" / "%.2f" fields.
int WriteJobLogF(CJobLogOwner& set, int& lineCounter, int code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
