// The engine module: the recognition and its libraries, loaded by the
// command line only when it recognises (COcrEngine).
#include "ocr/OcrModuleEntry.h"
#include "ocr/SearchablePdf.h"

extern "C" __attribute__((visibility("default"))) int
ArkOcr_Make(const std::string& input, const std::string& output, const SOcrOptions& options,
            SOcrResult& result, CErrorInfo& error) {
    return CSearchablePdf::Make(input, output, options, result, error);
}

// The loader's type and this definition must agree.
[[maybe_unused]] static constexpr ArkOcrMakeFunction kSameType = &ArkOcr_Make;
