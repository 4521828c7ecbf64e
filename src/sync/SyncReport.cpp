#include "sync/SyncReport.h"

#include "util/TerminalText.h"
#include "util/Utf8.h"

namespace {

struct ActionName {
    SyncAction action;
    const char* json;
    const char* text;
    const char* dryText;
};

constexpr ActionName kActionNames[] = {
    {SyncAction::kFetch, "fetch", "fetched", "would fetch"},
    {SyncAction::kRemove, "remove", "removed from the printer:", "would remove from the printer:"},
    {SyncAction::kMatch, "match", "already in the folder:", "already in the folder:"},
    {SyncAction::kWarning, "warning", "warning:", "warning:"},
    {SyncAction::kError, "error", "error:", "error:"},
    {SyncAction::kStatus, "status", "", ""},
    {SyncAction::kOcr, "ocr", "made searchable", "would make searchable"},
};

const ActionName& NameOf(SyncAction action) {
    for (const ActionName& entry : kActionNames) {
        if (entry.action == action) {
            return entry;
        }
    }
    return kActionNames[0];
}

} // namespace

CSyncReport::CSyncReport(bool json, bool quiet, std::FILE* out, std::FILE* err)
    : m_json(json), m_quiet(quiet), m_out(out), m_err(err) {}

std::string CSyncReport::JsonString(const std::string& text) {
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
            i += length - 1;
        } else {
            out += "\\ufffd";
        }
    }
    return out + "\"";
}

std::string CSyncReport::JsonLine(const SyncEvent& event) {
    std::string line = "{\"action\":";
    line += JsonString(NameOf(event.action).json);
    if (!event.name.empty()) {
        line += ",\"name\":" + JsonString(event.name);
    }
    if (!event.file.empty()) {
        line += ",\"file\":" + JsonString(event.file);
    }
    if (event.size >= 0) {
        line += ",\"size\":" + std::to_string(event.size);
    }
    if (!event.sha256.empty()) {
        line += ",\"sha256\":" + JsonString(event.sha256);
    }
    if (!event.text.empty()) {
        line += ",\"text\":" + JsonString(event.text);
    }
    line += event.dryRun ? ",\"dry_run\":true}" : ",\"dry_run\":false}";
    return line;
}

void CSyncReport::Emit(const SyncEvent& event) {
    if (m_json) {
        std::fprintf(m_out, "%s\n", JsonLine(event).c_str());
        std::fflush(m_out);
        return;
    }
    const ActionName& names = NameOf(event.action);
    const char* verb = event.dryRun ? names.dryText : names.text;
    const std::string name = EscapeForTerminal(event.name);
    const std::string text = EscapeForTerminal(event.text);
    switch (event.action) {
    case SyncAction::kFetch:
    case SyncAction::kMatch:
    case SyncAction::kOcr:
        if (!m_quiet || event.dryRun) {
            std::fprintf(m_out, "%s %s -> %s\n", verb, name.c_str(),
                         EscapeForTerminal(event.file).c_str());
            std::fflush(m_out);
        }
        return;
    case SyncAction::kRemove:
        if (!m_quiet || event.dryRun) {
            std::fprintf(m_out, "%s %s\n", verb, name.c_str());
            std::fflush(m_out);
        }
        return;
    case SyncAction::kWarning:
    case SyncAction::kError:
        if (event.name.empty()) {
            std::fprintf(m_err, "arkleto-cli: %s %s\n", verb, text.c_str());
        } else {
            std::fprintf(m_err, "arkleto-cli: %s %s: %s\n", verb, name.c_str(), text.c_str());
        }
        return;
    case SyncAction::kStatus:
        std::fprintf(m_err, "arkleto-cli: %s\n", text.c_str());
        return;
    }
}
