#pragma once

#include <string>

#include "ocr/OcrOptions.h"
#include "ocr/OcrResult.h"
#include "util/ErrorInfo.h"

// The one entry of the engine module libarkocr.so: CSearchablePdf::Make.
// Loader and module are built together, so C++ types may cross.
inline constexpr const char* kArkOcrModuleName = "libarkocr.so";
inline constexpr const char* kArkOcrMakeSymbol = "ArkOcr_Make";
using ArkOcrMakeFunction = int (*)(const std::string& input, const std::string& output,
                                   const SOcrOptions& options, SOcrResult& result,
                                   CErrorInfo& error);
