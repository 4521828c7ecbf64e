/*
 * Turns a printer time stamp into local date text in a given field order, with hours and minutes
 * on request. ListDateText takes the order from the resource texts and relies on FormatListDate
 * leaving its output empty on failure.
 */
#include "filelist/DateText.h"

#include <cstdio>
#include <ctime>

#include "util/DateOrder.h"
#include "util/ResourceLibrary.h"

namespace {

constexpr uint32_t kDateOrderText = 3000;

} // namespace

bool FormatListDate(const std::string& order, int32_t stamp, bool withTime, std::string& out) {
    out.clear();
    const std::time_t seconds = stamp;
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return false;
    if (!FormatOrderedDate(order, local, out)) {
        out.clear();
        return false;
    }
    if (withTime) {
        char time[16];
        // Five past nine appends " 09:05".
        std::snprintf(time, sizeof time, " %02d:%02d", local.tm_hour, local.tm_min);
        out += time;
    }
    return true;
}

std::string ListDateText(int32_t stamp, bool withTime) {
    std::string out;
    // An unknown order shows no date.
    (void)FormatListDate(LoadText(kDateOrderText), stamp, withTime, out);
    return out;
}
