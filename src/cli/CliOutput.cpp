/*
 * Formats what the commands say: complaints and listing warnings for stderr, names and times for
 * standard output. Complain and ComplainInfo first hand their message to CCliJson, then print it
 * with a journal priority where one applies. Whether stderr is the journal and stdout a terminal
 * is found out once and remembered for the process.
 */
#include "cli/CliOutput.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CliJson.h"
#include "util/ErrorInfo.h"
#include "util/MessageReport.h"
#include "util/TerminalText.h"

namespace {

// The variable is inherited even when stderr has been redirected, so its device and inode are
// compared with the open stream. A missing or malformed value counts as no journal.
bool StderrIsTheJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    unsigned long long device = 0;
    unsigned long long inode = 0;
    struct stat st {};
    return stream != nullptr && std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 &&
           ::fstat(STDERR_FILENO, &st) == 0 &&
           static_cast<unsigned long long>(st.st_dev) == device &&
           static_cast<unsigned long long>(st.st_ino) == inode;
}

} // namespace

std::string JournalPrefix(int priority) {
    // Evaluated on the first call only; redirecting stderr later does not change the answer.
    static const bool journal = StderrIsTheJournal();
    return journal ? "<" + std::to_string(priority) + ">" : std::string();
}

void Complain(const std::string& text) {
    CCliJson::NoteComplaint(0, text);
    // Warnings and notes say what they are; anything else is an error.
    std::string prefix = JournalPrefix(kJournalError);
    std::string kind = "error: ";
    // rfind with position 0 matches only at the start of the text. In the journal "warning: x"
    // becomes "<4>arkleto-cli: warning: x", while plain "x" becomes "<3>arkleto-cli: error: x".
    for (const char* said : {"warning: ", "completed with warnings: "}) {
        if (text.rfind(said, 0) == 0) {
            prefix = JournalPrefix(kJournalWarning);
            kind.clear();
        }
    }
    if (text.rfind("note: ", 0) == 0) {
        prefix.clear();
        kind.clear();
    }
    std::fprintf(stderr, "%sarkleto-cli: %s%s\n", prefix.c_str(), kind.c_str(), text.c_str());
}

void ComplainInfo(const CErrorInfo& info) {
    // The summary gets code and text apart, whereas stderr gets the formatted message.
    CCliJson::NoteComplaint(info.Code(), info.Text());
    std::fprintf(stderr, "%s%s%s\n", JournalPrefix(kJournalError).c_str(), kErrorLead,
                 FormatMessageText(info).c_str());
}

std::string OutputName(const char* name) {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal ? EscapeForTerminal(name) : EscapeForTabSeparated(name);
}

std::string LocalTime(int64_t t) {
    const std::time_t value = static_cast<std::time_t>(t);
    std::tm local{};
    // Starts empty so that a time localtime_r cannot convert yields "". The usual result takes 19
    // characters plus the terminator.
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
    // The problems list may hold fewer entries than were counted: 12 unreadable lines with 10 kept
    // gives "2 more lines".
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
