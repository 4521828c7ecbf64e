/*
 * Keeps one temporary folder in a function-local static, so the first Folder or Write call creates
 * it and static destruction deletes it with its contents. A process that ends in a trap or abort
 * leaves it behind.
 */
#include "FuzzScratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/arkfuzz.XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
        if (!mkdtemp(pattern.data()))
            std::abort(); // no input can be tried without it
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

const std::string& CFuzzScratch::Folder() {
    static ScratchFolder folder;
    return folder.path;
}

std::string CFuzzScratch::Write(const std::string& name, const uint8_t* data, std::size_t size) {
    std::string path = Folder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    // Empty input skips fwrite; "wb" has already cut the file to zero bytes.
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    if (std::fclose(file) != 0)
        std::abort();
    return path;
}
