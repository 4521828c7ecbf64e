#pragma once

#include <string>
#include <vector>

// What recognising one document did. Page numbers count from 1.
struct SOcrResult {
    int pages = 0;
    int recognised = 0;
    // Pages that already held text and were left as they were.
    std::vector<int> withText;
    // Pages that could not be read or recognised: they keep no text.
    std::vector<int> unreadable;

    // "3, 5" for {3, 5}.
    static std::string PageList(const std::vector<int>& pages);
};
