#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A minimal PDF 1.4 writer: numbered objects, stream objects and a classic
// cross-reference table. Callers reserve numbers first so that objects may
// refer forward (a page to its parent, the catalogue to the page tree).
class CPdfWriter {
public:
    // Object numbers start at 1.
    int Reserve();
    // `body` is the text between "N 0 obj" and "endobj".
    int SetObject(int number, std::string_view body);
    // Writes "<<dict /Length n>>stream ... endstream"; `dictEntries` holds the
    // dictionary's other entries.
    int SetStream(int number, std::string_view dictEntries, const std::vector<uint8_t>& data);
    int SetStream(int number, std::string_view dictEntries, std::string_view data);
    // Every reserved object must have been set.
    int Finish(int rootNumber, int infoNumber, std::vector<uint8_t>& out, std::string& error) const;

    // A literal string "(…)" with the characters PDF treats specially escaped.
    static std::string LiteralString(std::string_view text);

private:
    std::vector<std::string> m_objects; // index = number - 1
    std::vector<bool> m_set;
};
