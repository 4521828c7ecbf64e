#pragma once

// Bytes of a block of zero-terminated strings ended by an empty string,
// both final zeros included; -1 for null.
long EnvBlockLength(const char* block);
