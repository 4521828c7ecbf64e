#pragma once

#include <string>
#include <vector>

#include "util/ErrorInfo.h"

// Where Tesseract's trained data lives and whether a language has some.
class CTrainedData {
public:
    // TESSDATA_PREFIX when set, else the folder of Debian's packages.
    static std::string Folder();
    // Splits "eng+deu" into its names; 0 with kOcrBadLanguage for an empty
    // list or a name that is not letters, digits and '_' (a name becomes a
    // file name), 0 with kOcrNoTrainedData naming the Debian package of the
    // first language whose data is missing.
    [[nodiscard]] static int Check(const std::string& languages, std::vector<std::string>& names,
                                   CErrorInfo& error);
};
