#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

// The command lines the server received, one a line, PASS shown as the word
// alone, flushed line by line so a test can read it while the server runs.
class CTranscript {
public:
    bool Open(const std::string& path);
    void Write(const std::string& commandLine);

private:
    std::mutex m_lock;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file{nullptr, std::fclose};
};
