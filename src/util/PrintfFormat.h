#pragma once

#include <cstdarg>
#include <string>

// The text printf would write for the format and its arguments, however
// long; "" for a null format or an encoding error. args is consumed.
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
