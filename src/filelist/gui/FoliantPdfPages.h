#pragma once

#include "filelist/PdfPages.h"

// The file list's PDF calls over the Foliant page library.
class CFoliantPdfPages : public IPdfPages {
public:
    int Open(const char* path) override;
    int Close(int document) override;
    int FileInfo(int document, int& pageCount) override;
    int PageInfo(int document, int& width, int& height) override;
};
