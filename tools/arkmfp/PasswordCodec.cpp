/*
 * Turns the hex text of an encoded password back into plain bytes, either through the cifra codec
 * when that is built in or through the XOR loop here.
 */
#include "PasswordCodec.h"

#ifdef ARKMFP_HAVE_CIFRA_CODEC
#include "cifra/CifraCodec.h"
#endif

#ifndef ARK_CIFRA_KEY
#error "ARK_CIFRA_KEY must name the password encoder's key"
#endif

#ifndef ARKMFP_HAVE_CIFRA_CODEC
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
#endif

const char* BuildPasswordKey() {
    return ARK_CIFRA_KEY;
}

bool DecodePassword(const std::string& hexText, const std::string& key, std::string& password) {
    password.clear();
    // Empty text is an empty password, whatever the key.
    if (hexText.empty())
        return true;
#ifdef ARKMFP_HAVE_CIFRA_CODEC
    return cifra::Decode(hexText, key, password);
#else
    // An empty key would make the modulo below divide by zero.
    if (key.empty() || hexText.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < hexText.size(); i += 2) {
        int high = HexValue(hexText[i]);
        int low = HexValue(hexText[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // i counts digits and i / 2 bytes: with a three-letter key, the byte at i = 8 is number 4
        // and uses key[1].
        char keyByte = key[(i / 2) % key.size()];
        password += static_cast<char>((high * 16 + low) ^ static_cast<unsigned char>(keyByte));
    }
    return true;
#endif
}
