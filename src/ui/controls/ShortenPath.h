#pragma once

#include <string>

// Shortens a path for a status line: a path not longer than maxLength is
// copied unchanged. Otherwise the last element stays whole behind "..."
// and as much of the front as fits before it: "/home/user/.../Scans".
// When the last element with its separator leaves no room for a front,
// the path is cut from the left instead ("..." and its last characters),
// so the result never exceeds maxLength. False for a null output, a
// missing path or a negative limit.
[[nodiscard]] bool ShortenPath(std::string* out, const char* path, int maxLength);
