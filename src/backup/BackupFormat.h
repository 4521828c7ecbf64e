#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The on-disk format of a backup set's data files. These values are fixed
// for every build so that any build reads the sets of any other build.

// Scramble keys: one for the date and name fields, one for the content.
inline constexpr uint8_t kScrambleNameKey = 0x6B;
inline constexpr uint8_t kScrambleDataKey = 0xB6;

// out[i] = in[i] ^ key; applying it twice gives the input back. out and in
// may be the same buffer.
// Whole content passes through here, so it works a machine word at a time.
inline void ScrambleBytes(uint8_t* out, const uint8_t* in, std::size_t n, uint8_t key) {
    constexpr std::size_t kWord = sizeof(uint64_t);
    const uint64_t wideKey = 0x0101010101010101ULL * key;
    std::size_t i = 0;
    for (; i + kWord <= n; i += kWord) {
        uint64_t word;
        std::memcpy(&word, in + i, kWord);
        word ^= wideKey;
        std::memcpy(out + i, &word, kWord);
    }
    for (; i < n; ++i) {
        out[i] = static_cast<uint8_t>(in[i] ^ key);
    }
}

// 128-byte header in front of the content; numbers little-endian.
inline constexpr std::size_t kHeaderSize = 128;
inline constexpr char kHeaderMagic[] = "TESKARI-ARKLETO"; // 15 characters + NUL
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kMagicSize = 16;
inline constexpr std::size_t kVersionOffset = 16;
inline constexpr std::size_t kVersionSize = 2;
inline constexpr int16_t kHeaderVersion = 1;
inline constexpr std::size_t kDateOffset = 18;
inline constexpr std::size_t kDateSize = 13; // 12 characters "%y%m%d%H%M%S" + NUL
inline constexpr std::size_t kDateTextLength = 12;
inline constexpr std::size_t kNameLengthOffset = 31;
inline constexpr std::size_t kNameOffset = 32;
inline constexpr std::size_t kNameFieldSize = 41;
inline constexpr std::size_t kMaxNameLength = 30;
inline constexpr std::size_t kReservedOffset = 73;
inline constexpr std::size_t kReservedSize = 47;
inline constexpr std::size_t kSizeOffset = 120;
inline constexpr std::size_t kSizeFieldSize = 8;

static_assert(kSizeOffset + kSizeFieldSize == kHeaderSize);
static_assert(kReservedOffset + kReservedSize == kSizeOffset);

// Name of the descriptor in a set folder, and of data files ("%08X.dat").
inline constexpr const char* kDescriptorName = "Backup.inf";
inline constexpr const char* kDataFileExtension = ".dat";
