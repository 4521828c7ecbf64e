#pragma once

#include <cstddef>
#include <string>

// Overwrites memory that held a secret so that the compiler cannot drop
// the stores.
void WipeMemory(void* data, std::size_t size);
// Overwrites the string's characters, then empties it.
void WipeSecret(std::string& secret);
