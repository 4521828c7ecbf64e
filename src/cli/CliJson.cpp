/*
 * Collects one command's outcome in a process-wide state and prints it as a single JSON object at
 * the end. Begin starts the clock, Summary and NoteComplaint fill the state while the command
 * runs, and End merges it all. Line writes at once and does not look at the on flag, so callers
 * check On first.
 */
#include "cli/CliJson.h"

#include <chrono>
#include <string_view>

#include "cli/ExitCodes.h"
#include "util/JsonText.h"

namespace {

struct JsonState {
    bool on = false;
    std::string command;
    std::chrono::steady_clock::time_point start;
    // Starting as an empty object and array makes an unused summary print "warnings" as [] rather
    // than null.
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    nlohmann::ordered_json error; // null: none
};

JsonState& State() {
    static JsonState state;
    return state;
}

// How a complaint's opening words class it.
enum class Said { kWarning, kNote };
struct SaidPrefix {
    std::string_view prefix;
    Said said;
};
constexpr SaidPrefix kSaidPrefixes[] = {
    {"warning: ", Said::kWarning},
    {"completed with warnings: ", Said::kWarning},
    {"note: ", Said::kNote},
};

} // namespace

void CCliJson::Begin(const char* command) {
    JsonState& state = State();
    state.on = true;
    state.command = command;
    state.start = std::chrono::steady_clock::now();
}

bool CCliJson::On() {
    return State().on;
}

void CCliJson::Line(const nlohmann::ordered_json& object) {
    std::fprintf(stdout, "%s\n", JsonLineText(object).c_str());
    // Output to a pipe is normally block-buffered; the flush lets a reading program see each line
    // as it is written.
    std::fflush(stdout);
}

nlohmann::ordered_json& CCliJson::Summary() {
    return State().fields;
}

// Warnings pile up with their prefix kept, notes are dropped, and a later error replaces an
// earlier one. Code 271 is stored as 271, code 0 as null.
void CCliJson::NoteComplaint(uint32_t code, const std::string& text) {
    JsonState& state = State();
    for (const SaidPrefix& entry : kSaidPrefixes) {
        if (text.compare(0, entry.prefix.size(), entry.prefix) == 0) {
            if (entry.said == Said::kWarning) {
                state.warnings.push_back(text);
            }
            return;
        }
    }
    nlohmann::ordered_json error;
    if (code != 0) {
        error["code"] = code;
    } else {
        error["code"] = nullptr;
    }
    error["text"] = text;
    state.error = error;
}

void CCliJson::End(int exitCode) {
    JsonState& state = State();
    if (!state.on) {
        return;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - state.start;
    nlohmann::ordered_json summary;
    summary["type"] = "summary";
    summary["command"] = state.command;
    summary["exit_code"] = exitCode;
    summary["duration_seconds"] = took.count();
    // Runs after the fixed keys, so a field of the same name replaces their value; "warnings" and
    // "error" are written later and win over such a field.
    for (const auto& [key, value] : state.fields.items()) {
        summary[key] = value;
    }
    // A command that ended with warnings did not fail: what it said last
    // is one more warning.
    if (exitCode == kExitWarnings && !state.error.is_null()) {
        // Only the text moves to the warnings; the error's code is dropped with the reset below.
        state.warnings.push_back(state.error["text"]);
        state.error = nullptr;
    }
    summary["warnings"] = state.warnings;
    summary["error"] = state.error;
    Line(summary);
}
