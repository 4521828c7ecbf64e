#pragma once

#include "filelist/PdfPages.h"

// The file list's PDF calls over the Foliant page library.
class CFoliantPdfPages : public IPdfPages {
public:
    [[nodiscard]] int Open(const char* path) override;
    int Close(int document) override;
    [[nodiscard]] int FileInfo(int document, int& pageCount) override;
    [[nodiscard]] int PageInfo(int document, int& width, int& height) override;
};
