#pragma once

#include <cstdint>
#include <string>

// A printer time stamp in local time, its date in the order of an order
// code ("YMD", "YDM", "MDY", "MYD", "DMY", "DYM") and, withTime, followed by
// " hh:mm". False (out empty) for an unknown order.
[[nodiscard]] bool FormatListDate(const std::string& order, int32_t stamp, bool withTime,
                                  std::string& out);
// The same in the order of resource text 3000; "" when the order is unknown.
std::string ListDateText(int32_t stamp, bool withTime);
