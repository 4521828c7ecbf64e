/*
 * Serialises a JSON tree to compact text by appending to a single string. AppendValue picks the
 * writer by type, and the object and array writers call it back for their members, so recursion
 * follows the nesting depth. Keys and string values both pass through JsonStringLiteral, which
 * escapes line breaks and so keeps the result on one line.
 */
#include "util/JsonText.h"

#include "util/Utf8.h"

namespace {

void AppendValue(const nlohmann::ordered_json& value, std::string& out);

void AppendObject(const nlohmann::ordered_json& value, std::string& out) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
        out += first ? "" : ",";
        first = false;
        out += JsonStringLiteral(key);
        out += ':';
        AppendValue(member, out);
    }
    out += '}';
}

void AppendArray(const nlohmann::ordered_json& value, std::string& out) {
    out += '[';
    bool first = true;
    for (const auto& member : value) {
        out += first ? "" : ",";
        first = false;
        AppendValue(member, out);
    }
    out += ']';
}

void AppendValue(const nlohmann::ordered_json& value, std::string& out) {
    if (value.is_object()) {
        AppendObject(value, out);
    } else if (value.is_array()) {
        AppendArray(value, out);
    } else if (value.is_string()) {
        // Strings bypass dump(), which by default throws on invalid UTF-8; JsonStringLiteral
        // replaces such bytes instead.
        out += JsonStringLiteral(value.get_ref<const std::string&>());
    } else {
        // Numbers, true, false and null as the library writes them.
        out += value.dump();
    }
}

} // namespace

std::string JsonStringLiteral(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if (const std::size_t length = Utf8SequenceLength(text, i); length > 0) {
            out.append(text, i, length);
            // The loop's own ++i adds the last step: a 3-byte sequence at index 4 moves i to 6
            // here and to 7 for the next round.
            i += length - 1;
        } else {
            // Only this one byte is replaced, and decoding resumes at the next, so two bad bytes
            // in a row give two escapes.
            out += "\\ufffd";
        }
    }
    return out + "\"";
}

std::string JsonLineText(const nlohmann::ordered_json& value) {
    std::string out;
    AppendValue(value, out);
    return out;
}
