/*
 * Checks names against character sets, length limits and reserved device names, and converts them
 * to and from hexadecimal and percent forms. The checks share one search helper that yields a
 * position or -1, and the two Check functions turn the first rule broken into a code. Account
 * names come from the password database or the environment and are then adjusted so that they are
 * neither empty nor reserved. Apart from the system lookups the functions keep no state, and all
 * of them work on bytes, not characters.
 */
#include "util/Names.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Compared with the whole string, so "con" matches but "CON.txt" and "COM10" do not.
constexpr std::array<const char*, 22> kReservedDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
constexpr const char* kClockDevice = "CLOCK$";
constexpr size_t kAccountNameBuffer = 256;

int FindFirstOf(const std::string& s, const char* set) {
    const size_t pos = s.find_first_of(set);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

// -1 marks a character that is no hex digit, since 0 is a valid value.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The strings in entry point into buffer, so the name is copied to out before buffer goes away.
bool SystemAccountName(std::string& out) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        out = found->pw_name;
        return true;
    }
    // Containers often run with a uid the password database does not know.
    const char* user = std::getenv("USER");
    if (!user)
        user = std::getenv("LOGNAME");
    if (!user)
        return false;
    out = user;
    return true;
}

} // namespace

int FindForbiddenChar(const std::string& s, bool pathMode) {
    return FindFirstOf(s, pathMode ? kPathCharSet : kNameCharSet);
}

// The box set is searched through the whole string before lower-case letters are looked for, so
// "aB:" gives 2, not 0.
int FindBadBoxChar(const std::string& s) {
    const int bad = FindFirstOf(s, kBoxCharSet);
    if (bad >= 0)
        return bad;
    return FindFirstOf(s, "abcdefghijklmnopqrstuvwxyz");
}

bool IsReservedDeviceName(const std::string& s) {
    if (strcasecmp(s.c_str(), kClockDevice) == 0)
        return true;
    for (const char* name : kReservedDeviceNames) {
        if (strcasecmp(s.c_str(), name) == 0)
            return true;
    }
    return false;
}

bool HasDoubleByteChar(const std::string& s) {
    // Read as unsigned, because a signed char would be negative here and could not reach 0x80.
    for (unsigned char c : s) {
        if (c >= 0x80)
            return true;
    }
    return false;
}

// The first rule broken decides the code: nine lower-case letters give kBoxNameTooLong, not
// kBoxNameBadChar. The null test must stay first, because strlen and the conversion to std::string
// both need a real pointer.
bool CheckBoxName(const char* s, int& code) {
    code = 0;
    if (!s || !*s)
        code = kBoxNameEmpty;
    else if (std::strlen(s) > kMaxBoxNameLength)
        code = kBoxNameTooLong;
    else if (FindBadBoxChar(s) >= 0)
        code = kBoxNameBadChar;
    return code == 0;
}

// The order decides which code is reported: a name with both ':' and a byte from 0x80 up gives
// kFileNameBadChar. Lengths count bytes, so a multi-byte character uses up several of the 26.
bool CheckFileName(const char* s, int& code) {
    code = 0;
    if (!s || !*s)
        code = kFileNameEmpty;
    else if (std::strlen(s) > kMaxFileNameLength)
        code = kFileNameTooLong;
    else if (FindForbiddenChar(s, false) >= 0)
        code = kFileNameBadChar;
    else if (HasDoubleByteChar(s))
        code = kFileNameDoubleByte;
    else if (IsReservedDeviceName(s))
        code = kFileNameDeviceName;
    return code == 0;
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // Unsigned again, so that UTF-8 bytes from 0x80 up pass instead of counting as control
    // characters.
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

bool GetAccountName(std::string& out) {
    std::string name;
    if (!SystemAccountName(name))
        return false;
    // Cutting to 255 bytes comes first. What is added below goes only to an empty name or a short
    // reserved one ("nul" becomes "nul__"), so the limit still holds.
    if (name.size() >= kAccountNameBuffer)
        name.resize(kAccountNameBuffer - 1);
    if (name.empty())
        name = "__Default";
    else if (IsReservedDeviceName(name))
        name += "__";
    out = name;
    return true;
}

std::string EscapeUserName(const std::string& s) {
    std::string result;
    for (char c : s) {
        // strchr also finds the terminating NUL of the set, so without the first test a NUL byte
        // would be escaped as "%00".
        if (c != '\0' && std::strchr(kUserNameCharSet, c)) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            result += escaped;
        } else {
            result += c;
        }
    }
    return result;
}

// out is written only on success; an empty name leaves it as it was.
bool HexEncodeName(const std::string& name, std::string& out) {
    if (name.empty())
        return false;
    std::string result;
    for (unsigned char c : name) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%x", c);
        result += piece;
    }
    out = result;
    return true;
}

std::string HexEncodeName(const std::string& name) {
    std::string result;
    (void)HexEncodeName(name, result); // empty when it fails
    return result;
}

bool IsHexEncodable(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x10;
    });
}

bool HexDecodeName(const std::string& folder, std::string& out) {
    if (folder.empty() || folder.size() % 2 != 0)
        return false;
    std::string result;
    for (size_t i = 0; i < folder.size(); i += 2) {
        int value = 0;
        // Stops at the first character that is not hex: "41" gives 0x41, "4g" gives 0x04, and "g1"
        // gives 0, which refuses the whole name.
        for (size_t j = i; j < i + 2; ++j) {
            const int digit = HexDigitValue(folder[j]);
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        if ((value & 0xFF) == 0)
            return false;
        result += static_cast<char>(value & 0xFF);
    }
    out = result;
    return true;
}

// The result points into the caller's characters and is valid only as long as they are. For " ab "
// first is 1 and last is 2, so two characters remain.
std::string_view TrimWhiteSpaceView(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string TrimWhiteSpace(std::string_view text, std::string_view blanks) {
    return std::string(TrimWhiteSpaceView(text, blanks));
}

std::string TrimTrailingWhiteSpace(std::string_view text, std::string_view blanks) {
    const size_t last = text.find_last_not_of(blanks);
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}
