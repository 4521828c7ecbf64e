/*
 * Reads, edits and rewrites INI text as a list of raw lines. There is no parsed table: a lookup or
 * edit walks m_lines from the top and interprets the lines with SectionName and KeyValue. Load
 * hands the file's content to Parse, and Save writes what Text joins together again. Edits change
 * memory only, so nothing reaches the disk before Save. Get, Set and Remove work in the first
 * section of a name, while DeleteSection treats all of them.
 */
#include "config/IniFile.h"

#include <strings.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "util/AtomicFile.h"
#include "util/Names.h"

namespace {

bool SameName(const std::string& a, const std::string& b) {
    // The sizes must match first, because strncasecmp looks only at the length of a: "Port" would
    // otherwise equal "PortName".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "[name]" gives name (trimmed); false for any other line.
bool SectionName(const std::string& line, std::string& name) {
    const std::string trimmed = TrimWhiteSpace(line, kWideWhiteSpace);
    if (trimmed.empty() || trimmed.front() != '[')
        return false;
    // The first ']' ends the name and whatever follows it is ignored, so "[MFP] old" gives "MFP".
    const size_t close = trimmed.find(']');
    if (close == std::string::npos)
        return false;
    name = TrimWhiteSpace(trimmed.substr(1, close - 1), kWideWhiteSpace);
    return true;
}

// "key=value" gives both (trimmed); comments and lines without '=' are not
// keys.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    const std::string trimmed = TrimWhiteSpace(line, kWideWhiteSpace);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[')
        return false;
    // The split is at the first '=', so a value may hold more of them: "a = b=c" gives "a" and
    // "b=c".
    const size_t equals = trimmed.find('=');
    if (equals == std::string::npos)
        return false;
    key = TrimWhiteSpace(trimmed.substr(0, equals), kWideWhiteSpace);
    value = TrimWhiteSpace(trimmed.substr(equals + 1), kWideWhiteSpace);
    return !key.empty();
}

std::string Unquote(const std::string& value) {
    // The size check keeps a single quote character from counting as both the opening and the
    // closing one. One pair is taken off, so ""a"" still keeps its inner quotes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

} // namespace

bool CIniFile::Load(const std::string& path) {
    // Clearing comes first so that a failed load does not leave the previous file's settings
    // behind.
    Clear();
    struct stat st {};
    // The checks come before the read because the whole file is taken into memory. A directory or
    // device is refused as not being a regular file.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) > kMaxFileSize)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    Parse(text.str());
    return true;
}

void CIniFile::Parse(const std::string& text) {
    m_lines.clear();
    // A byte-order mark from an editor must not hide the first section.
    static constexpr char kBom[] = "\xEF\xBB\xBF";
    m_bom = text.compare(0, 3, kBom) == 0;
    size_t pos = m_bom ? 3 : 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its newline. Then end is the text size, and pos = end + 1 ends
        // the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        // The carriage return is dropped here and Text writes a bare newline, so a file with CRLF
        // endings is saved with LF endings.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A NUL would cut every later comparison short; it cannot be a
        // setting of ours.
        for (char& c : line) {
            if (c == '\0')
                c = ' ';
        }
        m_lines.push_back(std::move(line));
        pos = end + 1;
    }
}

std::string CIniFile::Text() const {
    // The mark was skipped by Parse and is not part of m_lines, so it has to be put back here.
    std::string text = m_bom ? "\xEF\xBB\xBF" : "";
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return text;
}

bool CIniFile::Save(const std::string& path) const {
    return WriteFileAtomically(path, Text());
}

