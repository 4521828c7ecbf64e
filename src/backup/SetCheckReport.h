#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backup/SetManifest.h"

// What a check of a backup set found, file by file, for a front end to show
// as it likes (lines on a terminal, a dialog, JSON). Nothing in it is
// printed by the check itself.
struct SetCheckReport {
    enum class FileState {
        kSound,      // structure, name, size and SHA-256 as recorded
        kUnfinished, // the data file an unfinished backup was writing
        kBad,        // refused, altered, or listed but missing
    };
    struct File {
        FileState state = FileState::kBad;
        std::string box;     // decoded Local-Box name
        std::string name;    // device file name (a sound file's)
        std::string path;    // the data file, or the Local-Box folder
        int64_t size = 0;    // the header's size field
        int64_t listed = -1; // the printer's listed size when it differs; else -1
        std::string problem; // why it is not sound
    };
    // How the set as a whole stands, from worst to best.
    enum class Outcome {
        kRefused,              // not a folder or no set: nothing was looked into
        kDamaged,              // a refused record, an unsound or a missing data file
        kIncomplete,           // no completion record: files may be missing
        kCompleteWithWarnings, // complete, but files differ from the list or were left out
        kComplete,
    };

    // In the order they were met; the listed files that are missing last.
    std::vector<File> files;
    // The listed files the backup left out, as its records name them.
    std::vector<LeftOutEntry> leftOut;
    std::size_t dataFiles = 0; // data files met (the missing ones not counted)
    int bad = 0;
    int unfinished = 0;
    int differing = 0; // sound files whose size differs from the printer's list
    Outcome outcome = Outcome::kRefused;
    int verdict = 1; // CSetInspector's kSet* value, arkleto-cli's exit code
    std::string why; // what is wrong or missing, unless complete
    // The completion record of a complete set.
    int64_t completeFiles = 0;
    int64_t completeBytes = 0;
    std::string completeDate;
};
