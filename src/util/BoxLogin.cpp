/*
 * Checks both lengths before copying anything, so a refused login leaves the record all zero.
 */
#include "util/BoxLogin.h"

#include <cstring>

#include "util/ErrorInfo.h"
#include "util/MessageReport.h"

namespace {
constexpr uint32_t kLoginTextId = 2153;
constexpr uint32_t kBoxTooLongCode = 272;
constexpr uint32_t kPasswordTooLongCode = 273;
} // namespace

bool MakeBoxLogin(BoxLogin& out, const char* box, const char* password) {
    std::memset(&out, 0, sizeof out);
    const char* boxText = box ? box : "";
    const char* passwordText = password ? password : "";
    // Lengths are counted in bytes, so a multi-byte character uses up more than one of the 64.
    if (std::strlen(boxText) > kMaxBoxLoginName) {
        SetMessageId(kBoxTooLongCode, kLoginTextId, kStyleInformation);
        return false;
    }
    if (std::strlen(passwordText) > kMaxBoxLoginPassword) {
        SetMessageId(kPasswordTooLongCode, kLoginTextId, kStyleInformation);
        return false;
    }
    // No terminator is copied: the zero fill supplies it, as 64 bytes leave box[64] at zero.
    std::memcpy(out.box, boxText, std::strlen(boxText));
    std::memcpy(out.password, passwordText, std::strlen(passwordText));
    return true;
}
