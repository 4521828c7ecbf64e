/*
 * Turns a password into hex digits after XOR with the key set by the build, and keeps the number
 * of the last error. The arguments are checked in a fixed order: null pointers, then an empty
 * password, then the size of the output. The XORed bytes pass through a buffer that is wiped when
 * it goes out of scope.
 */
#include "cifra/Cifra.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#ifndef ARK_CIFRA_KEY
#error "ARK_CIFRA_KEY must be defined by the build (CMake cache variable CIFRA_KEY)"
#endif

namespace {

constexpr char kKey[] = ARK_CIFRA_KEY;
constexpr size_t kKeyLength = 8;
// sizeof counts the closing NUL, so 8 characters give 9.
static_assert(sizeof kKey == kKeyLength + 1, "the key has 8 characters");

// Process-wide, as callers of export 2 expect; the program calls from one
// thread only.
int g_lastError = 0;

// Scrubs the work buffer on every path: it holds a reversible form of the
// password.
class CWorkBuffer {
public:
    explicit CWorkBuffer(size_t size) : m_bytes(size, 0) {}
    // Unlike a plain memset before the memory is freed, explicit_bzero is not optimised away.
    ~CWorkBuffer() { explicit_bzero(m_bytes.data(), m_bytes.size()); }
    CWorkBuffer(const CWorkBuffer&) = delete;
    CWorkBuffer& operator=(const CWorkBuffer&) = delete;
    unsigned char& operator[](size_t i) { return m_bytes[i]; }

private:
    std::vector<unsigned char> m_bytes;
};

} // namespace

extern "C" int Cifra_EncryptPassWord(char* out, int size, const char* password) {
    if (!out || !password) {
        g_lastError = CIFRA_ERROR_NULL_ARGUMENT;
        return 0;
    }
    // A negative size would turn into a huge count in the cast.
    if (size > 0)
        std::memset(out, 0, static_cast<size_t>(size));
    const size_t len = std::strlen(password);
    if (len == 0) {
        g_lastError = CIFRA_ERROR_EMPTY_PASSWORD;
        return 1;
    }
    // The sign is tested before the cast for the same reason. A password of 5 characters needs 11
    // bytes.
    if (size < 0 || static_cast<size_t>(size) < 2 * len + 1) {
        g_lastError = CIFRA_ERROR_BUFFER_TOO_SMALL;
        return 0;
    }
    CWorkBuffer work(len + 1);
    for (size_t i = 0; i < len; ++i)
        work[i] = static_cast<unsigned char>(kKey[i % kKeyLength]) ^
                  static_cast<unsigned char>(password[i]);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < len; ++i) {
        // High half first: 0x4F becomes "4" and "F".
        out[2 * i] = kDigits[work[i] >> 4];
        out[2 * i + 1] = kDigits[work[i] & 0x0F];
    }
    out[2 * len] = '\0';
    if (std::strlen(out) != 2 * len) {
        g_lastError = CIFRA_ERROR_BUFFER_TOO_SMALL;
        return 0;
    }
    return 1;
}

extern "C" int Cifra_GetLastError(void) {
    return g_lastError;
}
