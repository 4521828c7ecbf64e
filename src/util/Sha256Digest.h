#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// OpenSSL's SHA-256 state, kept out of this header.
struct SHA256state_st;

// SHA-256 of a byte stream fed in pieces of any size, computed by libcrypto
// (which uses the processor's SHA instructions where it has them). Owns its
// SHA-256 state. Hexadecimal results are 64 lower-case digits; a failure of
// libcrypto (out of memory) gives an empty text, which matches no digest.
class CSha256Digest {
public:
    static constexpr std::size_t kDigestSize = 32;

    CSha256Digest();
    ~CSha256Digest();
    CSha256Digest(CSha256Digest&&) noexcept;
    CSha256Digest& operator=(CSha256Digest&&) noexcept;
    CSha256Digest(const CSha256Digest&) = delete;
    CSha256Digest& operator=(const CSha256Digest&) = delete;

    // Starts a new stream.
    void Reset();
    void Update(const void* data, std::size_t n);
    // The digest of everything fed since the last Reset; the object is then
    // reset for the next stream. False when libcrypto failed.
    [[nodiscard]] bool Final(uint8_t (&digest)[kDigestSize]);
    // The same as hexadecimal text; empty when libcrypto failed.
    std::string FinalHex();

    // The digest of one buffer in hexadecimal.
    static std::string HexOf(const void* data, std::size_t n);

private:
    struct ContextFree {
        void operator()(SHA256state_st* ctx) const;
    };
    std::unique_ptr<SHA256state_st, ContextFree> m_ctx;
    bool m_ok = false; // the stream has been started and nothing failed
};

// Whether text is a digest as FinalHex and HexOf write it: exactly 64
// lower-case hexadecimal digits.
[[nodiscard]] bool IsSha256Hex(const std::string& text);
