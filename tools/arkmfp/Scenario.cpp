/*
 * Reads a line-based scenario script and turns it into settings and rules that tell the simulator
 * how to misbehave on chosen commands. Load passes the file's text to Parse, which sends each
 * "when" line through ParseRule and ValidAction before storing it. Later, Match counts a command
 * against the stored rules and lets Apply merge the active ones into one ScenarioActions. Match
 * and CountCommandAndCheckDrop hold m_lock because they change counters; parsing takes no lock, so
 * it must be finished before other threads call them.
 */
#include "Scenario.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Carriage return counts as blank here, so lines of a CRLF file, which is opened in binary mode,
// lose their trailing one.
std::string Trim(const std::string& s) {
    auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Splits off the first blank-separated word.
std::string TakeWord(std::string& rest) {
    // Trimming first means a leading blank never yields an empty word; an empty result therefore
    // means nothing was left. What remains may still start with blanks, so callers trim it or take
    // another word.
    rest = Trim(rest);
    auto blank = rest.find_first_of(" \t");
    std::string word = rest.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    return word;
}

// The end check refuses trailing text: "12x" fails although strtoll would read 12.
bool ToInt(const std::string& s, long long& out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return end && *end == '\0';
}

// The comparison with 0 refuses negative numbers and also NaN, which strtod can produce.
bool ToSeconds(const std::string& s, double& out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && out >= 0;
}

} // namespace

std::string CScenario::Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and stays as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        switch (next) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        // An unknown escape keeps its backslash, so "\q" comes out unchanged.
        default:
            out += '\\';
            out += next;
            break;
        }
    }
    return out;
}

bool CScenario::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read scenario file " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str(), error);
}

// Stops at the first bad line, with the lines before it already applied. Nothing is cleared at the
// start, so a second call adds its rules to the earlier ones.
bool CScenario::Parse(const std::string& text, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number in an error agrees with the one an
        // editor shows.
        ++number;
        std::string rest = Trim(line);
        // "#" opens a comment only as the first non-blank character; further along it belongs to
        // the value.
        if (rest.empty() || rest[0] == '#')
            continue;
        std::string keyword = TakeWord(rest);
        std::string lineError;
        bool ok = true;
        if (keyword == "greeting") {
            m_greeting = Unescape(Trim(rest));
        } else if (keyword == "sysname") {
            m_sysname = Trim(rest);
        } else if (keyword == "account") {
            std::string name = TakeWord(rest);
            std::string password = Trim(rest);
            ok = !name.empty();
            // Names are stored in upper case, so a later line for the same name in another case
            // replaces the password. A lone "-" stands for an empty password.
            m_accounts[Upper(name)] = password == "-" ? std::string() : password;
            lineError = "account needs a name and a password";
        } else if (keyword == "boxpassword") {
            std::string password = Trim(rest);
            m_boxPassword = password == "-" ? std::string() : password;
        } else if (keyword == "dropafter") {
            long long n = 0;
            ok = ToInt(Trim(rest), n) && n > 0 && n < 1000000;
            m_dropAfter = static_cast<int>(n);
            lineError = "dropafter needs a positive count";
        } else if (keyword == "when") {
            ok = ParseRule(rest, lineError);
        } else {
            ok = false;
            lineError = "unknown keyword '" + keyword + "'";
        }
        if (!ok) {
            error = "scenario line " + std::to_string(number) + ": " + lineError;
            return false;
        }
    }
    return true;
}

// when VERB [arg TEXT] [at N] [times N|always] do ACTION [PARAMETER]
bool CScenario::ParseRule(const std::string& line, std::string& error) {
    std::string rest = line;
    Rule rule;
    rule.verb = Upper(TakeWord(rest));
    if (rule.verb.empty()) {
        error = "when needs a command";
        return false;
    }
    // Options may come in any order and a repeated one overrides the earlier. Only "do" leaves the
    // loop; running out of words is an error, so the loop always ends.
    for (;;) {
        std::string word = TakeWord(rest);
        long long n = 0;
        if (word == "arg") {
            // Exactly one word is taken, so an argument with blanks cannot be matched by a rule.
            rule.argument = TakeWord(rest);
        } else if (word == "at") {
            if (!ToInt(TakeWord(rest), n) || n < 1) {
                error = "at needs a positive occurrence";
                return false;
            }
            rule.at = static_cast<int>(n);
        } else if (word == "times") {
            std::string count = TakeWord(rest);
            if (count == "always") {
                // 0 marks a rule without an upper limit, which is why a written count of 0 is
                // refused below.
                rule.times = 0;
            } else if (ToInt(count, n) && n > 0) {
                rule.times = static_cast<int>(n);
            } else {
                error = "times needs a positive count or always";
                return false;
            }
        } else if (word == "always") {
            rule.times = 0;
        } else if (word == "do") {
            break;
        } else {
            error = word.empty() ? "when needs 'do ACTION'" : "unexpected '" + word + "'";
            return false;
        }
    }
    rule.action = TakeWord(rest);
    rule.parameter = Trim(rest);
    // Checked here so that a bad parameter fails at load time; Apply converts the same text
    // without looking for errors.
    if (!ValidAction(rule.action, rule.parameter)) {
        error = "bad action '" + rule.action + "' or parameter '" + rule.parameter + "'";
        return false;
    }
    m_rules.push_back(rule);
    return true;
}

