#pragma once

#include <cstddef>
#include <string>

// Overwrites memory that held a secret so that the compiler cannot drop
// the stores.
void WipeMemory(void* data, std::size_t size);
// Overwrites the string's characters, then empties it.
void WipeSecret(std::string& secret);
// For a process about to hold a secret: no core dump is written of it from
// now on, and other processes of the same user can no longer read its
// memory (PR_SET_DUMPABLE 0). A program started later begins dumpable again.
void KeepOutOfCoreDumps();
