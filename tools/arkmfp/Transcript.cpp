/*
 * Appends received command lines to a stdio file under one mutex, so threads can share the object;
 * until Open succeeds, Write drops its lines.
 */
#include "Transcript.h"

#include <cctype>

bool CTranscript::Open(const std::string& path) {
    std::lock_guard lock(m_lock);
    m_file.reset(std::fopen(path.c_str(), "w"));
    return m_file != nullptr;
}

void CTranscript::Write(const std::string& commandLine) {
    std::lock_guard lock(m_lock);
    if (!m_file)
        return;
    std::string line = commandLine;
    // Without a space, find gives npos and the whole line is the verb.
    std::string verb = line.substr(0, line.find(' '));
    for (char& c : verb)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (verb == "PASS")
        line = "PASS";
    std::fputs(line.c_str(), m_file.get());
    std::fputc('\n', m_file.get());
    std::fflush(m_file.get());
}
