#pragma once

#include <cstddef>
#include <string>

#include "backup/BackupFileEntry.h"
#include "ftp/FetchSink.h"

class CBackupSet;

// The data file of one document in a backup set as the sink of its fetch:
// the set scrambles and hashes the bytes a block at a time as they come, and
// its failures are the set's (reported from its error).
class CDataFileSink final : public IFetchSink {
public:
    CDataFileSink(CBackupSet& set, const std::string& box, const BackupFileEntry& entry)
        : m_set(set), m_box(box), m_entry(entry) {}

    [[nodiscard]] bool Open() override;
    [[nodiscard]] bool Write(const char* data, std::size_t size) override;
    [[nodiscard]] bool Close() override;
    // The file is closed as it stands; what the set makes of the part is its
    // own rule.
    void Drop() override;

private:
    CBackupSet& m_set;
    const std::string& m_box;
    const BackupFileEntry& m_entry;
};
