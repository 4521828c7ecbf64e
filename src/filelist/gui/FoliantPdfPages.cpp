/*
 * Adapts the Foliant calls to the file list's PDF interface, reducing their results to 1 or 0, and
 * a failed open to -1.
 */
#include "filelist/gui/FoliantPdfPages.h"

#include "foliant/Foliant.h"

int CFoliantPdfPages::Open(const char* path) {
    const int document = Foliant_OpenFile(path);
    return document > 0 ? document : -1;
}

int CFoliantPdfPages::Close(int document) {
    return Foliant_CloseFile(document) == 1 ? 1 : 0;
}

int CFoliantPdfPages::FileInfo(int document, int& pageCount) {
    int pages = 0;
    if (Foliant_GetFileInfo(document, &pages) != 1)
        return 0;
    // Written only on success, so the caller's value survives a failure.
    pageCount = pages;
    return 1;
}

int CFoliantPdfPages::PageInfo(int document, int& width, int& height) {
    int size[2] = {0, 0};
    if (Foliant_GetPageInfo(document, size) != 1)
        return 0;
    width = size[0];
    height = size[1];
    return 1;
}
