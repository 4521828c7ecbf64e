#pragma once

#include <cstdio>
#include <string>

// A new file created exclusively beside its final place and renamed over
// it once complete; removed when dropped before that.
class CTempOutputFile {
public:
    CTempOutputFile() = default;
    ~CTempOutputFile();
    CTempOutputFile(const CTempOutputFile&) = delete;
    CTempOutputFile& operator=(const CTempOutputFile&) = delete;

    // Creates the file in the folder of destination. Returns 1 or 0.
    int Create(const std::string& destination);
    FILE* Stream() const { return m_stream; }
    const std::string& Path() const { return m_path; }
    // Empties the file to write it again; 0 when that failed.
    int Restart();
    // Bytes written so far, or -1.
    long long Size() const;
    // Flushes to disk and closes; 0 when any of it failed.
    int Finish();
    // Renames the finished file over the destination; 0 when that failed.
    int Commit();

private:
    std::string m_destination;
    std::string m_folder;
    std::string m_path;
    FILE* m_stream = nullptr;
    bool m_committed = false;
};
