#pragma once

#include <string>

// Where the command line takes a password from; never from its arguments,
// which every user of the machine can read. In order: the file given with
// --password-file, the environment entry ARKLETO_PASSWORD, a prompt without
// echo on the terminal.
class CPasswordSource {
public:
    static constexpr const char* kEnvironmentEntry = "ARKLETO_PASSWORD";

    void SetFile(const std::string& path) { m_file = path; }
    // False with a reason when no source gave a password.
    bool Get(const std::string& prompt, std::string& out, std::string& error) const;

    // The first line of a file, without its line end.
    static bool ReadFirstLine(const std::string& path, std::string& out, std::string& error);
    // Reads a line from the controlling terminal with echo off.
    static bool Prompt(const std::string& prompt, std::string& out, std::string& error);

private:
    std::string m_file;
};
