/*
 * Decides from a printer's name alone whether this host's shard holds it. Parse reads and checks
 * the shard's index and count, and Holds compares the name's hash modulo the count with the index.
 */
#include "cli/FleetShard.h"

namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// A plain decimal number: digits only, no sign, no blanks, not above limit.
bool ParseNumber(const std::string& text, uint32_t limit, uint32_t& out) {
    // Ten digits stay far below the 64-bit limit, so the sum cannot overflow before it is
    // compared.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > limit) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

} // namespace

uint64_t CFleetShard::Hash(const std::string& name) {
    uint64_t hash = kFnvOffset;
    for (const char c : name) {
        // Without the cast a signed char above 127 would extend its sign and change the hash.
        hash ^= static_cast<uint8_t>(c);
        hash *= kFnvPrime;
    }
    return hash;
}

bool CFleetShard::Parse(const std::string& text, const char* indexEntry, std::string& why) {
    const std::size_t slash = text.find('/');
    const std::string usage = "--shard wants K/N with 0 <= K < N (or auto/N), got \"" + text + "\"";
    if (slash == std::string::npos) {
        why = usage;
        return false;
    }
    uint32_t count = 0;
    // Zero is refused because Holds divides by the count. "1/2/3" fails here too, as "2/3" is no
    // number.
    if (!ParseNumber(text.substr(slash + 1), kMaxShards, count) || count == 0) {
        why = usage;
        return false;
    }
    std::string index = text.substr(0, slash);
    if (index == "auto") {
        if (indexEntry == nullptr || *indexEntry == '\0') {
            why = std::string("--shard auto/N takes K from ") + kIndexEntry + ", which is not set";
            return false;
        }
        index = indexEntry;
    }
    uint32_t value = 0;
    if (!ParseNumber(index, kMaxShards, value) || value >= count) {
        // The message names the environment entry when K came from it.
        why = index == text.substr(0, slash)
                  ? usage
                  : std::string(kIndexEntry) + "=" + index + " is not a shard of " +
                        std::to_string(count) + " (0 to " + std::to_string(count - 1) + ")";
        return false;
    }
    // Set only after both numbers pass, so a failed Parse keeps the earlier shard.
    m_index = value;
    m_count = count;
    return true;
}

bool CFleetShard::Holds(const std::string& printerName) const {
    return Hash(printerName) % m_count == m_index;
}
