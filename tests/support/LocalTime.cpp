/*
 * Shifts calendar values to tm's bases, so March 2005 becomes year 105, month 2.
 */
#include "LocalTime.h"

#include <ctime>

int32_t LocalTime(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return static_cast<int32_t>(std::mktime(&tm));
}
