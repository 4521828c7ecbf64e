#pragma once

#include <string>
#include <vector>

// The environment block handed to the viewer program: the process's
// environment ("NAME=value\0" each) with "VersionSystem=<program version>"
// and "VersionResource=<library version>" appended before the final
// terminator.
class CViewerEnvironment {
public:
    // The two appended entries with their terminators may take 1024 bytes.
    static constexpr std::size_t kAppendLimit = 1024;

    // 1 and the block (its size is the length including the final
    // terminator); 0 when the two entries do not fit, block then empty.
    // environment is a null-terminated array like environ (null: none).
    [[nodiscard]] static int Build(const char* const* environment,
                                   const std::string& programVersion,
                                   const std::string& libraryVersion, std::vector<char>& block);
    // The same over the process's own environment.
    [[nodiscard]] static int BuildForProcess(const std::string& programVersion,
                                             const std::string& libraryVersion,
                                             std::vector<char>& block);
};
