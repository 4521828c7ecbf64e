#pragma once

#include <string>

#include "ocr/OcrOptions.h"
#include "ocr/OcrResult.h"
#include "util/ErrorInfo.h"

// CSearchablePdf::Make through the engine module libarkocr.so, loaded beside
// the program the first time a scan is recognised: the command line takes
// the memory of Tesseract, Leptonica, Poppler and qpdf only when it uses them.
class COcrEngine {
public:
    [[nodiscard]] static int Make(const std::string& input, const std::string& output,
                                  const SOcrOptions& options, SOcrResult& result,
                                  CErrorInfo& error);
};
