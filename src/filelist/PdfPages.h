#pragma once

// What the file list needs of the PDF page library: open a document, read
// its page count and the first page's size, close it. The core stays free of
// the library (it draws through Qt); the GUI supplies the real one and tests
// a fake. Called on the user-interface thread only.
class IPdfPages {
public:
    virtual ~IPdfPages() = default;
    // A document handle above 0, or -1.
    [[nodiscard]] virtual int Open(const char* path) = 0;
    virtual int Close(int document) = 0;
    // 1 with the page count.
    [[nodiscard]] virtual int FileInfo(int document, int& pageCount) = 0;
    // 1 with the size of the active page as the library reports it.
    [[nodiscard]] virtual int PageInfo(int document, int& width, int& height) = 0;
};
