/*
 * Checks the exported password encoder against fixed results, against the C++ codec and at its
 * error edges. The encoding XORs each byte with the repeating key and writes the result as two
 * upper-case hex digits. The last error outlives the call and the test that set it, because a
 * success does not reset it, so the order of the tests matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cifra/Cifra.h"
#include "cifra/CifraCodec.h"

namespace {

bool KeyIsDefault() {
    return std::string(cifra::BuildKey()) == "PLUMBIRD";
}

// Calls export 1 with a buffer of the given size pre-filled with junk.
struct Call {
    int result;
    int lastError;
    std::vector<char> buffer;
};

// The 8 bytes past size stay '#' unless the call writes beyond its limit. The last error is read
// at once, before another call can change it.
Call Encrypt(const char* password, int size) {
    Call call{0, 0, std::vector<char>(static_cast<size_t>(size) + 8, '#')};
    call.result = Cifra_EncryptPassWord(call.buffer.data(), size, password);
    call.lastError = Cifra_GetLastError();
    return call;
}

// Two digits a byte plus the terminator: "secret" needs 2 * 6 + 1 = 13.
int Room(const char* password) {
    return 2 * static_cast<int>(std::strlen(password)) + 1;
}

// Must stay the first test: a freshly loaded library reports 0.
TEST(Cifra, LastErrorStartsAtZero) {
    EXPECT_EQ(Cifra_GetLastError(), 0);
}

TEST(Cifra, KnownEncodings) {
    // Another key gives other digits, so these pairs would fail although the encoder works.
    if (!KeyIsDefault())
        GTEST_SKIP() << "fixed expectations hold for the default key";
    const std::pair<const char*, const char*> cases[] = {
        {"ABC", "110E16"}, // 'A'^'P', 'B'^'L', 'C'^'U'
        {"admin", "312838242C"},
        {"AAAAAAAAA", "110D140C03081305"
                      "11"}, // the ninth byte meets the first key letter again
        {"\xca", "9A"},      // 0xCA ^ 'P' = 0x9A: two digits, upper case
    };
    for (const auto& [password, expected] : cases) {
        const Call call = Encrypt(password, Room(password));
        EXPECT_EQ(call.result, 1) << password;
        EXPECT_STREQ(call.buffer.data(), expected) << password;
    }
}

TEST(Cifra, AgreesWithTheCodecForEveryByte) {
    std::string password;
    // Starts at 1 because a zero byte would end the C string. With an eight-letter key the 255
    // bytes use it 31 times and 7 letters more, which covers the wrap.
    for (int c = 1; c < 256; ++c)
        password += static_cast<char>(c);
    const Call call = Encrypt(password.c_str(), Room(password.c_str()));
    ASSERT_EQ(call.result, 1);
    EXPECT_EQ(std::string(call.buffer.data()), cifra::Encode(password, cifra::BuildKey()));
    std::string decoded;
    ASSERT_TRUE(cifra::Decode(call.buffer.data(), cifra::BuildKey(), decoded));
    EXPECT_EQ(decoded, password);
}

TEST(Cifra, BufferExactlyTwiceTheLengthFails) {
    // 12 chars hold the digits of six bytes but not the terminator; the call must fail, not cut
    // the text short.
    const Call call = Encrypt("secret", 12);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.lastError, CIFRA_ERROR_BUFFER_TOO_SMALL);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(call.buffer[static_cast<size_t>(i)], '\0') << i; // cleared
    EXPECT_EQ(call.buffer[12], '#');                               // nothing beyond size
    EXPECT_EQ(Encrypt("secret", 13).result, 1);
}

TEST(Cifra, NullArguments) {
    char out[8];
    EXPECT_EQ(Cifra_EncryptPassWord(nullptr, 8, "x"), 0);
    EXPECT_EQ(Cifra_GetLastError(), CIFRA_ERROR_NULL_ARGUMENT);
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Cifra_EncryptPassWord(out, 8, nullptr), 0);
    EXPECT_EQ(Cifra_GetLastError(), CIFRA_ERROR_NULL_ARGUMENT);
    // A negative size counts as too small. The code differs from the one before, so this call must
    // have set it.
    EXPECT_EQ(Cifra_EncryptPassWord(out, -5, "x"), 0);
    EXPECT_EQ(Cifra_GetLastError(), CIFRA_ERROR_BUFFER_TOO_SMALL);
}

TEST(Cifra, EmptyPasswordErrorIsSticky) {
    // An empty password returns 1 and still sets an error, so a set error does not mean the call
    // failed.
    const Call empty = Encrypt("", 4);
    EXPECT_EQ(empty.result, 1);
    EXPECT_EQ(empty.lastError, CIFRA_ERROR_EMPTY_PASSWORD);
    EXPECT_STREQ(empty.buffer.data(), "");
    const Call later = Encrypt("public", Room("public"));
    EXPECT_EQ(later.result, 1);
    EXPECT_EQ(later.lastError, CIFRA_ERROR_EMPTY_PASSWORD); // success leaves it
}

TEST(CifraCodec, DecodeRefusesMalformedText) {
    // Refused text must leave the output as it was, so one marker value serves all three calls.
    std::string out = "kept";
    EXPECT_FALSE(cifra::Decode("ABC", "PLUMBIRD", out)); // odd length
    EXPECT_FALSE(cifra::Decode("1G", "PLUMBIRD", out));  // not hex
    EXPECT_FALSE(cifra::Decode("11", "", out));          // no key
    EXPECT_EQ(out, "kept");
    // 0x11 ^ 'P' = 'A', 0x0e ^ 'L' = 'B', 0x16 ^ 'U' = 'C'.
    ASSERT_TRUE(cifra::Decode("110e16", "PLUMBIRD", out)); // lower case accepted
    EXPECT_EQ(out, "ABC");
    EXPECT_EQ(cifra::Encode("", "PLUMBIRD"), "");
}

} // namespace
