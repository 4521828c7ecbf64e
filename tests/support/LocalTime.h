#pragma once

#include <cstdint>

// A local wall-clock time as a listing's 32-bit time value (mktime, the
// zone deciding daylight saving).
int32_t LocalTime(int year, int month, int day, int hour, int minute);
