#pragma once

#include <string>
#include <vector>

// An INI text kept line by line: sections in square brackets, "key=value"
// lines. Section and key names compare without regard to case; keys and
// values are trimmed of blanks; a value in matching double quotes loses
// them. Every other line (comments, blank lines, junk) is kept as it is, so
// a rewrite changes only what was set. Nothing throws; a malformed line
// is simply not a key. A leading UTF-8 byte-order mark is kept but ignored.
class CIniFile {
public:
    void Clear() {
        m_lines.clear();
        m_bom = false;
    }
    // Reads the file; false when it cannot be read (the content is then
    // empty). A file over kMaxFileSize is refused.
    bool Load(const std::string& path);
    void Parse(const std::string& text);
    std::string Text() const;
    // Writes the text atomically: a temporary file in the same folder,
    // flush, fsync, rename over path, fsync of the folder. The file keeps
    // the mode of the file it replaces (0600 for a new one).
    bool Save(const std::string& path) const;

    // The raw value of the first matching key of the first matching
    // section; false when absent.
    bool Get(const std::string& section, const std::string& key, std::string& out) const;
    // Replaces the first matching key's line, or appends the key to the
    // section (after its last non-blank line), or appends the section at the
    // end. Names or values with line breaks, a key with '=' or starting with
    // ';' or '[' are refused (false): they would change the file's structure.
    [[nodiscard]] bool Set(const std::string& section, const std::string& key,
                           const std::string& value);
    // Removes the key's line; false when absent.
    bool Remove(const std::string& section, const std::string& key);
    // Removes every section of that name with all its lines, so that no
    // stale copy shows through; false when absent.
    bool DeleteSection(const std::string& section);
    bool HasSection(const std::string& section) const;

    static constexpr size_t kMaxFileSize = 4 * 1024 * 1024;

private:
    std::vector<std::string> m_lines;
    bool m_bom = false;
};
