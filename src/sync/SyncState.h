#pragma once

#include <string>
#include <vector>

#include "sync/SyncRecord.h"

// What a sync folder holds from the printer, kept in a small text file in
// the folder: a header line, the box it mirrors, a SHA-256 of the body and
// one tab-separated line per copied document. Saved atomically (temporary
// file, fsync, rename, fsync of the folder); a file whose body does not
// match its checksum or that does not parse is reported as damaged.
class CSyncState {
public:
    static constexpr const char* kFileName = ".arkleto-sync.state";

    enum class LoadResult { kLoaded, kMissing, kDamaged, kOtherSource, kUnreadable };

    // source names the printer and box ("ADDRESS BOX"); a state written for
    // another source is kOtherSource and leaves this object empty.
    LoadResult Load(const std::string& folder, const std::string& source, std::string& why);
    // False with errno.
    bool Save(const std::string& folder) const;

    static std::string Serialize(const std::string& source, const std::vector<SyncRecord>& records);
    // False with the reason when the text is not a sound state file.
    [[nodiscard]] static bool Parse(const std::string& text, std::string& source,
                                    std::vector<SyncRecord>& records, std::string& why);

    void SetSource(const std::string& source) { m_source = source; }
    std::vector<SyncRecord>& Records() { return m_records; }
    const std::vector<SyncRecord>& Records() const { return m_records; }
    SyncRecord* Find(const std::string& name);
    // Whether a record names localName as its file.
    bool KnowsLocal(const std::string& localName) const;

private:
    std::string m_source;
    std::vector<SyncRecord> m_records;
};
