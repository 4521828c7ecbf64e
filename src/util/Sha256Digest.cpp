/*
 * Streams bytes through libcrypto's SHA-256 calls and writes digests as lower-case hexadecimal. A
 * failure sticks to the stream: m_ok turns false, further Update calls do nothing, and Final
 * reports it before Reset starts afresh. HexOf needs no object and keeps its context on the stack.
 */
#include "util/Sha256Digest.h"

// The SHA-256 functions of libcrypto rather than its EVP layer: EVP starts
// the provider machinery, which touches about 1.5 MiB of the library that a
// digest never needs. They are deprecated but kept throughout OpenSSL 3.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace {

std::string ToHex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        // High nibble first: byte 0xA3 puts 'a' at 2i and '3' at 2i + 1.
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

} // namespace

void CSha256Digest::ContextFree::operator()(SHA256state_st* ctx) const {
    // The state can still hold the unhashed tail of the input, so it is cleared before it is
    // freed.
    OPENSSL_clear_free(ctx, sizeof(SHA256_CTX));
}

CSha256Digest::CSha256Digest()
    : m_ctx(static_cast<SHA256_CTX*>(OPENSSL_zalloc(sizeof(SHA256_CTX)))) {
    Reset();
}

CSha256Digest::~CSha256Digest() = default;
CSha256Digest::CSha256Digest(CSha256Digest&&) noexcept = default;
CSha256Digest& CSha256Digest::operator=(CSha256Digest&&) noexcept = default;

void CSha256Digest::Reset() {
    // When the allocation failed, m_ctx is null and m_ok stays false, which keeps Update and Final
    // from passing the null on.
    m_ok = m_ctx != nullptr && SHA256_Init(m_ctx.get()) == 1;
}

void CSha256Digest::Update(const void* data, std::size_t n) {
    if (m_ok && n > 0) {
        m_ok = SHA256_Update(m_ctx.get(), data, n) == 1;
    }
}

bool CSha256Digest::Final(uint8_t (&digest)[kDigestSize]) {
    const bool ok = m_ok && SHA256_Final(digest, m_ctx.get()) == 1;
    // Runs after a failure too, so one bad stream does not spoil the next.
    Reset();
    return ok;
}

std::string CSha256Digest::FinalHex() {
    uint8_t digest[kDigestSize];
    return Final(digest) ? ToHex(digest, sizeof digest) : std::string();
}

std::string CSha256Digest::HexOf(const void* data, std::size_t n) {
    unsigned char digest[kDigestSize];
    SHA256_CTX ctx;
    if (SHA256_Init(&ctx) != 1 || SHA256_Update(&ctx, data, n) != 1 ||
        SHA256_Final(digest, &ctx) != 1) {
        return std::string();
    }
    return ToHex(digest, sizeof digest);
}

bool IsSha256Hex(const std::string& text) {
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}
