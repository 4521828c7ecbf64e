#pragma once

#include <cstdint>
#include <string>

// A count in groups of three digits separated by commas ("2,000");
// negative counts give "".
std::string GroupedDigits(int64_t n);
// A file size as the file list shows it: kilobytes rounded up, in groups of
// three digits separated by commas ("120,564"). Negative sizes give "".
std::string KilobyteDigits(int64_t bytes);
// The same followed by " KB" ("0 KB", "1 KB", "120,564 KB").
std::string SizeText(int64_t bytes);
