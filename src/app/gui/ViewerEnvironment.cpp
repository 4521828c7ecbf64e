/*
 * Builds a block of NUL-terminated entries, closed by one more NUL, from an environment array and
 * two version strings.
 */
#include "app/gui/ViewerEnvironment.h"

#include <cstring>

extern char** environ;

namespace {

void AppendEntry(std::vector<char>& block, const std::string& entry) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back('\0');
}

} // namespace

int CViewerEnvironment::Build(const char* const* environment, const std::string& programVersion,
                              const std::string& libraryVersion, std::vector<char>& block) {
    block.clear();
    const std::string system = "VersionSystem=" + programVersion;
    const std::string resource = "VersionResource=" + libraryVersion;
    // Each + 1 is an entry's terminator; the block's final NUL is not counted. With "1.0" for both
    // versions the sum is 17 + 1 + 19 + 1 = 38.
    if (system.size() + 1 + resource.size() + 1 > kAppendLimit)
        return 0;
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        // An empty entry would add a lone NUL, which a reader takes for the end of the block.
        if (**entry != '\0')
            AppendEntry(block, *entry);
    }
    AppendEntry(block, system);
    AppendEntry(block, resource);
    block.push_back('\0');
    return 1;
}

int CViewerEnvironment::BuildForProcess(const std::string& programVersion,
                                        const std::string& libraryVersion,
                                        std::vector<char>& block) {
    return Build(environ, programVersion, libraryVersion, block);
}
