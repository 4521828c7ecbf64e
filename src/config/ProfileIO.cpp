/*
 * Reads and writes single values of an INI file by section and key. Typed reads convert the text
 * that ReadString returns; typed writes format into a small buffer and go through WriteString to
 * Modify. Outside a batch each call loads the file and a write saves it again. Between BeginUpdate
 * and EndUpdate the calls work on the copy in m_batch instead.
 */
#include "config/ProfileIO.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "config/IniFile.h"

CProfileIO::CProfileIO() = default;
CProfileIO::CProfileIO(std::string path) : m_path(std::move(path)) {}
CProfileIO::~CProfileIO() = default;

void CProfileIO::SetFileName(const std::string& path) {
    // The batch goes first: it was loaded from the old path, and EndUpdate would save it under the
    // new one.
    m_batch.reset();
    m_path = path;
}

bool CProfileIO::LoadFile(CIniFile& ini) const {
    // During a batch readers get a copy of the state in memory, so they see writes that are not
    // saved yet.
    if (m_batch) {
        ini = *m_batch;
        return true;
    }
    return ini.Load(m_path);
}

bool CProfileIO::ReadString(const char* section, const char* key, std::string& out) const {
    if (!section || !key || m_path.empty())
        return false;
    CIniFile ini;
    if (!LoadFile(ini))
        return false;
    std::string value;
    if (!ini.Get(section, key, value))
        return false;
    // The cut comes before the tab search, so a tab beyond byte 1023 has no effect.
    if (value.size() > kValueBufferSize - 1)
        value.resize(kValueBufferSize - 1);
    if (value.empty() || value == kMissingMarker)
        return false;
    const size_t tab = value.find('\t');
    if (tab != std::string::npos)
        value.resize(tab);
    out = value;
    return true;
}

bool CProfileIO::ReadInt(const char* section, const char* key, int& out) const {
    std::string text;
    if (!ReadString(section, key, text))
        return false;
    // Text that does not start with a number gives 0 and still counts as success; "12abc" gives
    // 12.
    out = std::atoi(text.c_str());
    return true;
}

bool CProfileIO::ReadLong(const char* section, const char* key, long& out) const {
    std::string text;
    if (!ReadString(section, key, text))
        return false;
    out = std::atol(text.c_str());
    return true;
}

bool CProfileIO::ReadUnsigned(const char* section, const char* key, unsigned& out) const {
    std::string text;
    if (!ReadString(section, key, text))
        return false;
    out = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

bool CProfileIO::Modify(const char* section, const char* key, const char* value) const {
    if (!section || m_path.empty())
        return false;
    CIniFile* target = m_batch.get();
    CIniFile loaded;
    if (!target) {
        // A failed stat is taken as "no file yet", so the first write starts from an empty
        // document.
        struct stat st {};
        const bool exists = ::stat(m_path.c_str(), &st) == 0;
        if (exists && !loaded.Load(m_path))
            return false; // never overwrite what could not be read
        target = &loaded;
    }
    bool changed = false;
    if (key && value)
        changed = target->Set(section, key, value);
    else if (key)
        changed = target->Remove(section, key) || true; // a null value deletes the key
    else
        changed = target->DeleteSection(section) || true;
    if (!changed)
        return false;
    // In a batch the change stays in memory until EndUpdate; otherwise it is saved at once.
    return m_batch ? true : loaded.Save(m_path);
}

bool CProfileIO::WriteString(const char* section, const char* key, const char* value) const {
    if (!section || !key)
        return false;
    return Modify(section, key, value);
}

bool CProfileIO::WriteInt(const char* section, const char* key, int value) const {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    return WriteString(section, key, text);
}

bool CProfileIO::WriteLong(const char* section, const char* key, long value) const {
    // Room for a 64-bit value: at most 20 characters with the sign, plus the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return WriteString(section, key, text);
}

bool CProfileIO::WriteUnsigned(const char* section, const char* key, unsigned value) const {
    char text[32];
    std::snprintf(text, sizeof text, "%u", value);
    return WriteString(section, key, text);
}

bool CProfileIO::DeleteSection(const char* section) const {
    if (!section)
        return false;
    // A null key selects the section branch in Modify. WriteString refuses a null key, so a plain
    // write cannot delete a whole section.
    return Modify(section, nullptr, nullptr);
}

bool CProfileIO::BeginUpdate() {
    // A batch still open is dropped unsaved, even when this call then fails.
    m_batch.reset();
    if (m_path.empty())
        return false;
    auto ini = std::make_unique<CIniFile>();
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0 && !ini->Load(m_path))
        return false;
    m_batch = std::move(ini);
    return true;
}

bool CProfileIO::EndUpdate() {
    if (!m_batch)
        return false;
    // Moving the batch out ends it whatever Save returns, so later calls use the file again.
    std::unique_ptr<CIniFile> batch = std::move(m_batch);
    return batch->Save(m_path);
}
