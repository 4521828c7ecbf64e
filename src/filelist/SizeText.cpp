/*
 * Formats counts and file sizes as text, each function building on the one before.
 */
#include "filelist/SizeText.h"

std::string GroupedDigits(int64_t n) {
    if (n < 0)
        return std::string();
    const std::string digits = std::to_string(n);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: "2000" gets it before index 1.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string KilobyteDigits(int64_t bytes) {
    if (bytes < 0)
        return std::string();
    // 1025 bytes give 2.
    return GroupedDigits(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0));
}

std::string SizeText(int64_t bytes) {
    const std::string digits = KilobyteDigits(bytes);
    return digits.empty() ? digits : digits + " KB";
}
