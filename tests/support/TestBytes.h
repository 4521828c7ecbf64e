#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes of every value, repeatable from the seed, so that scrambling and
// hashing see them all.
inline std::string Binary(std::size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}
