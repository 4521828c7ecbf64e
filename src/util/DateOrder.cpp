#include "util/DateOrder.h"

#include <cstdio>
#include <string_view>

namespace {

enum class DatePart { Year, Month, Day };

struct DateOrder {
    std::string_view name;
    const char* format;
    DatePart parts[3];
};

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
        return local.tm_year + 1900;
    case DatePart::Month:
        return local.tm_mon + 1;
    case DatePart::Day:
        return local.tm_mday;
    }
    return 0;
}

} // namespace

bool FormatOrderedDate(const std::string& order, const std::tm& local, std::string& out) {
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
