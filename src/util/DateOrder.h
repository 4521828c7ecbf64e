#pragma once

#include <ctime>
#include <string>

// A date in the order an order code names ("YMD", "YDM", "MDY", "MYD", "DMY"
// or "DYM", compared exactly): year with four digits, month and day with
// two, separated by "/". False for any other order.
[[nodiscard]] bool FormatOrderedDate(const std::string& order, const std::tm& local,
                                     std::string& out);
