#pragma once

#include <string>

// Reverses the client's password encoding: hex digits, each byte XOR the key
// letter at its position modulo the key length. False for malformed text.
bool DecodePassword(const std::string& hexText, const std::string& key, std::string& password);
// The build's key (CIFRA_KEY).
const char* BuildPasswordKey();
