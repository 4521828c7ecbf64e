#pragma once

// What a program that a test starts with an environment of its own still
// takes over from the test's: the sanitizers' options (suppressions, halt on
// the first report) and, unless the test names its own, the test's private
// temporary folder.

#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<std::string> InheritedEnvironment(bool withTemporaryFolder = true) {
    static constexpr const char* kNames[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                                             "TSAN_OPTIONS", "TMPDIR"};
    std::vector<std::string> kept;
    for (const char* name : kNames) {
        const char* value = std::getenv(name);
        if (value && (withTemporaryFolder || std::string(name) != "TMPDIR"))
            kept.push_back(std::string(name) + "=" + value);
    }
    return kept;
}
