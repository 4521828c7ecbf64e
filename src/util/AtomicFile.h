#pragma once

#include <string>

// Replaces a file's content so that a crash leaves either the old or the
// new content, never a mix: a temporary file in the same folder, write,
// flush, fsync, rename over path, fsync of the folder. The new file keeps
// the permission bits of the file it replaces (newMode for a new one).
// The folder must exist. When path is a symbolic link, the file it names is
// replaced and the link stays (a dangling link fails). True on success; on failure the old file is
// untouched and the temporary file removed.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const std::string& data,
                                       unsigned newMode = 0600);
