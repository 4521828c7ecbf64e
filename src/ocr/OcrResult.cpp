/*
 * Joins the numbers with a comma and a space; an empty list gives "".
 */
#include "ocr/OcrResult.h"

std::string SOcrResult::PageList(const std::vector<int>& pages) {
    std::string text;
    for (int page : pages) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(page);
    }
    return text;
}
