#pragma once

#include <string>
#include <vector>

// The sorted names in a folder, without "." and ".."; none for a folder
// that cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);