// Each action name accepted here needs its branch in Apply, since Match ignores the result of
// Apply.
bool CScenario::ValidAction(const std::string& action, const std::string& parameter) {
    long long n = 0;
    double seconds = 0;
    // Only "listing" may go without text.
    if (action == "reply" || action == "final" || action == "listing")
        return action == "listing" || !parameter.empty();
    // Plain switches refuse a parameter instead of silently ignoring it.
    if (action == "drop" || action == "early" || action == "no125" || action == "endless" ||
        action == "unterminated" || action == "vary")
        return parameter.empty();
    if (action == "stall" || action == "datastall" || action == "drip" || action == "driplines")
        return ToSeconds(parameter, seconds);
    if (action == "cut" || action == "keep" || action == "reset")
        return ToInt(parameter, n) && n >= 0;
    // The one numeric action that may be negative.
    if (action == "sizedelta")
        return ToInt(parameter, n);
    if (action == "addline" || action == "repeat")
        return !parameter.empty();
    if (action == "longline" || action == "manyfiles")
        return ToInt(parameter, n) && n >= 0 && n <= (1LL << 31);
    // The port is optional: "HOST" and "HOST 2021" pass, "HOST 70000" does not.
    if (action == "pasv") {
        std::string rest = parameter;
        std::string host = TakeWord(rest);
        return !host.empty() && (rest.empty() || (ToInt(Trim(rest), n) && n > 0 && n < 65536));
    }
    return false;
}

// Writes one rule into the merged actions. When several rules set the same field the last one
// wins, while "addline" and "repeat" collect their entries; "repeat" keeps its text without
// unescaping.
bool CScenario::Apply(const Rule& rule, ScenarioActions& a) {
    const std::string& p = rule.parameter;
    if (rule.action == "reply")
        a.reply = Unescape(p);
    else if (rule.action == "final")
        a.final = Unescape(p);
    else if (rule.action == "listing")
        a.listing = Unescape(p);
    else if (rule.action == "drop")
        a.drop = true;
    else if (rule.action == "early")
        a.early = true;
    else if (rule.action == "no125")
        a.no125 = true;
    else if (rule.action == "endless")
        a.endless = true;
    else if (rule.action == "drip")
        a.dripSeconds = std::strtod(p.c_str(), nullptr);
    else if (rule.action == "driplines")
        a.dripLineSeconds = std::strtod(p.c_str(), nullptr);
    else if (rule.action == "stall")
        a.stallSeconds = std::strtod(p.c_str(), nullptr);
    else if (rule.action == "datastall")
        a.dataStallSeconds = std::strtod(p.c_str(), nullptr);
    else if (rule.action == "cut")
        a.cutAfter = std::strtoll(p.c_str(), nullptr, 10);
    else if (rule.action == "reset") {
        // Shares its byte count with "cut", so a later rule of either kind replaces the number,
        // but the reset flag stays set.
        a.cutAfter = std::strtoll(p.c_str(), nullptr, 10);
        a.resetData = true;
    } else if (rule.action == "unterminated")
        a.unterminated = true;
    else if (rule.action == "keep")
        a.keepBytes = std::strtoll(p.c_str(), nullptr, 10);
    else if (rule.action == "sizedelta")
        a.sizeDelta = std::strtoll(p.c_str(), nullptr, 10);
    else if (rule.action == "vary")
        // Never 0, so that every matching download differs from the file.
        a.vary = rule.seen % 255 + 1;
    else if (rule.action == "addline")
        a.addLines.push_back(Unescape(p));
    else if (rule.action == "repeat")
        a.repeats.push_back(p);
    else if (rule.action == "longline")
        a.longLine = std::strtoll(p.c_str(), nullptr, 10);
    else if (rule.action == "manyfiles")
        a.manyFiles = std::strtoll(p.c_str(), nullptr, 10);
    else if (rule.action == "pasv") {
        std::string rest = p;
        a.pasvHost = TakeWord(rest);
        // Without a port, pasvPort keeps the value it already had.
        if (!Trim(rest).empty())
            a.pasvPort = std::atoi(Trim(rest).c_str());
    } else
        return false;
    return true;
}

ScenarioActions CScenario::Match(const std::string& verb, const std::string& argument) {
    std::lock_guard lock(m_lock);
    ScenarioActions actions;
    std::string upperVerb = Upper(verb);
    // The scan doesn't stop at the first hit, so several rules can act on one command, merged in
    // script order.
    for (Rule& rule : m_rules) {
        if (rule.verb != upperVerb)
            continue;
        // Compares the whole argument, ignoring case; a rule without "arg" accepts any argument.
        if (rule.argument && Upper(*rule.argument) != Upper(argument))
            continue;
        // Counted for every matching command, even outside the rule's window, and before Apply,
        // whose "vary" uses the count: the first match gives 1 % 255 + 1 = 2, the 255th gives 1.
        int occurrence = ++rule.seen;
        bool started = occurrence >= rule.at;
        // With "at 2 times 3" the rule acts on occurrences 2, 3 and 4; the fifth fails 5 < 2 + 3.
        bool within = rule.times == 0 || occurrence < rule.at + rule.times;
        if (started && within)
            Apply(rule, actions);
    }
    return actions;
}

bool CScenario::CountCommandAndCheckDrop() {
    std::lock_guard lock(m_lock);
    ++m_commands;
    // Equality makes this true for a single command: with "dropafter 3" the third call reports the
    // drop and the fourth does not. A limit of 0 turns it off.
    return m_dropAfter > 0 && m_commands == m_dropAfter;
}
