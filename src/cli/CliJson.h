#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

// --json: what a command says for programs, on standard output. A stream
// command writes one object a line as it goes ("type" names what the line
// is), and every command ends with one summary object ("type":"summary")
// that holds its exit code, its duration, the fields the command set, the
// warnings it said and its error (the code when it has one, and the text).
// Messages for a person still go to standard error. One command runs per
// process, on its main thread, so the state is the process's.
class CCliJson {
public:
    // Turns the output on for the command named; notes the start time.
    static void Begin(const char* command);
    [[nodiscard]] static bool On();
    // Writes object as one line on standard output.
    static void Line(const nlohmann::ordered_json& object);
    // Sets a field of the summary.
    static nlohmann::ordered_json& Summary();
    // What a complaint said: an error (code 0 when it has none) or, for
    // texts that start "warning: ", a warning. Kept also while off.
    static void NoteComplaint(uint32_t code, const std::string& text);
    // Writes the summary with exitCode; nothing when off.
    static void End(int exitCode);
};
