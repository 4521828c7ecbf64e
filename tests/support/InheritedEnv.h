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

// The inherited entries, then the test's own: an entry the test names
// replaces the inherited one, except that sanitizer options are joined (the
// test's come last and so win where both set one).
inline std::vector<std::string> WithInheritedEnvironment(const std::vector<std::string>& own,
                                                         bool withTemporaryFolder = true) {
    std::vector<std::string> merged;
    std::vector<std::string> rest = own;
    for (const std::string& entry : InheritedEnvironment(withTemporaryFolder)) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool named = false;
        for (std::string& mine : rest) {
            if (mine.compare(0, name.size(), name) != 0)
                continue;
            named = true;
            if (name.find("_OPTIONS=") != std::string::npos)
                mine = entry + ":" + mine.substr(name.size());
        }
        if (!named)
            merged.push_back(entry);
    }
    merged.insert(merged.end(), rest.begin(), rest.end());
    return merged;
}
