#include "backup/DataFileSink.h"

#include "backup/BackupSet.h"

bool CDataFileSink::Open() {
    return m_set.OpenDataFile(m_box, &m_entry) == 1;
}

bool CDataFileSink::Write(const char* data, std::size_t size) {
    return m_set.WriteData(data, size) == 1;
}

bool CDataFileSink::Close() {
    return m_set.CloseDataFile() == 1;
}

void CDataFileSink::Drop() {
    // The fetch's own failure is the one reported.
    (void)m_set.CloseDataFile();
}
