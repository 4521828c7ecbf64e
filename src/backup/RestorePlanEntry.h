#pragma once

#include <cstdint>
#include <string>

// What a restore would do to the printer, one step, as a dry run finds it.
struct RestorePlanEntry {
    enum class Action {
        kCreateBox, // the box is missing and would be made
        kUpload,    // the file would be uploaded under a name the box lacks
        kReplace,   // the box holds a file of that name, which would be replaced
    };
    Action action = Action::kUpload;
    std::string box;
    std::string name; // empty for kCreateBox
    int64_t size = 0;
};
