#pragma once

#include <string>

// The version strings of program files. bool results: true = success.

// The string key (for example "ProductVersion", "FileDescription") of the
// file's version block (see util/VersionInfo.h): read from the version
// section of an ELF file, searched for in a file of another kind. False
// when the file has no version block; a key missing from it gives "" and
// still succeeds.
[[nodiscard]] bool GetVersionString(const std::string& file, const std::string& key,
                                    std::string& out);
// The same for the running program, from its version section in memory
// (no file is read); when the program carries no block, the built-in
// values of arkcore answer.
[[nodiscard]] bool GetOwnVersionString(const std::string& key, std::string& out);

// The resource's form of a version ("1, 0, 0, 0") as a person reads it:
// the first three numbers joined by dots ("1.0.0"); text that is not of
// that form comes back unchanged.
[[nodiscard]] std::string DottedVersion(const std::string& resourceForm);
