/*
 * Runs one FTP control session for the box store, with scenario actions that can replace, slow,
 * cut or alter what is sent. Run sends the greeting, then reads one command at a time and hands it
 * to Dispatch, which finds the handler in a table. Data commands need a PASV first: it leaves a
 * listener in m_pasv, which AcceptData uses for a single transfer. Shutdown may come from another
 * thread, so m_fdLock guards the listener and m_dataFd, while m_wakeLock and m_wake cut pauses
 * short.
 */
#include "MfpConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "Transcript.h"
#include "cifra/CifraCodec.h"

namespace {

// Limits input that has no LF yet. ReadCommand tests it before each receive of at most 1024 bytes,
// so the inbox can reach 5120 bytes but no more.
constexpr std::size_t kMaxCommandLine = 4096;
// A client that sends nothing for this long loses its session, because ReadCommand treats the poll
// timeout like a closed connection.
constexpr int kIdleSeconds = 600;
constexpr int kDataAcceptMs = 10000;
constexpr const char* kOpening = "125 Data connection already open; Transfer starting.";
constexpr const char* kComplete = "250 Transfer complete.";
constexpr const char* kDenied = "550 4||Permission denied.";
constexpr const char* kNoFile = "550 2||File not found.";

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "/BOX" or "BOX" -> BOX; "/" -> "".
std::string StripSlashes(std::string path) {
    // Only the ends are trimmed. A slash in the middle stays and is later refused by IsValidName,
    // so "/A/B/" becomes "A/B" and names no box.
    while (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

CMfpConnection::CMfpConnection(int controlFd, const ServerConfig& config)
    : m_config(config), m_store(config.root), m_control(controlFd) {
    // DripReply sends single bytes; without this option the kernel could hold them back and merge
    // them into larger segments.
    int one = 1;
    ::setsockopt(controlFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Unblocks the session from another thread. The sockets are shut down, not closed: a blocked poll,
// send or receive returns, while the descriptor numbers stay reserved until the session itself
// closes them.
void CMfpConnection::Shutdown() {
    {
        // The flag is set under the lock although it is atomic. Otherwise Pause could test it,
        // find it false and begin to wait just after the notification had passed, and then sleep
        // its full time.
        std::lock_guard wakeLock(m_wakeLock);
        m_stopping = true;
    }
    m_wake.notify_all();
    std::lock_guard lock(m_fdLock);
    ::shutdown(m_control.Get(), SHUT_RDWR);
    if (m_dataFd >= 0)
        ::shutdown(m_dataFd, SHUT_RDWR);
    if (m_pasv.IsValid())
        ::shutdown(m_pasv.Get(), SHUT_RDWR);
}

// A scenario's pause; it ends early when the server stops, so a stalled
// connection never holds the server's exit.
bool CMfpConnection::Pause(double seconds) {
    // No wait is needed here, but the result still reports a stop, so callers can use Pause as
    // their stop check even without a delay.
    if (seconds <= 0)
        return !m_stopping;
    std::unique_lock lock(m_wakeLock);
    m_wake.wait_for(lock, std::chrono::duration<double>(seconds),
                    [this] { return m_stopping.load(); });
    return !m_stopping;
}

// Sends everything or fails. The kernel may take only part of the buffer, so the loop moves on by
// what was accepted. MSG_NOSIGNAL turns a vanished peer into an error return; a SIGPIPE would by
// default end the whole process.
bool CMfpConnection::SendBytes(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A reply may hold several lines separated by LF; each goes out with CR LF.
bool CMfpConnection::Reply(const std::string& text) {
    // The drip settings live in members, so handlers can call Reply without knowing of them. Run
    // and SendGreeting set them for one command and clear them afterwards. The bytewise drip wins
    // when both are set.
    if (m_dripSeconds > 0)
        return DripReply(text);
    if (m_dripLineSeconds > 0)
        return DripReplyLines(text);
    std::string wire;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find('\n', start);
        // At the last line end is npos, and substr cuts the huge count to what is left. "a\nb"
        // goes out as a, CR LF, b, CR LF.
        wire += text.substr(start, end - start);
        wire += "\r\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return SendBytes(m_control.Get(), wire.data(), wire.size());
}

bool CMfpConnection::DripReply(const std::string& text) {
    std::string wire;
    // The line ends are expanded first, so that the pause also falls between CR and LF and the
    // client sees each of them arrive alone.
    for (char c : text)
        wire += c == '\n' ? std::string("\r\n") : std::string(1, c);
    wire += "\r\n";
    for (char c : wire) {
        if (m_stopping || !SendBytes(m_control.Get(), &c, 1))
            return false;
        Pause(m_dripSeconds);
    }
    return true;
}

// Each line whole, the next one a pause later.
bool CMfpConnection::DripReplyLines(const std::string& text) {
    std::size_t start = 0;
    for (;;) {
        auto end = text.find('\n', start);
        const std::string line = text.substr(start, end - start) + "\r\n";
        if (m_stopping || !SendBytes(m_control.Get(), line.data(), line.size()))
            return false;
        // The last line returns before the pause, so a reply of three lines costs two pauses, not
        // three.
        if (end == std::string::npos)
            return true;
        if (!Pause(m_dripLineSeconds))
            return false;
        start = end + 1;
    }
}

// The opening lines of a multi-line reply, never its closing line.
void CMfpConnection::SendEndlessReply(const std::string& code) {
    // Ends only when the server stops or a send fails, for example because the client has closed
    // its side. The callers then end the session, since the client was never given a closing line.
    for (uint64_t n = 1; !m_stopping; ++n) {
        const std::string line = code + "-continued line " + std::to_string(n) + "\r\n";
        if (!SendBytes(m_control.Get(), line.data(), line.size()))
            return;
    }
}

// LIST and RETR data that never ends: listing lines or file bytes.
void CMfpConnection::SendEndlessData(int dataFd, bool listing) {
    // The block is built once and sent again and again, so an endless listing repeats the same 64
    // names and memory use stays constant.
    std::string block;
    if (listing) {
        for (int i = 0; i < 64; ++i)
            block +=
                "01-15-04  09:30AM                12345 ENDLESS" + std::to_string(i) + ".jpg\r\n";
    } else {
        block.assign(64 * 1024, 'e');
    }
    while (!m_stopping && SendBytes(dataFd, block.data(), block.size())) {
    }
}

// Takes one line from m_inbox and receives more only when no full line is there. Whatever follows
// the LF stays for the next call, so commands sent together in one packet are served one by one. A
// bare LF ends a line as well as CR LF.
bool CMfpConnection::ReadCommand(std::string& line) {
    for (;;) {
        auto lf = m_inbox.find('\n');
        if (lf != std::string::npos) {
            line = m_inbox.substr(0, lf);
            m_inbox.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (m_inbox.size() > kMaxCommandLine)
            return false;
        pollfd p{m_control.Get(), POLLIN, 0};
        int ready = ::poll(&p, 1, kIdleSeconds * 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        // A stop is tested after the poll too, because Shutdown wakes the poll by making the
        // socket readable.
        if (ready <= 0 || m_stopping)
            return false;
        char buffer[1024];
        ssize_t n = ::recv(m_control.Get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_inbox.append(buffer, static_cast<std::size_t>(n));
    }
}

// The scenario can script the greeting through the made-up verb GREETING. A false result makes Run
// skip the command loop and go straight to its cleanup.
bool CMfpConnection::SendGreeting() {
    const auto& greeting = m_config.scenario ? m_config.scenario->Greeting() : std::nullopt;
    ScenarioActions actions;
    if (m_config.scenario)
        actions = m_config.scenario->Match("GREETING", "");
    if (actions.endless) {
        SendEndlessReply("220");
        return false;
    }
    m_dripSeconds = actions.dripSeconds;
    m_dripLineSeconds = actions.dripLineSeconds;
    const bool sent = Reply(greeting ? *greeting : "220 ARKMFP FTP server ready.");
    m_dripSeconds = 0;
    m_dripLineSeconds = 0;
    return sent;
}

void CMfpConnection::Run() {
    if (SendGreeting()) {
        std::string line;
        while (!m_stopping && ReadCommand(line)) {
            // The line is recorded before the scenario looks at it, so commands that get the
            // connection dropped are in the transcript too.
            if (m_config.transcript)
                m_config.transcript->Write(line);
            // Only the first space splits the line, so names may contain spaces: "retr /BOX/a
            // b.pdf" gives RETR and "/BOX/a b.pdf". Without a space the whole line is the verb and
            // the argument is empty.
            auto space = line.find(' ');
            std::string verb = Upper(line.substr(0, space));
            std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
            ScenarioActions actions;
            if (m_config.scenario) {
                // The count goes up for every command, before Match is asked, so a command that
                // the scenario leaves alone still counts towards the drop.
                if (m_config.scenario->CountCommandAndCheckDrop())
                    break;
                actions = m_config.scenario->Match(verb, argument);
            }
            if (actions.drop)
                break;
            if (!Pause(actions.stallSeconds))
                break;
            // The drip applies to all replies of this command, such as the opening and final ones
            // of a transfer. It is cleared below so that it can't slow the next command.
            m_dripSeconds = actions.dripSeconds;
            m_dripLineSeconds = actions.dripLineSeconds;
            const bool goOn = Dispatch(verb, argument, actions);
            m_dripSeconds = 0;
            m_dripLineSeconds = 0;
            if (!goOn)
                break;
        }
    }
    {
        // The lock keeps Shutdown from using the listener's number while it is being closed.
        std::lock_guard lock(m_fdLock);
        m_pasv.Reset();
        ::shutdown(m_control.Get(), SHUT_RDWR);
    }
    // Set last, so whoever sees the flag knows that the session has ended its sockets' use and
    // runs no more commands.
    m_finished = true;
}

// --- the command table ---------------------------------------------------------

namespace {

// How Dispatch treats a verb besides calling its handler; a verb without a
// row has none of these.
enum CommandTrait : unsigned {
    kBeforeLogin = 1u << 0, // served before a log-in; others get 530 until then
    kDataCommand = 1u << 1, // a scenario's reply goes to the handler, not straight out
    kEndlessData = 1u << 2, // an endless scenario makes endless data, not an endless reply
    kEndsSession = 1u << 3, // the connection closes after the reply
};

} // namespace

// One row of the command table. FindCommand compares verb exactly, which works because Run has
// already turned it into upper case.
struct CMfpConnection::CommandRow {
    std::string_view verb;
    Handler handler;
    unsigned traits;
};

// Returns a pointer into a static table, valid for the life of the program, or null for an unknown
// verb. NLST shares OnList with LIST but lacks kEndlessData, so an endless scenario gives it an
// endless reply on the control connection.
const CMfpConnection::CommandRow* CMfpConnection::FindCommand(const std::string& verb) {
    static constexpr CommandRow kCommands[] = {
        {"QUIT", &CMfpConnection::OnQuit, kBeforeLogin | kEndsSession},
        {"USER", &CMfpConnection::OnUser, kBeforeLogin},
        {"PASS", &CMfpConnection::OnPass, kBeforeLogin},
        {"NOOP", &CMfpConnection::OnNoop, kBeforeLogin},
        {"SITE", &CMfpConnection::OnSite, 0},
        {"TYPE", &CMfpConnection::OnType, 0},
        {"PASV", &CMfpConnection::OnPasv, kDataCommand},
        {"LIST", &CMfpConnection::OnList, kDataCommand | kEndlessData},
        {"NLST", &CMfpConnection::OnList, kDataCommand},
        {"RETR", &CMfpConnection::OnRetr, kDataCommand | kEndlessData},
        {"STOR", &CMfpConnection::OnStor, kDataCommand},
        {"MKBOX", &CMfpConnection::OnMkbox, 0},
        {"CWD", &CMfpConnection::OnCwd, 0},
        {"CDUP", &CMfpConnection::OnCdup, 0},
        {"DELE", &CMfpConnection::OnDele, 0},
        {"RNFR", &CMfpConnection::OnRnfr, 0},
        {"RNTO", &CMfpConnection::OnRnto, 0},
        {"PWD", &CMfpConnection::OnPwd, 0},
        {"SYST", &CMfpConnection::OnSyst, 0},
        {"SIZE", &CMfpConnection::OnSize, 0},
        {"MDTM", &CMfpConnection::OnMdtm, 0},
        {"REST", &CMfpConnection::OnRest, 0},
    };
    for (const CommandRow& row : kCommands) {
        if (row.verb == verb)
            return &row;
    }
    return nullptr;
}

// Decides who answers, in a fixed order: endless reply, scripted reply, login check, unknown verb,
// handler. The result tells Run whether to read another command.
bool CMfpConnection::Dispatch(const std::string& verb, const std::string& argument,
                              const ScenarioActions& actions) {
    const CommandRow* command = FindCommand(verb);
    const unsigned traits = command ? command->traits : 0u;
    if (actions.endless && (traits & kEndlessData) == 0) {
        SendEndlessReply(actions.reply ? actions.reply->substr(0, 3) : std::string("200"));
        return false;
    }
    const bool goOn = (traits & kEndsSession) == 0;
    // A scripted reply replaces the handler completely, so its side effects don't happen: a
    // scripted 230 for PASS leaves the session logged out. Data commands are passed on instead,
    // because their handlers do checks or close the old listener before they send it.
    if (actions.reply && (traits & kDataCommand) == 0) {
        Reply(*actions.reply);
        return goOn;
    }
    // The login check comes before the test for unknown verbs, so a client that isn't logged in
    // gets 530 even for a verb that doesn't exist.
    if (m_role == Role::None && (traits & kBeforeLogin) == 0)
        Reply("530 Please login with USER and PASS.");
    else if (!command)
        Reply("500 '" + verb + "': command not understood.");
    else
        (this->*command->handler)(argument, actions);
    return goOn;
}

// --- session commands -----------------------------------------------------------

void CMfpConnection::OnQuit(const std::string&, const ScenarioActions&) {
    Reply("221 Goodbye.");
}

void CMfpConnection::OnNoop(const std::string&, const ScenarioActions&) {
    Reply("200 NOOP command successful.");
}

void CMfpConnection::OnPwd(const std::string&, const ScenarioActions&) {
    Reply("257 \"/" + m_cwd + "\" is current directory.");
}

void CMfpConnection::OnSyst(const std::string&, const ScenarioActions&) {
    Reply("215 UNIX Type: L8");
}

// The offset is only stored here and is used up by the next RETR. The end pointer must reach the
// end of the text, so "12x" is refused, and so are an empty argument and a negative number.
void CMfpConnection::OnRest(const std::string& argument, const ScenarioActions&) {
    char* end = nullptr;
    long long offset = std::strtoll(argument.c_str(), &end, 10);
    if (argument.empty() || *end || offset < 0) {
        Reply("501 Bad restart offset.");
        return;
    }
    m_restart = offset;
    Reply("350 Restarting at " + std::to_string(offset) + ".");
}

// --- login --------------------------------------------------------------------

void CMfpConnection::OnUser(const std::string& argument, const ScenarioActions&) {
    // A new USER takes the earlier login away at once; until PASS succeeds the session has no role
    // and no current box.
    m_user = argument;
    m_role = Role::None;
    m_cwd.clear();
    Reply("331 Password required for " + argument + ".");
}

void CMfpConnection::OnPass(const std::string& argument, const ScenarioActions&) {
    if (m_user.empty()) {
        Reply("503 Login with USER first.");
        return;
    }
    // Upper case is used for the two special names and for the account lookup, but the box is
    // checked with the name as typed. User "Scan1" therefore needs a folder of exactly that name
    // and an account entry under "SCAN1".
    std::string user = Upper(m_user);
    Role role = user == "ADMIN" ? Role::Admin : user == "BOXLIST" ? Role::BoxList : Role::Box;
    if (role == Role::Box && !m_store.BoxExists(m_user)) {
        m_user.clear();
        Reply("530 2||User-Box does not exist.");
        return;
    }
    auto account = m_config.accounts.find(user);
    // A user without an account entry is measured against the common box password, whichever role
    // was chosen above.
    const std::string& expected =
        account != m_config.accounts.end() ? account->second : m_config.boxPassword;
    std::string password;
    bool decoded = cifra::Decode(argument, m_config.key, password);
    // An argument that can't be decoded gets the same reply as a wrong password. Clearing the user
    // means the client must send USER again; another PASS would get 503.
    if (!decoded || password != expected) {
        m_user.clear();
        Reply("530 1||Password incorrect.");
        return;
    }
    m_role = role;
    // A box user starts inside the box, while the other two roles start at the root, which is the
    // empty string.
    m_cwd = role == Role::Box ? m_user : std::string();
    Reply("230 User " + m_user + " logged in.");
}

void CMfpConnection::OnSite(const std::string& argument, const ScenarioActions&) {
    if (Upper(argument) != "SYSNAME") {
        Reply("500 'SITE " + argument + "': command not understood.");
        return;
    }
    const auto& sysname = m_config.scenario ? m_config.scenario->SystemName() : std::nullopt;
    Reply("800 " + (sysname ? *sysname : m_config.deviceType) + " :ARKMFP 1.0");
}

void CMfpConnection::OnType(const std::string& argument, const ScenarioActions&) {
    // The type is only acknowledged and not stored; transfers send the bytes unchanged in every
    // mode. The reply shows the first letter, so "L 8" is confirmed as "L".
    std::string type = Upper(argument);
    if (type == "A" || type == "I" || type == "A N" || type == "L 8")
        Reply("200 Type set to " + type.substr(0, 1) + ".");
    else
        Reply("504 Type " + argument + " not implemented.");
}

// --- data connections -----------------------------------------------------------

void CMfpConnection::OnPasv(const std::string&, const ScenarioActions& actions) {
    {
        std::lock_guard lock(m_fdLock);
        // The old listener goes first, even when the scenario scripts the reply. After a scripted
        // 227 or a failed bind, the next transfer thus finds no listener and answers 425.
        m_pasv.Reset();
    }
    if (actions.reply) {
        Reply(*actions.reply);
        return;
    }
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    ::getsockname(m_control.Get(), reinterpret_cast<sockaddr*>(&local), &length);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Listening on the address the client already reached makes the data port reachable the same
    // way. If the control socket isn't plain IPv4, the loopback address stays, since a 227 reply
    // can only carry IPv4.
    if (local.ss_family == AF_INET)
        address.sin_addr = reinterpret_cast<sockaddr_in*>(&local)->sin_addr;
    CUniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.IsValid() ||
        ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.Get(), 1) != 0) {
        Reply("425 Cannot open passive connection.");
        return;
    }
    // The port was left at zero, so the kernel picked a free one; only this second getsockname
    // tells which.
    length = sizeof address;
    ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    char host[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    // The scenario's host and port change only what the client is told. The real listener stays
    // where it was bound, so the client may be sent to a place where nobody answers.
    std::string shown = actions.pasvHost ? *actions.pasvHost : std::string(host);
    if (actions.pasvPort > 0)
        port = actions.pasvPort;
    for (char& c : shown)
        if (c == '.')
            c = ',';
    {
        std::lock_guard lock(m_fdLock);
        m_pasv = std::move(listener);
    }
    // The port travels as two bytes: 50000 becomes 195,80, because 195 * 256 + 80 = 50000.
    Reply("227 Entering Passive Mode (" + shown + "," + std::to_string(port / 256) + "," +
          std::to_string(port % 256) + ").");
}

// Waits for the client on the listener left by OnPasv and returns an invalid descriptor if there
// is none, the wait runs out or the accept fails.
CUniqueFd CMfpConnection::AcceptData() {
    int listener = -1;
    {
        // The lock covers only the copy of the number. Holding it through the poll would block
        // Shutdown for up to ten seconds, and it is Shutdown that has to end this wait.
        std::lock_guard lock(m_fdLock);
        listener = m_pasv.Get();
    }
    if (listener < 0)
        return CUniqueFd();
    pollfd p{listener, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, kDataAcceptMs);
    } while (ready < 0 && errno == EINTR);
    CUniqueFd data;
    if (ready > 0)
        data.Reset(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    std::lock_guard lock(m_fdLock);
    // The listener serves one attempt, successful or not, so each transfer needs a PASV of its
    // own.
    m_pasv.Reset();
    if (data.IsValid()) {
        // After 30 seconds without progress a blocked send or receive fails, so a client that
        // stops reading can't hold the transfer forever.
        timeval limit{30, 0};
        ::setsockopt(data.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ::setsockopt(data.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        // Published under the lock so that Shutdown can interrupt the transfer; TransferData takes
        // it back before closing.
        m_dataFd = data.Get();
    }
    return data;
}

bool CMfpConnection::SendDataBlock(int dataFd, const std::string& body,
                                   const ScenarioActions& actions) {
    std::size_t size = body.size();
    if (actions.cutAfter >= 0)
        size = std::min<std::size_t>(size, static_cast<std::size_t>(actions.cutAfter));
    // The stall falls in the middle of what is really sent: a body of 300 bytes cut after 101 goes
    // out as 50 bytes, the pause, then 51. Without a stall the first send takes everything and the
    // second has nothing left to do.
    std::size_t half = actions.dataStallSeconds > 0 ? size / 2 : size;
    if (!SendBytes(dataFd, body.data(), half) || !Pause(actions.dataStallSeconds))
        return false;
    return SendBytes(dataFd, body.data() + half, size - half);
}

bool CMfpConnection::SendDataFile(int dataFd, int fileFd, int64_t offset, int64_t size,
                                  const ScenarioActions& actions) {
    int64_t end = size;
    if (actions.cutAfter >= 0)
        end = std::min<int64_t>(end, offset + actions.cutAfter);
    // Both the cut and the stall count from the restart offset. With offset 100, a cut after 50
    // and a size of 1000, end is 150 and the pause comes at 125.
    int64_t stallAt = actions.dataStallSeconds > 0 ? offset + (end - offset) / 2 : -1;
    off_t position = static_cast<off_t>(offset);
    while (position < end) {
        // Until the pause, a call may not read past stallAt; otherwise sendfile could jump over it
        // and the equality test below would never hold. The call moves position on by itself.
        int64_t limit = stallAt > position ? stallAt : end;
        ssize_t n =
            ::sendfile(dataFd, fileFd, &position,
                       static_cast<std::size_t>(std::min<int64_t>(limit - position, 1 << 20)));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the expected size, perhaps because it was shortened
        // meanwhile; going on would loop forever.
        if (n <= 0)
            return false;
        if (position == stallAt) {
            if (!Pause(actions.dataStallSeconds))
                return false;
            stallAt = -1;
        }
    }
    return true;
}

// Sends the file with its first byte XORed with vary, so the length stays right while the content
// differs. The file must not be empty and the transfer must start at byte 0, which OnRetr checks.
bool CMfpConnection::SendVariedFile(int dataFd, int fileFd, int64_t size,
                                    const ScenarioActions& actions) {
    char first = 0;
    if (::pread(fileFd, &first, 1, 0) != 1)
        return false;
    first = static_cast<char>(first ^ actions.vary);
    // A cut after zero bytes counts as success with nothing sent, so only a failed send returns
    // false here.
    if (actions.cutAfter == 0 || !SendBytes(dataFd, &first, 1))
        return actions.cutAfter == 0;
    ScenarioActions rest = actions;
    // One byte has already gone out, so a cut after 10 leaves 9 for the rest. Zero must not be
    // lowered, as a negative value means no cut.
    if (rest.cutAfter > 0)
        --rest.cutAfter;
    return size == 1 || SendDataFile(dataFd, fileFd, 1, size, rest);
}

// Wraps a transfer from accept to close. True means only that a data connection was made; a cut or
// failed transfer returns true as well, and callers that care keep their own flag, as OnStor does.
// The noData callback lets the caller clean up before the 425.
bool CMfpConnection::TransferData(const ScenarioActions& actions, bool finalMayLead,
                                  const std::function<void(int dataFd)>& transfer,
                                  const std::function<void()>& noData) {
    CUniqueFd data = AcceptData();
    if (!data.IsValid()) {
        if (noData)
            noData();
        Reply("425 Can't open data connection.");
        return false;
    }
    if (!actions.no125)
        Reply(kOpening);
    // Early sends the final reply ahead of the data. OnStor passes false for finalMayLead, since
    // its result is known only after the file is in place.
    if (finalMayLead && actions.early)
        Reply(actions.final ? *actions.final : kComplete);
    transfer(data.Get());
    if (actions.resetData) {
        // A close with a zero linger time sends a reset, not an orderly end.
        const linger abort{1, 0};
        ::setsockopt(data.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    // The number is withdrawn and the socket closed under one lock, so Shutdown can't hit a
    // descriptor that has since been reused. Closing here also means that FinishTransfer replies
    // after the client has been given the end of the data.
    std::lock_guard lock(m_fdLock);
    m_dataFd = -1;
    data.Reset();
    return true;
}

void CMfpConnection::FinishTransfer(const ScenarioActions& actions, bool early) {
    if (!early)
        Reply(actions.final ? *actions.final : kComplete);
}

// --- listing and transfers ----------------------------------------------------------

void CMfpConnection::OnList(const std::string& argument, const ScenarioActions& actions) {
    std::string box = m_cwd;
    std::string path = argument;
    if (!path.empty() && path[0] == '-') // options of stock clients
        path = path.find(' ') == std::string::npos ? "" : path.substr(path.find(' ') + 1);
    if (!path.empty()) {
        box = StripSlashes(path);
        // An empty box means the root and needs no check. A box that exists but is closed to the
        // user gives 550 with the denial text, and a missing one gives its own message.
        if (!box.empty() && (!m_store.BoxExists(box) || !MayUseBox(box))) {
            Reply(m_store.BoxExists(box) ? kDenied : "550 Box not found.");
            return;
        }
    }
    // The scripted reply waits until the box has passed its checks, so a bad path still gets the
    // normal error.
    if (actions.reply) {
        Reply(*actions.reply);
        return;
    }
    std::string body;
    if (actions.listing) {
        body = *actions.listing;
    } else {
        std::vector<CBoxStore::Item> items;
        if (!m_store.ListItems(box, items)) {
            Reply("450 Listing not available.");
            return;
        }
        for (const auto& item : items)
            body += CBoxStore::FormatLine(item, actions.sizeDelta) + "\r\n";
        // Names in repeats get their line a second time behind the sorted list, and a name that
        // isn't in the box adds nothing.
        for (const std::string& name : actions.repeats) {
            for (const auto& item : items) {
                if (item.name == name)
                    body += CBoxStore::FormatLine(item, actions.sizeDelta) + "\r\n";
            }
        }
    }
    for (const std::string& line : actions.addLines)
        body += line + "\r\n";
    if (actions.longLine > 0)
        body.append(static_cast<std::size_t>(actions.longLine), 'x').append("\r\n");
    for (int64_t i = 0; i < actions.manyFiles; ++i) {
        char line[96];
        // The sizes run from 1000 to 100999 and then start again, while the names keep counting:
        // F0000000.pdf, F0000001.pdf and so on.
        std::snprintf(line, sizeof line, "01-15-04  09:30AM %20lld F%07lld.pdf\r\n",
                      static_cast<long long>(1000 + i % 100000), static_cast<long long>(i));
        body += line;
    }
    // This runs after all additions, so it is the very last line that loses its line end,
    // whichever step added it.
    if (actions.unterminated) {
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.pop_back();
    }
    const bool sent = TransferData(actions, true, [&](int dataFd) {
        if (actions.endless)
            SendEndlessData(dataFd, true);
        else
            SendDataBlock(dataFd, body, actions);
    });
    if (sent)
        FinishTransfer(actions, actions.early);
}

// Shared check for DELE and RNFR. It sends the error reply itself, so callers just return on
// false, and a missing file is reported before a missing right.
bool CMfpConnection::ResolveChangeableFile(const std::string& argument, std::string& box,
                                           std::string& name) {
    if (!ResolveFile(argument, box, name) || !m_store.FileExists(box, name)) {
        Reply(kNoFile);
        return false;
    }
    if (!MayUseBox(box) || !MayChange()) {
        Reply(kDenied);
        return false;
    }
    return true;
}

// The box name must match the login name in exact case. The BoxList role gets false for every box,
// so it can list the root but enter nothing.
bool CMfpConnection::MayUseBox(const std::string& box) const {
    if (m_role == Role::Admin)
        return true;
    if (m_role == Role::Box)
        return box == m_user;
    return false;
}

// Splits an argument into box and name. "a.pdf" uses the current box, and "/BOX/a.pdf" and
// "BOX/a.pdf" mean the same, but "/a.pdf" fails because it names no box. In "BOX/x/a.pdf" the name
// would be "x/a.pdf", which IsValidName refuses. The file itself need not exist, as STOR and RNTO
// use this for new names.
bool CMfpConnection::ResolveFile(const std::string& argument, std::string& box, std::string& name) {
    auto slash = argument.find('/');
    if (slash == std::string::npos) {
        box = m_cwd;
        name = argument;
    } else {
        std::string path = argument[0] == '/' ? argument.substr(1) : argument;
        slash = path.find('/');
        if (slash == std::string::npos)
            return false;
        box = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    return !box.empty() && CBoxStore::IsValidName(box) && CBoxStore::IsValidName(name) &&
           m_store.BoxExists(box);
}

void CMfpConnection::OnRetr(const std::string& argument, const ScenarioActions& actions) {
    int64_t restart = m_restart;
    // The offset is used up even if this RETR fails, so it can't slip into a later download.
    m_restart = 0;
    std::string box, name;
    if (!ResolveFile(argument, box, name) || !m_store.FileExists(box, name)) {
        Reply(actions.reply ? *actions.reply : kNoFile);
        return;
    }
    if (!MayUseBox(box) || m_role == Role::BoxList) {
        Reply(kDenied);
        return;
    }
    if (actions.reply) {
        Reply(*actions.reply);
        return;
    }
    // The file is opened before the data connection is accepted, so an unreadable file gets a
    // plain 550 and no 125.
    CUniqueFd file(::open(m_store.FilePath(box, name).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!file.IsValid() || ::fstat(file.Get(), &st) != 0) {
        Reply("550 3||File cannot be read.");
        return;
    }
    const bool sent = TransferData(actions, true, [&](int dataFd) {
        // The altered first byte is sent only from offset zero, since a resumed download doesn't
        // contain it. An offset past the end is cut to the file size and so sends nothing.
        if (actions.endless)
            SendEndlessData(dataFd, false);
        else if (actions.vary != 0 && restart == 0 && st.st_size > 0)
            SendVariedFile(dataFd, file.Get(), st.st_size, actions);
        else
            SendDataFile(dataFd, file.Get(), std::min<int64_t>(restart, st.st_size), st.st_size,
                         actions);
    });
    if (sent)
        FinishTransfer(actions, actions.early);
}

void CMfpConnection::OnStor(const std::string& argument, const ScenarioActions& actions) {
    std::string box, name;
    if (!ResolveFile(argument, box, name)) {
        Reply(actions.reply ? *actions.reply : "550 0||Cannot store there.");
        return;
    }
    if (!MayUseBox(box) || !MayChange()) {
        Reply(kDenied);
        return;
    }
    if (actions.reply) {
        Reply(*actions.reply);
        return;
    }
    std::mt19937_64 random(std::random_device{}());
    // The upload goes to a hidden name in the same box. Clients never see a half-written file in a
    // listing, and the rename below stays within one folder. O_EXCL refuses a name that is already
    // taken.
    std::string temp = m_store.BoxPath(box) + "/.arkmfp-upload-" + std::to_string(random());
    CUniqueFd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!file.IsValid()) {
        Reply("452 Insufficient storage space.");
        return;
    }
    bool writeFailed = false;
    const auto receive = [&](int dataFd) {
        std::vector<char> buffer(256 * 1024);
        int64_t received = 0;
        for (;;) {
            std::size_t want = buffer.size();
            // With cutAfter the server stops reading after that many bytes; want reaches zero and
            // the loop ends although the client may still be sending.
            if (actions.cutAfter >= 0)
                want = std::min<int64_t>(want, actions.cutAfter - received);
            if (want == 0)
                break;
            ssize_t n = ::recv(dataFd, buffer.data(), want, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // With keep the client sees a normal transfer; only the store is short.
            const int64_t kept =
                actions.keepBytes < 0
                    ? n
                    : std::clamp<int64_t>(actions.keepBytes - received, 0, static_cast<int64_t>(n));
            // All bytes are counted, kept or not. With keepBytes 100 and two chunks of 60, the
            // first is written whole, the second gives 40 and later ones give 0.
            received += n;
            if (kept > 0 &&
                ::write(file.Get(), buffer.data(), static_cast<std::size_t>(kept)) != kept) {
                writeFailed = true;
                break;
            }
        }
    };
    if (!TransferData(actions, false, receive, [&] { ::unlink(temp.c_str()); }))
        return;
    // A close can report a write error that came late, so its result counts too. Release gives up
    // ownership first, so the descriptor isn't closed twice.
    if (writeFailed || ::close(file.Release()) != 0) {
        ::unlink(temp.c_str());
        Reply("452 Insufficient storage space.");
        return;
    }
    // The rename replaces an existing file of that name in one step, so a reader finds either the
    // old document or the new one.
    if (::rename(temp.c_str(), m_store.FilePath(box, name).c_str()) != 0) {
        ::unlink(temp.c_str());
        Reply("451 Local error in processing.");
        return;
    }
    FinishTransfer(actions, false);
}

// --- box and file commands ------------------------------------------------------------

void CMfpConnection::OnMkbox(const std::string& argument, const ScenarioActions&) {
    if (m_role != Role::Admin) {
        Reply(kDenied);
        return;
    }
    // BoxPath only joins strings, so a slash or ".." in the name must be stopped here, before
    // mkdir.
    if (!CBoxStore::IsValidName(argument)) {
        Reply("501 Invalid box name.");
        return;
    }
    if (m_store.BoxExists(argument)) {
        Reply("550 6||User-Box already exists.");
        return;
    }
    if (::mkdir(m_store.BoxPath(argument).c_str(), 0755) != 0) {
        Reply("550 5||User-Box cannot be created.");
        return;
    }
    Reply("257 \"" + argument + "\" User-Box created.");
}

void CMfpConnection::OnCwd(const std::string& argument, const ScenarioActions& actions) {
    std::string box = StripSlashes(argument);
    // Boxes lie directly below the root, so going to "/" or ".." is always the same as CDUP,
    // including its refusal for box users.
    if (box.empty() || box == "..") {
        OnCdup(argument, actions);
        return;
    }
    if (!CBoxStore::IsValidName(box) || !m_store.BoxExists(box)) {
        Reply("550 User-Box not found.");
        return;
    }
    if (!MayUseBox(box)) {
        Reply(kDenied);
        return;
    }
    m_cwd = box;
    Reply("200 CWD command successful.");
}

void CMfpConnection::OnCdup(const std::string&, const ScenarioActions&) {
    // A box user has no directory above the box, so m_cwd keeps the value that OnPass gave it.
    if (m_role == Role::Box) {
        Reply(kDenied);
        return;
    }
    m_cwd.clear();
    Reply("200 CDUP command successful.");
}

void CMfpConnection::OnDele(const std::string& argument, const ScenarioActions&) {
    std::string box, name;
    if (!ResolveChangeableFile(argument, box, name))
        return;
    if (::unlink(m_store.FilePath(box, name).c_str()) != 0) {
        Reply("450 File unavailable.");
        return;
    }
    Reply("250 DELE command successful.");
}

void CMfpConnection::OnRnfr(const std::string& argument, const ScenarioActions&) {
    // Cleared first, so a refused RNFR leaves no older name waiting for the next RNTO.
    m_renameFrom.clear();
    std::string box, name;
    if (!ResolveChangeableFile(argument, box, name))
        return;
    m_renameBox = box;
    m_renameFrom = name;
    Reply("350 File exists, ready for destination name.");
}

void CMfpConnection::OnRnto(const std::string& argument, const ScenarioActions&) {
    if (m_renameFrom.empty()) {
        Reply("503 Bad sequence of commands.");
        return;
    }
    std::string from = m_renameFrom;
    // The source name is good for one RNTO. After any failure below, the client has to begin again
    // with RNFR.
    m_renameFrom.clear();
    std::string box, name;
    // A rename can't move a file to another box. A name without a slash is looked up in the
    // current box, so a CWD between RNFR and RNTO leads to this error as well.
    if (!ResolveFile(argument, box, name) || box != m_renameBox) {
        Reply("501 Invalid file name.");
        return;
    }
    // The system's rename would silently replace an existing file, so the target is tested first.
    if (m_store.FileExists(box, name)) {
        Reply("550 1||File exists.");
        return;
    }
    if (::rename(m_store.FilePath(box, from).c_str(), m_store.FilePath(box, name).c_str()) != 0) {
        Reply(kNoFile);
        return;
    }
    Reply("250 RNTO command successful.");
}

// The size comes straight from the disk. The scenario's sizeDelta changes only listing lines, so
// the two can differ for the same file.
void CMfpConnection::OnSize(const std::string& argument, const ScenarioActions&) {
    std::string box, name;
    struct stat st {};
    // A box the user may not enter gets the same answer as a missing file.
    if (!ResolveFile(argument, box, name) || !MayUseBox(box) ||
        ::stat(m_store.FilePath(box, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Reply(kNoFile);
        return;
    }
    Reply("213 " + std::to_string(st.st_size));
}

void CMfpConnection::OnMdtm(const std::string& argument, const ScenarioActions&) {
    std::string box, name;
    struct stat st {};
    if (!ResolveFile(argument, box, name) || !MayUseBox(box) ||
        ::stat(m_store.FilePath(box, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Reply(kNoFile);
        return;
    }
    std::tm tm{};
    ::gmtime_r(&st.st_mtime, &tm);
    char stamp[32];
    // Gives fourteen digits, year to second, in UTC, whereas the listing shows the same time in
    // the server's local zone.
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
    Reply(std::string("213 ") + stamp);
}
