/*
 * Formats in two passes, measuring first and then writing into a string of that size.
 */
#include "util/PrintfFormat.h"

#include <cstdio>

std::string FormatV(const char* format, va_list args) {
    if (!format)
        return {};
    va_list copy;
    // Measuring uses up a va_list, so it works on a copy and leaves args for the write.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(length));
    return out;
}
