#pragma once

// A private folder for fuzz targets whose parsers read files: made once per
// process under TMPDIR, removed at exit. Inputs are written into it as files.

#include <cstddef>
#include <cstdint>
#include <string>

class CFuzzScratch {
public:
    // The process's folder (made on first use).
    static const std::string& Folder();
    // Writes data as the file name in the folder (replacing it); its path.
    static std::string Write(const std::string& name, const uint8_t* data, std::size_t size);
};
