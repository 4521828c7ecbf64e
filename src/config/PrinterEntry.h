#pragma once

#include <string>

// One printer of the address book; a fixed-size record copied whole.
struct PrinterEntry {
    char name[17];    // 1 to 16 characters, zero-terminated
    char address[33]; // host name or IP address, optional ":port"; 1 to 32 characters
};

inline constexpr size_t kMaxPrinterName = 16;
inline constexpr size_t kMaxPrinterAddress = 32;
inline constexpr int kMaxPrinters = 10;
inline constexpr int kDefaultFtpPort = 21;

// Validation codes (message string IDs in brackets).
inline constexpr int kEntryNameEmpty = 101;        // 2104
inline constexpr int kEntryNameTooLong = 102;      // 2103 with 16
inline constexpr int kEntryNameBadChar = 103;      // 2100
inline constexpr int kEntryNameNotPrintable = 104; // 2101
inline constexpr int kEntryAddressEmpty = 105;     // 2105
inline constexpr int kEntryAddressTooLong = 106;   // 2106 with 32
inline constexpr int kEntryAddressBadChar = 107;   // 2107

// True when valid; otherwise false with the code and the message text
// (either output may be null). Null name or address counts as empty.
[[nodiscard]] bool ValidateEntry(const char* name, const char* address, int* code,
                                 std::string* text);
// Zero-fills out; refuses a name over 16 or an address over 32 characters;
// copies both and returns ValidateEntry.
[[nodiscard]] bool MakeEntry(PrinterEntry& out, const char* name, const char* address);
// Both present and both fields equal without regard to case.
[[nodiscard]] bool EntriesEqual(const PrinterEntry* a, const PrinterEntry* b);

// Splits an address "host", "host:port", "[v6]:port" or a bare IPv6
// address into host and port (21 without one). False for an empty host or
// a port outside 1..65535 or with non-digits.
[[nodiscard]] bool SplitPrinterAddress(const std::string& address, std::string& host, int& port);
