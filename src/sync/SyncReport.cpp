/*
 * Turns sync events into output, as JSON objects or as sentences. Emit is the entry: with json set
 * it prints the object JsonLine builds, otherwise it takes a verb from a table both forms share
 * and completes the sentence with the event's name, file or text. The streams are borrowed and
 * stay open here, so the caller has to keep them usable as long as the report is in use.
 */
#include "sync/SyncReport.h"

#include "util/JsonText.h"
#include "util/TerminalText.h"

namespace {

struct ActionName {
    SyncAction action;
    const char* json;
    const char* text;
    const char* dryText;
};

// Holds one row for each SyncAction; a new action needs its row here, or NameOf falls back to the
// fetch row. The status texts are empty because Emit prints a status without a verb.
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
    return JsonStringLiteral(text);
}

// Fields without a value are left out: an empty string or a size below 0. A size of 0 is a value
// and is written.
std::string CSyncReport::JsonLine(const SyncEvent& event) {
    nlohmann::ordered_json line;
    line["action"] = NameOf(event.action).json;
    if (!event.name.empty()) {
        line["name"] = event.name;
    }
    if (!event.file.empty()) {
        line["file"] = event.file;
    }
    if (event.size >= 0) {
        line["size"] = event.size;
    }
    if (!event.sha256.empty()) {
        line["sha256"] = event.sha256;
    }
    if (!event.text.empty()) {
        line["text"] = event.text;
    }
    line["dry_run"] = event.dryRun;
    return JsonLineText(line);
}

void CSyncReport::Emit(const SyncEvent& event) {
    // The JSON form ignores m_quiet and puts warnings and errors on m_out too.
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
        // A dry run prints even when quiet is set, since these lines are its result.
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
