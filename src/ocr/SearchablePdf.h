#pragma once

#include <string>

#include "ocr/OcrOptions.h"
#include "ocr/OcrResult.h"
#include "util/ErrorInfo.h"

// Turns a scan into a searchable PDF: a JPEG or TIFF (every page) becomes a
// PDF of its pictures as they are with an invisible text layer; an
// image-only PDF gets the text laid over its pages (CPdfTextOverlay). The
// output is written through a temporary file beside it and takes its name
// only when complete; an existing file of that name is never replaced.
class CSearchablePdf {
public:
    enum class Kind { Unknown, Jpeg, Tiff, Pdf };

    // By the file's first bytes, not its name.
    static Kind KindOf(const std::string& path);
    // "DIR/NAME.pdf" for a picture, "DIR/NAME.ocr.pdf" for a PDF, NAME being
    // the input's name without its extension.
    static std::string OutputName(const std::string& input, Kind kind, const std::string& folder);

    [[nodiscard]] static int Make(const std::string& input, const std::string& output,
                                  const SOcrOptions& options, SOcrResult& result,
                                  CErrorInfo& error);
};
