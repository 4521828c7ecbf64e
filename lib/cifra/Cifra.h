#pragma once

// Cifra: encodes a box password into the form the printer expects after
// PASS: each byte XOR the 8-letter key, written as upper-case hex digits.

#ifdef __cplusplus
extern "C" {
#endif

// Last error numbers.
#define CIFRA_ERROR_NULL_ARGUMENT 24000
#define CIFRA_ERROR_BUFFER_TOO_SMALL 24001
#define CIFRA_ERROR_EMPTY_PASSWORD 24002

// Export 1. out receives 2 x strlen(password) digits and a NUL; size must
// be at least 2 x len + 1. Returns 1 on success (also for an empty
// password, with last error 24002), 0 on failure. out (when not null) is
// always zeroed first.
__attribute__((visibility("default"))) int Cifra_EncryptPassWord(char* out, int size,
                                                                 const char* password);
// Export 2: the last error number (0 after loading; success leaves it).
__attribute__((visibility("default"))) int Cifra_GetLastError(void);

#ifdef __cplusplus
}
#endif
