#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the status bar says of the file list: how many files it holds and
// their size, how many of them a filter shows, and how many files of the box
// it does not list at all, with their names for the tool tip.
struct ListSummary {
    int shown = 0;  // the rows on screen
    int listed = 0; // the files the list holds
    int64_t bytes = 0;
    std::vector<std::string> leftOut;

    // "3 files, 108 KB", "1 file, 5 KB" or, when a filter hides some,
    // "12 of 2,000 files shown"; then "; 2 files of the box are not listed"
    // when the list leaves files out.
    std::string Text() const;
    // The names left out, one a line under a heading, at most kTipNames of
    // them; "" when none is.
    std::string Tip() const;

    static constexpr std::size_t kTipNames = 30;
};
