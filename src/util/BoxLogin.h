#pragma once

#include <cstddef>

// Login record for a box (or user) and its password; zero-filled before use.
struct BoxLogin {
    char box[65];        // up to 64 characters, zero-terminated
    char password[1025]; // up to 1024 characters, zero-terminated
};

inline constexpr size_t kMaxBoxLoginName = 64;
inline constexpr size_t kMaxBoxLoginPassword = 1024;

// Zero-fills out; a box name over 64 characters sets the pending message
// (272, 2153, 0x40), a password over 1024 characters (273, 2153, 0x40), and
// fails; otherwise copies both. Null box or password counts as "".
[[nodiscard]] bool MakeBoxLogin(BoxLogin& out, const char* box, const char* password);
