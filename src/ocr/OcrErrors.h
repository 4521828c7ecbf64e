#pragma once

#include <cstdint>

// The codes an OCR failure carries in its CErrorInfo.
inline constexpr uint32_t kOcrBadLanguage = 0x3201;
inline constexpr uint32_t kOcrNoTrainedData = 0x3202;
inline constexpr uint32_t kOcrUnknownFormat = 0x3203;
inline constexpr uint32_t kOcrReadFailed = 0x3204;
inline constexpr uint32_t kOcrEngineFailed = 0x3205;
inline constexpr uint32_t kOcrWriteFailed = 0x3206;
inline constexpr uint32_t kOcrCancelled = 0x3207;
inline constexpr uint32_t kOcrOutputExists = 0x3208;
