#pragma once

#include <cstddef>
#include <string>

// Where the command line takes a password from; never from its arguments,
// which every user of the machine can read. In order: the file given with
// --password-file, the environment entry ARKLETO_PASSWORD, a prompt without
// echo on the terminal. A process that reads a password is kept out of core
// dumps from then on (the password is in its memory, plain and encoded).
class CPasswordSource {
public:
    static constexpr const char* kEnvironmentEntry = "ARKLETO_PASSWORD";

    // Takes ARKLETO_PASSWORD out of the process environment (its bytes are
    // overwritten there), so that no program started later inherits it and
    // it cannot be read from the process's environment block.
    CPasswordSource();
    ~CPasswordSource();
    CPasswordSource(const CPasswordSource&) = delete;
    CPasswordSource& operator=(const CPasswordSource&) = delete;

    void SetFile(const std::string& path) { m_file = path; }
    // False with a reason when no source gave a password.
    bool Get(const std::string& prompt, std::string& out, std::string& error) const;

    // The longest first line a password file may have; a file is read no
    // further than that.
    static constexpr std::size_t kMaxLine = 4096;

    // The first line of a regular file, without its line end. A FIFO, a
    // device, a folder or a first line longer than kMaxLine is refused.
    [[nodiscard]] static bool ReadFirstLine(const std::string& path, std::string& out,
                                            std::string& error);
    // Reads a line from the controlling terminal with echo off.
    [[nodiscard]] static bool Prompt(const std::string& prompt, std::string& out,
                                     std::string& error);

private:
    std::string m_file;
    bool m_hasEnvironmentPassword = false;
    std::string m_environmentPassword;
};
