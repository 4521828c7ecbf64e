#pragma once

#include <cstdint>
#include <string>

// Which printers of an address book one of N hosts backs up, so that N
// hosts (or N pods of an indexed job, or N timer instances) share one book
// without talking to each other and every printer is backed up exactly once.
// A printer belongs to shard FNV-1a-64(UTF-8 bytes of its name) mod N; the
// hash is fixed so that every host and every version agrees on it.
class CFleetShard {
public:
    // The environment entry an indexed Kubernetes job gives each pod.
    static constexpr const char* kIndexEntry = "JOB_COMPLETION_INDEX";

    // FNV-1a, 64 bits: offset basis 0xcbf29ce484222325, prime 0x100000001b3.
    static uint64_t Hash(const std::string& name);

    // Reads "K/N", or "auto/N" which takes K from JOB_COMPLETION_INDEX (as
    // indexEntry gives it: nullptr when unset). Refuses anything but
    // 0 <= K < N, 1 <= N <= kMaxShards, with why.
    [[nodiscard]] bool Parse(const std::string& text, const char* indexEntry, std::string& why);
    bool Holds(const std::string& printerName) const;

    uint32_t Index() const { return m_index; }
    uint32_t Count() const { return m_count; }

    static constexpr uint32_t kMaxShards = 1000000;

private:
    uint32_t m_index = 0;
    uint32_t m_count = 1;
};
