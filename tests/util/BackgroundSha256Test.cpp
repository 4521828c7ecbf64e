#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "util/BackgroundSha256.h"
#include "util/Sha256Digest.h"

namespace {

std::string Message(std::size_t n) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>(i * 131 + 7);
    }
    return bytes;
}

// Fed in pieces of any size, more than the queue holds at once, the digest
// is the one of the whole; each FinalHex starts a new stream.
TEST(BackgroundSha256, PiecesGiveTheDigestOfTheWhole) {
    const std::string message = Message(3 * 1024 * 1024 + 17);
    const std::string whole = CSha256Digest::HexOf(message.data(), message.size());
    CBackgroundSha256 digest;
    for (std::size_t piece : {std::size_t{1000}, std::size_t{65536}, std::size_t{1} << 20}) {
        for (std::size_t at = 0; at < message.size(); at += piece) {
            digest.Update(message.data() + at, std::min(piece, message.size() - at));
        }
        EXPECT_EQ(digest.FinalHex(), whole) << "pieces of " << piece;
    }
    EXPECT_EQ(digest.FinalHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << "nothing fed";
}

// Reset drops what was fed before, queued or hashed.
TEST(BackgroundSha256, ResetStartsANewStream) {
    const std::string junk = Message(1 << 20);
    CBackgroundSha256 digest;
    for (int i = 0; i < 8; ++i) {
        digest.Update(junk.data(), junk.size());
    }
    digest.Reset();
    digest.Update("abc", 3);
    EXPECT_EQ(digest.FinalHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Blocks handed over whole, filled again from the blocks handed back, give
// the digest of the whole; the last one handed over keeps its bytes until the
// next call, while the thread hashes it.
TEST(BackgroundSha256, BlocksHandedOverWholeGiveTheDigestOfTheWhole) {
    const std::string message = Message(2 * 1024 * 1024 + 5);
    const std::string whole = CSha256Digest::HexOf(message.data(), message.size());
    constexpr std::size_t kBlock = 64 * 1024;
    CBackgroundSha256 digest;
    std::vector<uint8_t> block;
    for (std::size_t at = 0; at < message.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, message.size() - at);
        block.resize(n);
        std::memcpy(block.data(), message.data() + at, n);
        const uint8_t* handed = block.data();
        block = digest.UpdateOwned(std::move(block));
        ASSERT_NE(block.data(), handed) << "the block handed back is not the one being hashed";
        ASSERT_EQ(std::memcmp(handed, message.data() + at, n), 0) << "at " << at;
    }
    EXPECT_EQ(digest.FinalHex(), whole);
}

} // namespace
