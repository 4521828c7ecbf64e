/*
 * Builds a PDF in memory from numbered objects kept as finished text. Callers reserve a number,
 * fill it with a body or a stream, and call Finish last. Finish joins the objects in number order,
 * notes the byte offset of each, and writes those offsets as the cross-reference table.
 */
#include "PdfWriter.h"

#include <cstdio>

int CPdfWriter::Reserve() {
    // The size after growing is the new number, because object 1 sits at index 0.
    m_objects.emplace_back();
    m_set.push_back(false);
    return static_cast<int>(m_objects.size());
}

// Setting a number again replaces its earlier text. A number that was not reserved gives 0 and
// changes nothing.
int CPdfWriter::SetObject(int number, std::string_view body) {
    if (number < 1 || number > static_cast<int>(m_objects.size())) {
        return 0;
    }
    std::string& obj = m_objects[number - 1];
    obj = std::to_string(number) + " 0 obj\n";
    obj.append(body);
    obj += "\nendobj\n";
    m_set[number - 1] = true;
    return 1;
}

int CPdfWriter::SetStream(int number, std::string_view dictEntries, std::string_view data) {
    std::string body = "<<";
    body.append(dictEntries);
    // Length counts the data alone, without the newline placed before endstream.
    body += " /Length " + std::to_string(data.size()) + ">>\nstream\n";
    body.append(data);
    body += "\nendstream";
    return SetObject(number, body);
}

int CPdfWriter::SetStream(int number, std::string_view dictEntries,
                          const std::vector<uint8_t>& data) {
    return SetStream(number, dictEntries,
                     std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

int CPdfWriter::Finish(int rootNumber, int infoNumber, std::vector<uint8_t>& out,
                       std::string& error) const {
    for (size_t i = 0; i < m_set.size(); ++i) {
        if (!m_set[i]) {
            error = "PDF object " + std::to_string(i + 1) + " was reserved but never written";
            return 0;
        }
    }
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; // binary marker for transfer programs
    std::vector<size_t> offsets;
    offsets.reserve(m_objects.size());
    for (const std::string& obj : m_objects) {
        // Taken before appending, so the offset points at the first digit of "N 0 obj".
        offsets.push_back(pdf.size());
        pdf += obj;
    }
    const size_t xrefOffset = pdf.size();
    // Entry 0 heads the free list and has no object, so three objects give "0 4".
    pdf += "xref\n0 " + std::to_string(m_objects.size() + 1) + "\n";
    pdf += "0000000000 65535 f \n"; // each entry is exactly 20 bytes
    char entry[32];
    for (size_t offset : offsets) {
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(m_objects.size() + 1) + " /Root " +
           std::to_string(rootNumber) + " 0 R";
    if (infoNumber > 0) {
        pdf += " /Info " + std::to_string(infoNumber) + " 0 R";
    }
    pdf += " >>\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    out.assign(pdf.begin(), pdf.end());
    return 1;
}

std::string CPdfWriter::LiteralString(std::string_view text) {
    std::string s = "(";
    for (char ch : text) {
        // The backslash must be escaped too, or it would swallow the next character: a(b) becomes
        // (a\(b\)).
        if (ch == '(' || ch == ')' || ch == '\\') {
            s += '\\';
        }
        s += ch;
    }
    s += ')';
    return s;
}
