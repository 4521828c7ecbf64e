/*
 * Checks the SHA-256 class against known digests, then checks that feeding a message in pieces
 * equals hashing it at once. HexOf is the one-call form and serves as the reference for the Update
 * and FinalHex sequence. The accepted text form of a digest is tested against what HexOf writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "util/Sha256Digest.h"

namespace {

// The published test vectors, and the one-million-'a' message.
TEST(Sha256Digest, StandardVectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // The 56-byte message matters for padding: with the marker byte and the 8-byte length it needs
    // 65 bytes, so a second block is processed.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopq"
         "rlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSha256Digest::HexOf(c.message.data(), c.message.size()), c.digest)
            << c.message.size() << " bytes";
    }
}

// What a stored digest must look like to be taken: the form HexOf writes.
TEST(Sha256Digest, HexFormIsExactly64LowerCaseDigits) {
    const std::string digest = CSha256Digest::HexOf("abc", 3);
    EXPECT_TRUE(IsSha256Hex(digest));
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // The first variants are wrong in case or length (63 and 65 digits). The last three have 64
    // characters with a bad final one, so a check of the length alone would pass them.
    for (const std::string& text :
         {upper, digest.substr(1), digest + "0", std::string(), std::string(63, '0') + "g",
          std::string(63, '0') + " ", std::string(63, '0') + '\0'}) {
        EXPECT_FALSE(IsSha256Hex(text)) << text;
    }
}

// Pieces of every size around the 64-byte block and the 56-byte padding
// edge give the digest of the whole.
TEST(Sha256Digest, PiecesGiveTheDigestOfTheWhole) {
    std::string message;
    for (int i = 0; i < 1000; ++i) {
        // The step of 7 makes neighbouring bytes differ and repeats only after 256, so swapped or
        // lost pieces change the digest.
        message.push_back(static_cast<char>(i * 7 + 3));
    }
    // 55 bytes plus 9 of padding fill one block exactly and 56 spill into a second; 119 and 120
    // are the same edge one block later.
    for (std::size_t length : {0, 55, 56, 63, 64, 65, 119, 120, 1000}) {
        const std::string whole = CSha256Digest::HexOf(message.data(), length);
        for (std::size_t piece : {1, 3, 55, 64, 65, 200}) {
            CSha256Digest sha;
            for (std::size_t at = 0; at < length; at += piece) {
                // The last piece is cut to what is left: 120 bytes in pieces of 55 go in as 55, 55
                // and 10.
                sha.Update(message.data() + at, std::min(piece, length - at));
            }
            EXPECT_EQ(sha.FinalHex(), whole) << length << " in pieces of " << piece;
        }
    }
    CSha256Digest reused;
    reused.Update("junk", 4);
    reused.FinalHex();
    reused.Update("abc", 3);
    EXPECT_EQ(reused.FinalHex(), CSha256Digest::HexOf("abc", 3)) << "Final starts a new stream";
}

} // namespace
