/*
 * Fetches a password from a file, the environment or the terminal and hands it out as a string.
 * The constructor empties the environment entry at once, while the file and the terminal are read
 * only when Get is called. Get uses the first source that is configured, and a failure there is
 * final.
 */
#include "cli/PasswordSource.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "util/SecretWipe.h"
#include "util/UniqueFd.h"

namespace {

void StripLineEnd(std::string& s) {
    // Takes off the carriage return of a CRLF file too; "abc\r\n" and "abc" give the same
    // password.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
        s.pop_back();
    }
}

// Restores the terminal's echo on every path.
class CEchoOff {
public:
    explicit CEchoOff(int fd) : m_fd(fd) {
        if (tcgetattr(fd, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH drops input typed before the echo went off. The destructor restores the
            // saved settings only if this change succeeded.
            m_active = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~CEchoOff() {
        if (m_active) {
            tcsetattr(m_fd, TCSAFLUSH, &m_saved);
        }
    }
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;
    bool Active() const { return m_active; }

private:
    int m_fd;
    termios m_saved{};
    bool m_active = false;
};

} // namespace

bool CPasswordSource::ReadFirstLine(const std::string& path, std::string& out, std::string& error) {
    out.clear();
    // O_NONBLOCK: opening a FIFO never waits for a writer (it is refused
    // below as any file that is not a regular one).
    const CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.IsValid()) {
        error = "cannot read password file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Checks the opened descriptor, not the path, so the file tested is the file read.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the password file " + path + " is not a regular file";
        return false;
    }
    // One byte more than a line may hold tells a longer line from one that
    // just fits.
    std::array<char, kMaxLine + 1> buffer{};
    const ssize_t n = ReadUpTo(fd.Get(), buffer.data(), buffer.size());
    bool ok = false;
    if (n < 0) {
        error = "cannot read password file " + path + ": " + std::strerror(errno);
    } else {
        const char* const begin = buffer.data();
        const char* end = std::find(begin, begin + n, '\n');
        // No line feed in a full buffer means the line is too long: 4096 bytes plus a line feed
        // pass, 4097 bytes without one are refused.
        if (end == begin + n && static_cast<std::size_t>(n) > kMaxLine) {
            error = "the first line of the password file " + path + " is longer than " +
                    std::to_string(kMaxLine) + " bytes";
        } else {
            out.assign(begin, end);
            StripLineEnd(out);
            ok = true;
        }
    }
    // Reached after a failed read as well, so no copy of the password stays on the stack.
    WipeMemory(buffer.data(), buffer.size());
    return ok;
}

bool CPasswordSource::Prompt(const std::string& prompt, std::string& out, std::string& error) {
    out.clear();
    // The controlling terminal is opened directly, so the prompt works while stdin and stdout are
    // redirected.
    const CUniqueFd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC));
    const int fd = tty.Get();
    if (!tty.IsValid() || !isatty(fd)) {
        error = "no password: set ARKLETO_PASSWORD, use --password-file, or run on a terminal";
        return false;
    }
    bool ok = false;
    {
        (void)!::write(fd, prompt.data(), prompt.size());
        CEchoOff echoOff(fd);
        // If the echo cannot be turned off nothing is read, and the prompt fails rather than show
        // the password.
        if (echoOff.Active()) {
            char c;
            ok = true;
            while (true) {
                const ssize_t n = ::read(fd, &c, 1);
                // A caught signal such as Ctrl-C ends the prompt; what was typed so far is cleared
                // below.
                if (n < 0 && errno == EINTR) {
                    ok = false;
                    break;
                }
                if (n <= 0 || c == '\n') {
                    break;
                }
                out += c;
            }
        }
        (void)!::write(fd, "\n", 1);
    }
    StripLineEnd(out);
    if (!ok) {
        out.clear();
        error = "no password was typed";
    }
    return ok;
}

CPasswordSource::CPasswordSource() {
    char* value = std::getenv(kEnvironmentEntry);
    if (value == nullptr) {
        return;
    }
    KeepOutOfCoreDumps();
    m_environmentPassword = value;
    // A flag of its own tells an entry that is set but empty from one that is not set.
    m_hasEnvironmentPassword = true;
    // Must follow the copy above: value points into the environment block itself, and unsetenv
    // alone would leave the bytes there.
    WipeMemory(value, std::strlen(value));
    ::unsetenv(kEnvironmentEntry);
}

CPasswordSource::~CPasswordSource() {
    WipeSecret(m_environmentPassword);
}

bool CPasswordSource::Get(const std::string& prompt, std::string& out, std::string& error) const {
    // Whatever the source, the process holds a secret from here on.
    KeepOutOfCoreDumps();
    // An unreadable file does not fall back to the environment or the prompt.
    if (!m_file.empty()) {
        return ReadFirstLine(m_file, out, error);
    }
    if (m_hasEnvironmentPassword) {
        out = m_environmentPassword;
        return true;
    }
    return Prompt(prompt, out, error);
}
