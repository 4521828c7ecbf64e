#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup/SetManifest.h"

// What unpacking a backup set did, file by file, for a front end to show as
// it likes. Nothing in it is printed by the unpacking itself.
struct SetUnpackReport {
    enum class FileState {
        kWritten,    // DIR/BOX/NAME written, checked and given its name
        kUnfinished, // the data file an unfinished backup was writing
        kSkipped,    // refused, missing or not writable: not unpacked
    };
    struct File {
        FileState state = FileState::kSkipped;
        std::string box;  // decoded Local-Box name
        std::string name; // device file name (a written file's)
        std::string path; // the data file, or the Local-Box folder
        int64_t received = 0;
        int64_t listed = -1; // the printer's listed size when it differs; else -1
        std::string problem; // why it was not written
    };

    // Why the set is not complete, said before anything was written; empty
    // for a complete set (or one refused before its files were looked at).
    std::string warning;
    // In the order they were met; the listed files that are missing last.
    std::vector<File> files;
    // The listed files the backup left out, as its records name them.
    std::vector<LeftOutEntry> leftOut;
    int64_t written = 0;
    int64_t differing = 0; // written files whose size differs from the printer's list
    bool allDone = true;   // every data file met was written (or was unfinished)
    int verdict = 1;       // CSetInspector's kSet* value, arkleto-cli's exit code
    std::string error;     // why, unless complete
};
