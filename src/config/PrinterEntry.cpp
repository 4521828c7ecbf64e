/*
 * Checks printer names and addresses, builds zero-filled records from them and splits an address
 * into host and port. FirstFailure finds the first broken rule, and ValidateEntry looks its code
 * up in kRules for the message. MakeEntry copies the fields first and then validates the stored
 * copy. SplitPrinterAddress is separate: validation does not call it, so an entry can be valid
 * although its port is refused there.
 */
#include "config/PrinterEntry.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "util/MessageReport.h"
#include "util/Names.h"

namespace {

struct EntryRule {
    int code;
    uint32_t textId;
    int argument; // 0: the text takes no argument
};

// A code returned by FirstFailure needs a row here, or ValidateEntry leaves the text unset. The
// length limits come from the constants used in the checks, so message and check agree.
constexpr EntryRule kRules[] = {
    {kEntryNameEmpty, 2104, 0},
    {kEntryNameTooLong, 2103, static_cast<int>(kMaxPrinterName)},
    {kEntryNameNotPrintable, 2101, 0},
    {kEntryNameBadChar, 2100, 0},
    {kEntryAddressEmpty, 2105, 0},
    {kEntryAddressTooLong, 2106, static_cast<int>(kMaxPrinterAddress)},
    {kEntryAddressBadChar, 2107, 0},
};

// The order of the checks decides which error is reported: the name comes before the address, and
// only the first failure counts.
int FirstFailure(const char* name, const char* address) {
    const std::string n = name ? name : "";
    const std::string a = address ? address : "";
    if (n.empty())
        return kEntryNameEmpty;
    if (n.size() > kMaxPrinterName)
        return kEntryNameTooLong;
    for (unsigned char c : n) {
        // The range for names starts at 0x21 and so refuses a space; the one for addresses starts
        // at 0x20 and allows it. Bytes of non-ASCII letters lie above 0x7E and fail both.
        if (c < 0x21 || c > 0x7E)
            return kEntryNameNotPrintable;
    }
    if (FindForbiddenChar(n, false) >= 0)
        return kEntryNameBadChar;
    if (a.empty())
        return kEntryAddressEmpty;
    if (a.size() > kMaxPrinterAddress)
        return kEntryAddressTooLong;
    for (unsigned char c : a) {
        if (c < 0x20 || c > 0x7E)
            return kEntryAddressBadChar;
    }
    return 0;
}

std::string RuleText(const EntryRule& rule) {
    return rule.argument ? FormatText(rule.textId, rule.argument) : LoadText(rule.textId);
}

bool ParsePort(const std::string& text, int& port) {
    // Five digits are enough for 65535 and keep value at 99999 or less, so it cannot overflow.
    // "00021" gives 21, but "000021" is refused.
    if (text.empty() || text.size() > 5)
        return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

} // namespace

bool ValidateEntry(const char* name, const char* address, int* code, std::string* text) {
    const int failure = FirstFailure(name, address);
    if (failure == 0)
        return true;
    if (code)
        *code = failure;
    if (text) {
        for (const EntryRule& rule : kRules) {
            if (rule.code == failure)
                *text = RuleText(rule);
        }
    }
    return false;
}

bool MakeEntry(PrinterEntry& out, const char* name, const char* address) {
    // The zero fill supplies the terminators, as the copies below leave them out. It also means
    // that a refused over-long input leaves an empty record.
    std::memset(&out, 0, sizeof out);
    const char* n = name ? name : "";
    const char* a = address ? address : "";
    if (std::strlen(n) > kMaxPrinterName || std::strlen(a) > kMaxPrinterAddress)
        return false;
    std::memcpy(out.name, n, std::strlen(n));
    std::memcpy(out.address, a, std::strlen(a));
    return ValidateEntry(out.name, out.address, nullptr, nullptr);
}

bool EntriesEqual(const PrinterEntry* a, const PrinterEntry* b) {
    if (!a || !b)
        return false;
    // The field sizes bound the comparison, so a field without a terminator is not read past its
    // end.
    return strncasecmp(a->name, b->name, sizeof a->name) == 0 &&
           strncasecmp(a->address, b->address, sizeof a->address) == 0;
}

bool SplitPrinterAddress(const std::string& address, std::string& host, int& port) {
    // Work is done on local copies, so host and port keep their old values on failure.
    std::string h = address;
    int p = kDefaultFtpPort;
    if (!h.empty() && h.front() == '[') {
        const size_t close = h.find(']');
        if (close == std::string::npos)
            return false;
        const std::string rest = h.substr(close + 1);
        h = h.substr(1, close - 1);
        // After the bracket there may be nothing or a port: "[::1]:2121" gives "::1" and 2121,
        // while "[::1]x" is refused.
        if (!rest.empty() && (rest.front() != ':' || !ParsePort(rest.substr(1), p)))
            return false;
    } else {
        const size_t colon = h.find(':');
        // More than one colon: a bare IPv6 address without a port.
        if (colon != std::string::npos && h.find(':', colon + 1) == std::string::npos) {
            // A colon with nothing behind it fails as well, since ParsePort refuses empty text.
            if (!ParsePort(h.substr(colon + 1), p))
                return false;
            h = h.substr(0, colon);
        }
    }
    // Catches ":21" and "[]", where the split leaves no host.
    if (h.empty())
        return false;
    host = h;
    port = p;
    return true;
}
