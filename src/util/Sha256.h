#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4) of a byte stream fed in pieces of any size.
class CSha256 {
public:
    static constexpr std::size_t kDigestSize = 32;

    CSha256() { Reset(); }
    void Reset();
    void Update(const void* data, std::size_t n);
    // The digest of everything fed since the last Reset; the object is then
    // reset for the next stream.
    void Final(uint8_t (&digest)[kDigestSize]);
    // The digest as 64 lower-case hexadecimal digits; resets like Final.
    std::string FinalHex();

    // The digest of one buffer, in hexadecimal.
    static std::string HexOf(const void* data, std::size_t n);

private:
    void Compress(const uint8_t* block);

    uint32_t m_state[8];
    uint64_t m_length = 0; // bytes fed
    uint8_t m_block[64];
    std::size_t m_used = 0;
};
