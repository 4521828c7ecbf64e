#pragma once

#include <string>

// Checks the name part (without extension) a person typed into the rename
// dialog. 1 when it may be used; otherwise the reason is shown at once
// (code 112, 113, 127 or 128, style information) and the result is 0.
[[nodiscard]] int CheckNewName(const std::string& stem);

// A file-dialog filter of the "Description|pattern|...||" form as Qt's
// file dialog takes it: "Description (pattern);;...". Patterns separated by
// ";" become space-separated; a description that already names its
// patterns in parentheses is kept as it is.
std::string FilterForQt(const std::string& text);

// The path whose name ends in ".pdf": an extension in any case of ".pdf" is
// kept, any other extension is replaced, a name without one gets it.
std::string ForcePdfExtension(const std::string& path);
