#pragma once

#include <memory>
#include <string>

class CIniFile;

// The only reader and writer of settings files, with profile-API
// semantics over CIniFile. Each call reads the file afresh; each write
// rewrites it atomically. An empty file name stands for the system-wide
// profile, which does not exist here: reads fail, writes fail. All
// operations return true on success; outputs change only on success.
class CProfileIO {
public:
    CProfileIO();
    explicit CProfileIO(std::string path);
    ~CProfileIO();
    CProfileIO(const CProfileIO&) = delete;
    CProfileIO& operator=(const CProfileIO&) = delete;

    // Also ends (without saving) an update in progress.
    void SetFileName(const std::string& path);
    const std::string& FileName() const { return m_path; }

    // A missing key, an empty value or the default marker counts as
    // missing (false). A value with a tab keeps only the part before the
    // first tab. Values are cut to 1023 bytes like the profile API's
    // 1024-byte buffer.
    bool ReadString(const char* section, const char* key, std::string& out) const;
    bool ReadInt(const char* section, const char* key, int& out) const;           // atoi
    bool ReadLong(const char* section, const char* key, long& out) const;         // atol
    bool ReadUnsigned(const char* section, const char* key, unsigned& out) const; // strtoul base 10

    // A null section or key fails; a null value deletes the key.
    bool WriteString(const char* section, const char* key, const char* value) const;
    bool WriteInt(const char* section, const char* key, int value) const;           // "%d"
    bool WriteLong(const char* section, const char* key, long value) const;         // "%ld"
    bool WriteUnsigned(const char* section, const char* key, unsigned value) const; // "%u"
    bool DeleteSection(const char* section) const;

    // Groups writes: BeginUpdate reads the file once (a missing file starts
    // empty), the following reads and writes work on that copy, and
    // EndUpdate writes it back in one atomic replacement. False when the
    // file exists but cannot be read, or the write fails.
    [[nodiscard]] bool BeginUpdate();
    [[nodiscard]] bool EndUpdate();

    static constexpr const char* kMissingMarker = "__CPROFILEIO_ERROR_CODE_STRING__";
    static constexpr size_t kValueBufferSize = 1024;

private:
    bool LoadFile(CIniFile& ini) const;
    bool Modify(const char* section, const char* key, const char* value) const;

    std::string m_path;
    std::unique_ptr<CIniFile> m_batch;
};
