#pragma once

#include "ftp/BoxFileEntry.h"

// The documents a box listing offers a person: JPEG, TIFF and PDF files
// whose names without extension pass the file-name check. The file list and
// the folder sync show and copy the same set.
[[nodiscard]] bool KeepsBoxEntry(const BoxFileEntry& entry);
