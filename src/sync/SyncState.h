#pragma once

#include <string>
#include <vector>

#include "sync/SyncRecord.h"
#include "sync/SyncSource.h"

// What a sync folder holds from the printer, kept in a small text file in
// the folder: a header line, the box, the printer's address and the device
// name it reported, a SHA-256 of the body and one tab-separated line per
// copied document. Saved atomically (temporary file, fsync, rename, fsync of
// the folder); a file whose body does not match its checksum or that does
// not parse is reported as damaged. A file of the first format (the box
// alone) is still read; its copies are marked adopted.
class CSyncState {
public:
    static constexpr const char* kFileName = ".arkleto-sync.state";

    enum class LoadResult { kLoaded, kMissing, kDamaged, kOtherSource, kUnreadable };

    // A state written for another box or another printer address is
    // kOtherSource and leaves this object empty; the device is checked by
    // the caller once the printer has answered (SameDevice). expected's
    // device is not looked at.
    LoadResult Load(const std::string& folder, const SyncSource& expected, std::string& why);
    // False with errno (EINVAL while no device is bound).
    bool Save(const std::string& folder) const;

    static std::string Serialize(const SyncSource& source, const std::vector<SyncRecord>& records);
    // False with the reason when the text is not a sound state file.
    [[nodiscard]] static bool Parse(const std::string& text, SyncSource& source,
                                    std::vector<SyncRecord>& records, std::string& why);

    void SetSource(const SyncSource& source) { m_source = source; }
    const SyncSource& Source() const { return m_source; }
    // Binds a state without a device to device; true when the state is (now)
    // bound to it, false when it belongs to another device.
    [[nodiscard]] bool SameDevice(const std::string& device);

    std::vector<SyncRecord>& Records() { return m_records; }
    const std::vector<SyncRecord>& Records() const { return m_records; }
    SyncRecord* Find(const std::string& name);
    // Whether a record names localName as its file.
    bool KnowsLocal(const std::string& localName) const;

private:
    SyncSource m_source;
    std::vector<SyncRecord> m_records;
};
