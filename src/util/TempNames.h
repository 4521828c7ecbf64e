#pragma once

#include <string>

// Unique temporary file names "_%c%06d%s" (letter A..Z, counter 1..1000000,
// extension by type code: -1 ".tmp", 0 ".jpg", 1 ".tif", 2 ".pdf"). The
// letter and counter are process-wide and guarded by a mutex.

// Creates a new empty file (O_EXCL) in folder and puts its path in out.
// The letter and counter stay, so the next call first meets this name.
// False for an unknown type code, and after a bounded number of attempts
// (kMaxTempNameAttempts) when nothing can be created (missing or
// unwritable folder).
[[nodiscard]] bool MakeTempFile(const std::string& folder, int typeCode, std::string& out);

inline constexpr int kMaxTempNameAttempts = 10000;

// Tests: set the generator state (letter 'A'..'Z', counter 1..1000000).
void SetTempNameState(char letter, int counter);
void GetTempNameState(char& letter, int& counter);
