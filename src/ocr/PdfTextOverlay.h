#pragma once

#include <string>

#include "ocr/OcrOptions.h"
#include "ocr/OcrResult.h"
#include "util/ErrorInfo.h"

// Makes an image-only PDF searchable the way that keeps it as it was: each
// page without text is rendered at its scan's resolution and recognised, and
// the text alone is laid over the page as a form XObject; the page's own
// content and pictures stay byte for byte. Pages with text are left alone.
class CPdfTextOverlay {
public:
    // `scratch` is a private folder for Tesseract's text-only PDF.
    [[nodiscard]] static int Make(const std::string& pdfBytes, const std::string& scratch,
                                  const SOcrOptions& options, std::string& out, SOcrResult& result,
                                  CErrorInfo& error);
};
