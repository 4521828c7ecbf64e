#pragma once

#include <string>
#include <string_view>

// Name rules for printer names, box names and file names, account names and
// the hexadecimal folder names. bool results: true = yes/success;
// positions are int with -1 for none.

inline constexpr const char* kNameCharSet = "\\/:,*?<>\"|";      // printer and file names
inline constexpr const char* kPathCharSet = "/,:*?<>\"|";        // path mode
inline constexpr const char* kBoxCharSet = "\\/:;*?\"<>|+=,.";   // box names
inline constexpr const char* kUserNameCharSet = "\\/:;,*?<>\"|"; // EscapeUserName

// Position of the first character of the name set (pathMode false) or the
// path set (pathMode true); -1 when none.
[[nodiscard]] int FindForbiddenChar(const std::string& s, bool pathMode);
// Position of the first character of the box set, else of the first
// lower-case letter a..z, else -1.
[[nodiscard]] int FindBadBoxChar(const std::string& s);
// The whole string is CON, PRN, AUX, NUL, COM1..9, LPT1..9 or CLOCK$,
// without regard to case.
[[nodiscard]] bool IsReservedDeviceName(const std::string& s);
// Any byte >= 0x80 counts as part of a double-byte (multi-byte) character.
[[nodiscard]] bool HasDoubleByteChar(const std::string& s);

// Check codes; 0 = valid.
inline constexpr int kBoxNameEmpty = 108;
inline constexpr int kBoxNameTooLong = 109;
inline constexpr int kBoxNameBadChar = 110;
inline constexpr int kFileNameEmpty = 111;
inline constexpr int kFileNameTooLong = 112;
inline constexpr int kFileNameBadChar = 113;
inline constexpr int kFileNameDoubleByte = 127;
inline constexpr int kFileNameDeviceName = 128;
inline constexpr size_t kMaxBoxNameLength = 8;
inline constexpr size_t kMaxFileNameLength = 26;

// True when valid (code 0); otherwise false with code 108..110. A null s
// counts as empty.
[[nodiscard]] bool CheckBoxName(const char* s, int& code);
// s is a file name without its extension. True when valid (code 0);
// otherwise false with 111, 112, 113, 127 or 128.
[[nodiscard]] bool CheckFileName(const char* s, int& code);

// A name that may stand alone as one local file name or one device file
// name in a command: not empty, not "." or "..", and no NUL, '/', '\\' or
// control character (below 0x20, and 0x7F). Names from a printer or a
// data file header pass this before they become paths or FTP arguments.
[[nodiscard]] bool IsPlainFileName(const std::string& name);

// Blanks, tabs and line ends: what the trims take off unless told otherwise.
inline constexpr std::string_view kWhiteSpace = " \t\r\n";
// The C locale's isspace set, for formats that also allow \v and \f.
inline constexpr std::string_view kWideWhiteSpace = " \t\r\n\v\f";

// The text without leading and trailing characters of the blank set.
std::string TrimWhiteSpace(std::string_view text, std::string_view blanks = kWhiteSpace);
// The same as a view into text, for parsers that copy nothing.
std::string_view TrimWhiteSpaceView(std::string_view text, std::string_view blanks = kWhiteSpace);
// The text without trailing characters of the blank set.
std::string TrimTrailingWhiteSpace(std::string_view text, std::string_view blanks = kWhiteSpace);

// The current user's account name ("__Default" when empty, "__" appended to
// a reserved device name); false when the system cannot give it.
[[nodiscard]] bool GetAccountName(std::string& out);
// Every character of the user-name set becomes '%' and two upper-case hex
// digits (":" -> "%3A").
std::string EscapeUserName(const std::string& s);
// Each byte as lower-case hex without leading zeros ("ABC" -> "414243",
// byte 0x0A -> "a"); false for an empty name.
[[nodiscard]] bool HexEncodeName(const std::string& name, std::string& out);
std::string HexEncodeName(const std::string& name); // "" when not encodable
// True when HexEncodeName gives a folder name that decodes back to exactly
// this name: not empty, and no byte below 0x10 (such a byte is written as one
// digit, so "\x01A" and "\x14\x01" would both give "141"). A name that fails
// this has no Local-Box, cache or temporary folder.
[[nodiscard]] bool IsHexEncodable(const std::string& name);
// Even length required; each pair read as hex (reading stops at the first
// non-hex character of the pair); the low byte of each value is one
// character; a pair giving 0 makes the name undecodable (false).
[[nodiscard]] bool HexDecodeName(const std::string& folder, std::string& out);
