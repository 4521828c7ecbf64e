/*
 * Converts between passwords and their hex text by XOR with a key the caller passes, repeated over
 * its actual length. Decode undoes Encode when both get the same key.
 */
#include "cifra/CifraCodec.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

namespace cifra {

const char* BuildKey() {
    return ARK_CIFRA_KEY;
}

std::string Encode(const std::string& password, const std::string& key) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string result;
    // An empty key would make the modulo below divide by zero.
    if (key.empty())
        return result;
    result.reserve(password.size() * 2);
    for (size_t i = 0; i < password.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(key[i % key.size()]) ^
                                   static_cast<unsigned char>(password[i]);
        result += kDigits[byte >> 4];
        result += kDigits[byte & 0x0F];
    }
    return result;
}

// The caller's password is assigned only at the end, so it stays unchanged on failure.
bool Decode(const std::string& hexText, const std::string& key, std::string& password) {
    if (key.empty() || hexText.size() % 2 != 0)
        return false;
    std::string result;
    result.reserve(hexText.size() / 2);
    for (size_t i = 0; i < hexText.size(); i += 2) {
        const int high = HexValue(hexText[i]);
        const int low = HexValue(hexText[i + 1]);
        if (high < 0 || low < 0)
            return false;
        const size_t index = i / 2;
        // With key byte 0x41, the digits "03" give 0x03 XOR 0x41 = 0x42, the letter B.
        result += static_cast<char>((high << 4 | low) ^
                                    static_cast<unsigned char>(key[index % key.size()]));
    }
    password = std::move(result);
    return true;
}

} // namespace cifra
