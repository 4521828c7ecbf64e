#include "cli/CliOutput.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "util/ErrorInfo.h"
#include "util/MessageReport.h"
#include "util/TerminalText.h"

void Complain(const std::string& text) {
    std::fprintf(stderr, "arkleto-cli: %s\n", text.c_str());
}

void ComplainInfo(const CErrorInfo& info) {
    std::fprintf(stderr, "%s\n", FormatMessageText(info).c_str());
}

std::string OutputName(const char* name) {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal ? EscapeForTerminal(name) : EscapeForTabSeparated(name);
}

std::string LocalTime(int64_t t) {
    const std::time_t value = static_cast<std::time_t>(t);
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&value, &local) != nullptr) {
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    }
    return text;
}

bool WarnListingGaps(const CFtpSession::ListingGaps& gaps, const std::string& list) {
    for (const FtpListProblem& problem : gaps.problems) {
        std::fprintf(stderr,
                     "arkleto-cli: warning: line %u of %s could not be read: \"%s\" (%llu "
                     "bytes)\n",
                     problem.lineNumber, list.c_str(), EscapeForTerminal(problem.raw).c_str(),
                     static_cast<unsigned long long>(problem.length));
    }
    const int more = gaps.unreadable - static_cast<int>(gaps.problems.size());
    if (more > 0) {
        std::fprintf(stderr, "arkleto-cli: warning: %d more lines of %s could not be read\n", more,
                     list.c_str());
    }
    if (gaps.incomplete) {
        std::fprintf(stderr,
                     "arkleto-cli: warning: %s may be incomplete: its data connection failed "
                     "before the end\n",
                     list.c_str());
    }
    return gaps.Any();
}
