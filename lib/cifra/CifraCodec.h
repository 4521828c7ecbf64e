#pragma once

// Encoding and decoding of Cifra passwords with an explicit key, for the
// printer simulator and tests (target ark_cifra_codec; the key the build
// uses is ARK_CIFRA_KEY, compiled into this target).

#include <string>

namespace cifra {

// The key this build uses (the CMake cache variable CIFRA_KEY).
const char* BuildKey();
// Hex text of each byte XOR key[i mod 8]; "" for an empty password.
std::string Encode(const std::string& password, const std::string& key);
// The reverse: false for an odd length, a non-hex digit or an empty key.
// Accepts upper- and lower-case digits.
bool Decode(const std::string& hexText, const std::string& key, std::string& password);

} // namespace cifra
