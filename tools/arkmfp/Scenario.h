#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What a scenario rule does to the command it matches.
struct ScenarioActions {
    std::optional<std::string> reply;   // sent instead of handling the command
    std::optional<std::string> final;   // completion reply of LIST/RETR/STOR
    std::optional<std::string> listing; // raw listing body instead of the real one
    std::optional<std::string> pasvHost;
    int pasvPort = -1;           // -1: the real port
    bool drop = false;           // close the control connection, no reply
    double stallSeconds = 0;     // wait before handling
    int64_t cutAfter = -1;       // close the data connection after this many bytes
    bool resetData = false;      // ... and abort it with a reset instead of closing it
    bool unterminated = false;   // LIST: the last line goes without its CR LF
    int64_t keepBytes = -1;      // STOR: store only this many of the bytes received
    bool early = false;          // completion reply before the data
    bool no125 = false;          // no preliminary reply
    int64_t sizeDelta = 0;       // listed sizes differ from the real ones
    int vary = 0;                // RETR: the first byte XOR this (the rule's match count)
    double dataStallSeconds = 0; // pause halfway through the data
    bool endless = false;        // a reply block (or LIST/RETR data) that never ends
    double dripSeconds = 0;      // replies go out one byte at a time, this far apart
    double dripLineSeconds = 0;  // replies go out one line at a time, this far apart
    // Additions to a real listing (hostile or unusual printers).
    std::vector<std::string> addLines; // lines appended after the real ones
    std::vector<std::string> repeats;  // names whose real line is listed once more
    int64_t longLine = 0;              // a line of this many bytes is appended
    int64_t manyFiles = 0;             // this many generated file lines are appended
};

// A scenario file: fixed settings plus rules that change how the server
// answers given commands. Rule counters are server-wide, so a rule that
// applies once stays spent across reconnections. Thread-safe.
class CScenario {
public:
    // Parses the text; false with a message naming the line on an error.
    bool Parse(const std::string& text, std::string& error);
    bool Load(const std::string& path, std::string& error);

    // The actions of every rule that applies to this occurrence of the
    // command; counts the occurrence.
    ScenarioActions Match(const std::string& verb, const std::string& argument);
    // True once, for the command that reaches the drop-after count.
    bool CountCommandAndCheckDrop();

    const std::optional<std::string>& Greeting() const { return m_greeting; }
    const std::optional<std::string>& SystemName() const { return m_sysname; }
    const std::map<std::string, std::string>& Accounts() const { return m_accounts; }
    const std::optional<std::string>& BoxPassword() const { return m_boxPassword; }

    // Turns \n, \r, \t and \\ into their characters.
    static std::string Unescape(const std::string& text);

private:
    struct Rule {
        std::string verb;
        std::optional<std::string> argument;
        int at = 1;
        int times = 1; // 0: always
        std::string action;
        std::string parameter;
        int seen = 0;
    };
    bool ParseRule(const std::string& line, std::string& error);
    static bool Apply(const Rule& rule, ScenarioActions& actions);
    static bool ValidAction(const std::string& action, const std::string& parameter);

    std::mutex m_lock;
    std::vector<Rule> m_rules;
    std::optional<std::string> m_greeting;
    std::optional<std::string> m_sysname;
    std::optional<std::string> m_boxPassword;
    std::map<std::string, std::string> m_accounts;
    int m_dropAfter = 0;
    int m_commands = 0;
};