bool CIniFile::Get(const std::string& section, const std::string& key, std::string& out) const {
    bool inSection = false;
    bool seenSection = false;
    for (const std::string& line : m_lines) {
        std::string name;
        if (SectionName(line, name)) {
            // Only the first section of a name counts, as with the profile API.
            if (inSection)
                return false;
            inSection = !seenSection && SameName(name, section);
            seenSection = seenSection || inSection;
            continue;
        }
        std::string lineKey, value;
        if (inSection && KeyValue(line, lineKey, value) && SameName(lineKey, key)) {
            // Quotes are removed only on reading; the stored line keeps them. When nothing
            // matches, out is left alone, so a caller can preset a default.
            out = Unquote(value);
            return true;
        }
    }
    return false;
}

bool CIniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    // All refusals happen before a line is touched. A ']' in the section name is refused too,
    // since "[a]b]" would read back as section "a".
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value) || key.find('=') != std::string::npos || key.front() == ';' ||
        key.front() == '[' || section.find(']') != std::string::npos)
        return false;
    const std::string newLine = key + "=" + value;
    // An index equal to the line count means that the section has not been found yet. The loop
    // adds no lines, so the mark stays valid until it ends.
    size_t sectionLine = m_lines.size();
    size_t lastContent = m_lines.size();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string name;
        if (SectionName(m_lines[i], name)) {
            // The next header ends the section, whatever its name, so the key is missing there and
            // is inserted below.
            if (sectionLine != m_lines.size())
                break;
            if (SameName(name, section)) {
                sectionLine = i;
                lastContent = i;
            }
            continue;
        }
        if (sectionLine == m_lines.size())
            continue;
        std::string lineKey, lineValue;
        if (KeyValue(m_lines[i], lineKey, lineValue) && SameName(lineKey, key)) {
            // The whole line is replaced, so the caller's spelling of the key and its spacing take
            // over from the old ones.
            m_lines[i] = newLine;
            return true;
        }
        // Remembers where a new key belongs. With the header at 0, a key at 1, a blank line at 2
        // and the next header at 3, lastContent is 1 and the key goes in at 2, ahead of the blank
        // line. Comment lines count as content.
        if (!TrimWhiteSpace(m_lines[i], kWideWhiteSpace).empty())
            lastContent = i;
    }
    if (sectionLine == m_lines.size()) {
        m_lines.push_back("[" + section + "]");
        m_lines.push_back(newLine);
        return true;
    }
    m_lines.insert(m_lines.begin() + static_cast<long>(lastContent) + 1, newLine);
    return true;
}

bool CIniFile::Remove(const std::string& section, const std::string& key) {
    bool inSection = false;
    bool seenSection = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string name;
        if (SectionName(m_lines[i], name)) {
            if (inSection)
                return false;
            inSection = !seenSection && SameName(name, section);
            seenSection = seenSection || inSection;
            continue;
        }
        std::string lineKey, value;
        if (inSection && KeyValue(m_lines[i], lineKey, value) && SameName(lineKey, key)) {
            // Only the first match goes; a duplicate further down the section would answer the
            // next Get. Returning at once also means the loop never goes on with shifted indexes.
            m_lines.erase(m_lines.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

bool CIniFile::DeleteSection(const std::string& section) {
    // Every section of that name goes, so that no stale copy shows through.
    bool removed = false;
    bool inSection = false;
    std::vector<std::string> kept;
    kept.reserve(m_lines.size());
    for (std::string& line : m_lines) {
        std::string name;
        if (SectionName(line, name)) {
            // Decided afresh at each header, so the header is dropped along with its lines, and
            // keeping resumes at the next section of another name. Lines ahead of the first header
            // are kept.
            inSection = SameName(name, section);
            removed = removed || inSection;
        }
        if (!inSection)
            kept.push_back(std::move(line));
    }
    // The kept lines were moved out of m_lines, so the old list must be replaced even when nothing
    // was removed.
    m_lines = std::move(kept);
    return removed;
}

bool CIniFile::HasSection(const std::string& section) const {
    for (const std::string& line : m_lines) {
        std::string name;
        if (SectionName(line, name) && SameName(name, section))
            return true;
    }
    return false;
}
