#pragma once

#include <map>
#include <string>
#include <vector>

#include "filelist/PdfPages.h"

// PDF calls without the page library: a file opens when its path has a page
// count set, and every close is recorded.
class CFakePdfPages : public IPdfPages {
public:
    int Open(const char* path) override {
        const auto found = pages.find(path);
        if (found == pages.end())
            return -1;
        const int document = ++m_last;
        m_open[document] = found->second;
        return document;
    }
    int Close(int document) override {
        closed.push_back(document);
        return m_open.erase(document) == 1 ? 1 : 0;
    }
    int FileInfo(int document, int& pageCount) override {
        const auto found = m_open.find(document);
        if (found == m_open.end())
            return 0;
        pageCount = found->second;
        return 1;
    }
    int PageInfo(int document, int& width, int& height) override {
        if (m_open.count(document) == 0)
            return 0;
        width = 595;
        height = 842;
        return 1;
    }
    std::size_t OpenCount() const { return m_open.size(); }

    // Path -> page count.
    std::map<std::string, int> pages;
    std::vector<int> closed;

private:
    int m_last = 0;
    std::map<int, int> m_open;
};
