#pragma once

#include <string>

// Path composition. Paths are native '/' paths (UTF-8 byte strings). Every
// fallible operation returns bool (true = success) and leaves its output
// unusable on failure; the others return the new string.

// Folder of the resolved /proc/self/exe with a trailing '/'; a folder set
// by SetProgramFolderOverride or the environment entry ARKLETO_PROGRAM_DIR
// takes precedence (tests and tools). False when empty.
[[nodiscard]] bool GetProgramFolder(std::string& out);
std::string GetProgramFolder();
// An empty string removes the override.
void SetProgramFolderOverride(const std::string& folder);
// Program folder + "viewlet".
[[nodiscard]] bool GetViewerPath(std::string& out);

// "" when either part is empty; otherwise a with a trailing '/', then b
// without its first character if that is a '/' (only one is dropped).
std::string JoinPath(const std::string& a, const std::string& b);
// on: append '/' unless the last character is one; off: remove one
// trailing '/' if present.
std::string SetTrailingSlash(const std::string& path, bool on);
// Everything up to and including the last '/'; false for an empty path or
// one without a '/'.
[[nodiscard]] bool GetFolderPart(const std::string& path, std::string& out);
// Last component with its extension.
std::string GetFileName(const std::string& path);
// Last component without its extension.
std::string GetFileStem(const std::string& path);
// Extension of the last component ("" when none, still true); withDot makes
// sure it starts with '.', otherwise a leading dot is removed. False for an
// empty path.
[[nodiscard]] bool GetExtension(const std::string& path, bool withDot, std::string& out);
// The lexically normalised absolute form of a path: a relative path is
// taken from the working folder, "." and ".." components are resolved (".."
// of the root stays there), repeated separators collapse and one trailing
// '/' is kept. No link is resolved. False when the working folder cannot be
// read or the result is PATH_MAX characters or longer.
[[nodiscard]] bool MakeAbsolutePath(const std::string& path, std::string& out);
// A folder a person named (on a command line, in a dialog): MakeAbsolutePath
// without the trailing '/', with symbolic links resolved when it exists.
[[nodiscard]] bool MakeAbsoluteFolder(const std::string& path, std::string& out);
// The mount point that holds the absolute path, with a trailing '/' (the
// root of "/home/u/x" on a /home mount is "/home/"). False for a relative
// or empty path, or when no mount table can be read.
[[nodiscard]] bool GetRootFolder(const std::string& path, std::string& out);
// 0 ".jpg", 1 ".tif", 2 ".pdf" by the text after the last '.' of the
// trimmed path, without regard to case; -1 otherwise.
[[nodiscard]] int GetFileTypeCode(const std::string& path);

// The system temporary folder: $TMPDIR when set and non-empty, else /tmp;
// with a trailing '/'.
std::string GetSystemTempFolder();
// $HOME, else the account's home from the password database; with a
// trailing '/'. "/" when neither is known. Takes the place of drive roots
// used as default folders.
std::string GetHomeFolder();
