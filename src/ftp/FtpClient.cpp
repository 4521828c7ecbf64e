// The control channel of CFtpClient: connection and log-in, commands and
// replies, settings, errors and the reply parsers. Data transfers, the
// listing and the box commands have sources of their own.
#include "ftp/FtpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <thread>
#include <utility>

#include "ftp/FtpClientDetail.h"
#include "ftp/FtpReplyTables.h"
#include "util/DebugTrace.h"
#include "util/MessageReport.h"
#include "util/Names.h"

using namespace ftp_tables;
using namespace ftp_detail;

namespace {

// Shared by all clients of the process, and atomic so that another thread can set it while a
// command runs. Command makes no second attempt while it is 1.
std::atomic<int> g_stopping{0};

constexpr int kDefaultPauseMs = 10;
constexpr int kMaxPauseMs = 1000;
constexpr std::size_t kCommandBuffer = 1024;

bool IsTimeout(int number) {
    return number == kNetErrSendTimeout || number == kNetErrRecvTimeout;
}

// A command line must be one line: a CR or LF inside would let a name from a
// listing or a backup smuggle in a second command.
bool IsSendableCommand(const char* text) {
    if (!text)
        return false;
    std::size_t length = std::strlen(text);
    return length <= kFtpMaxCommandText && !std::strpbrk(text, "\r\n");
}

} // namespace

namespace ftp_detail {

// The row that applies to a reply: the reply's own row (chosen by detail
// where the table distinguishes details), else the table's catch-all.
const ReplyRow& LookupRow(std::span<const ReplyRow> rows, int reply, const std::string& text) {
    // The last row stands in when a table has no kAnyReply row. A table therefore needs at least
    // one row, since back() of an empty span is undefined.
    const ReplyRow* anyOther = &rows.back();
    const ReplyRow* first = nullptr;
    for (const ReplyRow& row : rows) {
        if (row.reply == kAnyReply)
            anyOther = &row;
        else if (row.reply == reply && !first)
            first = &row;
    }
    if (!first)
        return *anyOther;
    if (first->detail == kAnyDetail)
        return *first;
    int detail = 0;
    // For reply 550 with detail 12 the search goes from the row for 550 and 12 to the one for 550
    // and kOtherDetail, then to the catch-all. A detail that cannot be read is looked up as
    // kUnreadable; a negative one skips the exact match.
    int wanted = CFtpClient::ParseDetail(text.c_str(), detail) ? detail : kUnreadable;
    if (wanted == kUnreadable || detail >= 0) {
        for (const ReplyRow& row : rows)
            if (row.reply == reply && row.detail == wanted)
                return row;
    }
    for (const ReplyRow& row : rows)
        if (row.reply == reply && row.detail == kOtherDetail)
            return row;
    return *anyOther;
}

std::string Format(const char* format, const char* argument) {
    // Only the first %s is replaced, and the argument goes in as plain text, so a percent sign in
    // a file name is not taken for a format. A null argument becomes an empty one.
    std::string result(format);
    auto at = result.find("%s");
    if (at != std::string::npos)
        result.replace(at, 2, argument ? argument : "");
    return result;
}

} // namespace ftp_detail

void AllowRetry(int allow) {
    // The flag is the opposite of the argument: 0 forbids retries and makes IsStopping return 1,
    // any other value lifts that again.
    g_stopping.store(allow == 0 ? 1 : 0);
}

int IsStopping() {
    return g_stopping.load();
}

// --- construction -------------------------------------------------------------

CFtpClient::CFtpClient() {
    m_net.NetStartup();
}

CFtpClient::~CFtpClient() {
    // No QUIT is sent, so destroying a client does not wait for an answer. The sockets are closed
    // before the socket layer is cleaned up.
    Disconnect(0);
    m_net.NetCleanup();
}

// --- errors and trace -----------------------------------------------------------

void CFtpClient::SetError(uint32_t code, uint32_t messageId, uint32_t style) {
    m_lastMessageId = messageId;
    if (!m_lastError.SetId(code, messageId, style)) {
        // Without the resource library the record still names its message.
        std::string fallback = "Message " + std::to_string(messageId);
        m_lastError.Set(code, fallback.c_str(), style);
    }
}

void CFtpClient::SetError(const NoReplyRow& row) {
    SetError(row.code, row.message, kInfo);
}

void CFtpClient::SetNetError(uint32_t timeoutNumber, uint32_t timeoutMessage,
                             uint32_t otherMessage) {
    // Call this before any other use of m_net, which could replace the number read here.
    auto number = static_cast<uint32_t>(m_net.NetGetLastError());
    SetError(number, number == timeoutNumber ? timeoutMessage : otherMessage, kInfo);
}

void CFtpClient::ReplaceMessage(uint32_t messageId) {
    // Only the message changes. The code still tells the cause, for example a time-out number.
    SetError(m_lastError.Code(), messageId, m_lastError.Style());
}

int CFtpClient::CopyLastError(CErrorInfo& out) const {
    out = m_lastError;
    return 1;
}

int CFtpClient::HasError() const {
    // A code without text, or text with code 0, counts as no error. Callers then record their own
    // no-reply row, for example when the socket layer gave 0 as its last error.
    return m_lastError.Code() != 0 && !m_lastError.Text().empty() ? 1 : 0;
}

void CFtpClient::Pause() const {
    if (m_pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
}

// The one place trace lines leave the client.
void CFtpClient::Trace(const char* format, ...) const {
    if (!m_trace)
        return;
    va_list args;
    va_start(args, format);
    DebugTraceV(format, args);
    va_end(args);
}

// --- settings -------------------------------------------------------------------

int CFtpClient::SetCtrlTimeout(int which, int seconds) {
    // 0 picks the send limit and 1 the receive limit; anything else changes nothing and returns 0.
    // Negative seconds switch the limit off. The data pair below works the same way.
    if (which == 0)
        m_ctrlSendTimeout = seconds;
    else if (which == 1)
        m_ctrlRecvTimeout = seconds;
    else
        return 0;
    return 1;
}

int CFtpClient::GetCtrlTimeout(int which) const {
    return which == 0 ? m_ctrlSendTimeout : which == 1 ? m_ctrlRecvTimeout : -1;
}

int CFtpClient::SetDataTimeout(int which, int seconds) {
    if (which == 0)
        m_dataSendTimeout = seconds;
    else if (which == 1)
        m_dataRecvTimeout = seconds;
    else
        return 0;
    return 1;
}

int CFtpClient::GetDataTimeout(int which) const {
    return which == 0 ? m_dataSendTimeout : which == 1 ? m_dataRecvTimeout : -1;
}

int CFtpClient::SetConnectTimeout(int seconds) {
    m_connectTimeout = seconds;
    return 1;
}

int CFtpClient::SetTrace(int on) {
    m_trace = on;
    return 1;
}

int CFtpClient::SetReconnect(int allowed) {
    m_reconnectAllowed = allowed;
    return 1;
}

int CFtpClient::SetPauseMs(int ms) {
    // 5000 becomes 1000, and -1 becomes 0, which turns Pause off.
    m_pauseMs = std::clamp(ms, 0, kMaxPauseMs);
    return 1;
}

int CFtpClient::IsConnected() {
    return m_net.NetIsConnected(m_ctrl) == 1 ? 1 : 0;
}

int CFtpClient::DataOpen() {
    return m_net.NetIsConnected(m_data) == 1 ? 1 : 0;
}

void CFtpClient::AbortIo() {
    m_net.ShutdownAll();
}

void CFtpClient::CancelIo() {
    m_net.CancelWaits();
}

void CFtpClient::ResumeIo() {
    m_net.ResumeWaits();
}

bool CFtpClient::IoCancelled() const {
    // Command, SendCommand and RecvData ask this: the first stops retrying, the second sends
    // nothing more, the third ends the transfer with -1.
    return m_net.WaitsCancelled();
}

void CFtpClient::SetWaitPulse(CNetlane::WaitPulse pulse, int everyMs) {
    m_net.SetWaitPulse(std::move(pulse), everyMs);
}

void CFtpClient::ClearWaitPulse() {
    m_net.ClearWaitPulse();
}

// --- connection -----------------------------------------------------------------

int CFtpClient::Connect(const char* host, const char* user, const char* password, int port) {
    // The target is stored before anything can fail, so Reconnect can use it even after a failed
    // connect. Null pointers become empty strings.
    m_host = host ? host : "";
    m_user = user ? user : "";
    m_password = password ? password : "";
    m_port = port;
    Disconnect(0);

    m_ctrl = m_net.NetSocket(0);
    if (m_ctrl == -1)
        return 0;
    // Set before NetConnect, the call it applies to. A negative value leaves the socket layer's
    // own connect time-out in place.
    if (m_connectTimeout >= 0)
        m_net.NetSetOption(m_ctrl, kNetOptConnectTimeout, m_connectTimeout);
    if (!m_net.NetConnect(m_ctrl, m_host.c_str(), m_port)) {
        // The number is read before NetClose, which could replace it.
        SetError(static_cast<uint32_t>(m_net.NetGetLastError()), 2151, kInfo);
        m_net.NetClose(m_ctrl);
        m_ctrl = -1;
        return 0;
    }
    Pause();
    // These short time-outs bound a single wait only. SendAll and RecvAll repeat the waits until
    // the client's own limits are used up.
    m_net.NetSetOption(m_ctrl, kNetOptSendTimeout, 1);
    m_net.NetSetOption(m_ctrl, kNetOptRecvTimeout, 1);

    int code = 0;
    std::string greeting;
    // 220 is the only greeting accepted. A failed read has recorded its own cause, but kNoGreeting
    // replaces it, so callers see one error for a server that does not greet.
    if (!ReadReply(code, greeting, 1) || code != 220) {
        Disconnect(0);
        SetError(kNoGreeting);
        return 0;
    }
    if (!Login(user, password)) {
        Disconnect(0);
        return 0;
    }
    return 1;
}

int CFtpClient::Login(const char* user, const char* password) {
    // Without a user name nothing is sent and the login fails.
    if (!user || !*user)
        return 0;
    int code = 0;
    std::string reply;
    if (!Command(Format("USER %s", user).c_str(), code, reply, 1)) {
        ReplaceMessage(2153);
        return 0;
    }
    // 230 means that the user is logged in without a password, 331 that one is wanted. Other codes
    // are explained by the USER table.
    if (code == 230)
        return 1;
    if (code != 331) {
        const ReplyRow& row = LookupRow(kUserRows, code, reply);
        SetError(row.code, row.message, row.style);
        return 0;
    }
    // Trimming turns an empty password into plain "PASS" with no space behind it; SendCommand
    // knows both forms when it keeps the password out of the trace. White space at the end of a
    // password is dropped too.
    std::string pass =
        TrimTrailingWhiteSpace(Format("PASS %s", password ? password : ""), kWideWhiteSpace);
    if (!Command(pass.c_str(), code, reply, 1)) {
        ReplaceMessage(2153);
        return 0;
    }
    if (code == 230)
        return 1;
    const ReplyRow& row = LookupRow(kPassRows, code, reply);
    SetError(row.code, row.message, row.style);
    return 0;
}

int CFtpClient::Reconnect() {
    if (!m_host.empty() && m_port > 0) {
        // Copies, because Connect assigns to these members from the pointers it is given, and
        // Login reads the same pointers afterwards.
        std::string host = m_host, user = m_user, password = m_password;
        return Connect(host.c_str(), user.c_str(), password.c_str(), m_port);
    }
    SetError(kReconnectWithoutHost);
    return 0;
}

int CFtpClient::Disconnect(int sendQuit) {
    // The result of Quit is ignored: the sockets are closed whether or not the server answered.
    if (sendQuit == 1)
        Quit();
    m_net.NetClose(m_ctrl);
    m_net.NetClose(m_data);
    m_ctrl = -1;
    m_data = -1;
    // A final reply captured on this connection must not answer a transfer
    // on the next one.
    m_pendingFinal.clear();
    return 1;
}

int CFtpClient::Quit() {
    // Having no connection counts as success. SendAndRead is used in place of Command so that a
    // dead connection is not rebuilt only to be ended, and wait 0 gives each receive a single try
    // instead of the whole limit.
    if (m_net.NetIsConnected(m_ctrl) != 1)
        return 1;
    int code = 0;
    std::string reply;
    if (!SendAndRead("QUIT", code, reply, 0)) {
        SetError(kQuitNoReply);
        return 0;
    }
    if (code == 221)
        return 1;
    const ReplyRow& row = LookupRow(kQuitRows, code, reply);
    SetError(row.code, row.message, row.style);
    return 0;
}

int CFtpClient::Noop() {
    // Sending without Command means no reconnect, so a lost connection shows as a failure here.
    // The call tests the connection as it is.
    if (SendCommand("NOOP", 1) != 1)
        return 0;
    Pause();
    int code = 0;
    std::string reply;
    if (!ReadReply(code, reply, 1)) {
        SetError(kNoopNoReply);
        return 0;
    }
    if (code == 200)
        return 1;
    const ReplyRow& row = LookupRow(kNoopRows, code, reply);
    SetError(row.code, row.message, row.style);
    return 0;
}

int CFtpClient::GetSystemName(std::string& name, std::string& rest) {
    int code = 0;
    std::string reply;
    if (!Command("SITE SYSNAME", code, reply, 1)) {
        if (!HasError())
            SetError(kSysNameNoReply);
        return 0;
    }
    if (code != 800) {
        const ReplyRow& row = LookupRow(kSysNameRows, code, reply);
        SetError(row.code, row.message, row.style);
        return 0;
    }
    // Skips the three digits and their separator, then looks for the first colon. A reply without
    // a colon, or with one right at the start, is unreadable.
    std::string t = reply.size() > 4 ? reply.substr(4) : std::string();
    auto colon = t.find(':');
    if (colon == std::string::npos || colon == 0) {
        SetError(kSysNameUnreadable);
        return 0;
    }
    name = TrimWhiteSpace(t.substr(0, colon - 1), kWideWhiteSpace);
    rest = TrimWhiteSpace(t.substr(colon + 1), kWideWhiteSpace);
    return 1;
}

// --- commands and replies ---------------------------------------------------------

int CFtpClient::Command(const char* text, int& code, std::string& reply, int wait) {
    // Refused before the first attempt, since a new connection would not make such a line
    // sendable.
    if (!IsSendableCommand(text)) {
        SetError(kFtpErrCommandRefused, 2160, kInfo);
        return 0;
    }
    int attempts = m_reconnectAllowed == 1 ? 2 : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // A time-out of an earlier command (say the final reply a refused
        // transfer never got) must not stop this one from reconnecting.
        m_net.NetClearLastError();
        if (SendAndRead(text, code, reply, wait))
            return 1;
        // A reply that ran out of time or never ended is not asked again.
        const auto recorded = static_cast<int>(m_lastError.Code());
        if (IsTimeout(m_net.NetGetLastError()) || IsTimeout(recorded) ||
            recorded == static_cast<int>(kFtpErrReplyEndless) || IsStopping() == 1 ||
            IoCancelled() || attempt == attempts)
            return 0;
        m_net.NetClose(m_ctrl);
        m_ctrl = -1;
        // Connect logs in through this same method, so reconnecting is switched off meanwhile;
        // otherwise a failing login command could reconnect again from inside the reconnect. The
        // old setting comes back on success and failure alike.
        int allowed = m_reconnectAllowed;
        m_reconnectAllowed = 0;
        int reconnected = Reconnect();
        m_reconnectAllowed = allowed;
        if (!reconnected)
            return 0;
    }
    return 0;
}

int CFtpClient::SendAndRead(const char* text, int& code, std::string& reply, int wait) {
    if (SendCommand(text, wait) != 1)
        return 0;
    Pause();
    return ReadReply(code, reply, wait) == 1 ? 1 : 0;
}

int CFtpClient::SendCommand(const char* text, int wait) {
    if (m_net.NetIsConnected(m_ctrl) != 1) {
        SetError(kNotConnected);
        return 0;
    }
    // Command has checked this already, but Noop and Quit come here without it.
    if (!IsSendableCommand(text)) {
        SetError(kFtpErrCommandRefused, 2160, kInfo);
        return 0;
    }
    // A cancelled client starts nothing new on the printer.
    if (IoCancelled()) {
        SetError(kNetErrCancelled, 2160, kInfo);
        return 0;
    }
    char line[kCommandBuffer];
    // snprintf returns the full length even when it truncates, so kFtpMaxCommandText has to leave
    // room for CR, LF and the NUL: at most 1021 characters in the 1024 bytes.
    int length = std::snprintf(line, sizeof line, "%s\r\n", text);
    m_net.NetPoll(m_ctrl, kNetPollState, 1000);
    // Only the word PASS is traced, not the password. Reading text[4] stays in bounds: the first
    // four characters matched, so at worst it is the final NUL.
    if (std::strncmp(text, "PASS", 4) == 0 && (text[4] == ' ' || text[4] == '\0'))
        Trace("[ %s <-- ] :%s\n", m_host.c_str(), "PASS");
    else
        Trace("[ %s <-- ] :%s\n", m_host.c_str(), text);
    // Less than length covers both a part sent and the -1 of a passed limit. The next command
    // would be joined to half a line, so the connection is dropped. The error number is read first
    // because closing could replace it.
    if (SendAll(m_ctrl, line, length, m_ctrlSendTimeout, wait) < length) {
        auto number = static_cast<uint32_t>(m_net.NetGetLastError());
        Disconnect(0);
        SetError(number, number == kNetErrSendTimeout ? 2163 : 2160, kInfo);
        return 0;
    }
    return 1;
}

int CFtpClient::ReadReply(int& code, std::string& text, int wait) {
    // One reply as a whole, every line of a multi-line one included, must end
    // within the control receive time-out and the line bound: a printer
    // that drips or never closes its block cannot hold the program.
    const uint32_t start = TickMs();
    int lines = 0;
    for (;;) {
        // After a failed read the rest of the reply could still arrive and be taken for the answer
        // to the next command, so the connection is not kept.
        if (!ReadLine(text, wait, start)) {
            Disconnect(0);
            return 0;
        }
        // The code comes from the first line, but ReadLine overwrites text each time, so the
        // caller gets the last line.
        if (lines == 0)
            code = ParseReplyCode(text.c_str());
        Trace("[ %s --> ] :%s\n", m_host.c_str(), text.c_str());
        // "220-Hello" goes on because its fourth character is not a space, and "220 Ready" ends
        // the reply. A line shorter than four characters ends it too.
        if (text.size() < 4 || text[3] == ' ')
            return 1;
        if (++lines >= kFtpMaxReplyLines) {
            SetError(kFtpErrReplyEndless, 2160, kInfo);
            Disconnect(0);
            return 0;
        }
    }
}

int CFtpClient::ReadLine(std::string& line, int wait, uint32_t replyStart) {
    line.clear();
    bool crPending = false;
    for (;;) {
        char byte = 0;
        // One byte at a time, so that nothing behind the line end is taken from the socket and the
        // next call starts exactly there.
        int got = RecvAll(m_ctrl, &byte, 1, replyStart, m_ctrlRecvTimeout, wait);
        if (got == -1) {
            SetNetError(kNetErrRecvTimeout, 2163, 2160);
            return 0;
        }
        // Nothing came: the connection ended or, with wait 0, the single try brought no byte. What
        // was gathered so far counts as the line; an empty one is an error below.
        if (got == 0)
            break;
        // RecvAll looks at the clock only when a wait times out. A peer that sends one byte within
        // each wait would get past that, so the limit is tested after each byte as well.
        if (wait == 1 && LimitPassed(replyStart, m_ctrlRecvTimeout)) {
            SetError(kNetErrRecvTimeout, 2163, kInfo);
            return 0;
        }
        // Only CR followed by LF ends a line. A CR before another byte goes into the line with it,
        // so A, CR, B stays three characters, and an LF without a CR is kept as text.
        if (crPending) {
            if (byte == '\n')
                break;
            line += '\r';
            line += byte;
            crPending = false;
        } else if (byte == '\r') {
            crPending = true;
        } else {
            line += byte;
        }
        if (line.size() > kFtpMaxReplyLine) {
            SetError(kFtpErrReplyTooLong, 2160, kInfo);
            return 0;
        }
    }
    if (line.empty()) {
        SetError(kEmptyReply);
        return 0;
    }
    return 1;
}

// With wait 1 every wait is cut to the time the limit has left, so the whole
// send ends within it however the peer paces its window.
int CFtpClient::SendAll(int handle, const char* buffer, int count, int limitSeconds, int wait) {
    const uint32_t start = TickMs();
    int total = 0;
    for (;;) {
        const int limitMs = wait == 1 ? RemainingMs(start, limitSeconds) : -1;
        int n = m_net.NetSend(handle, buffer + total, count - total, limitMs);
        if (n == -1)
            return total;
        total += n;
        // Another round is made only after a send time-out with bytes left. A failed send returns
        // the bytes sent before it, so callers have to compare the result with count; -1 stands
        // for a passed limit alone.
        if (wait != 1 || total == count || m_net.NetGetLastError() != kNetErrSendTimeout)
            return total;
        if (LimitPassed(start, limitSeconds))
            return -1;
    }
}

// The start time comes from the caller, so all the bytes of one reply share one limit, where
// SendAll takes its own. Returns count, fewer bytes when the connection ended or failed, or -1 for
// a cancel or a passed limit.
int CFtpClient::RecvAll(int handle, char* buffer, int count, uint32_t start, int limitSeconds,
                        int wait) {
    int total = 0;
    for (;;) {
        const int limitMs = wait == 1 ? RemainingMs(start, limitSeconds) : -1;
        int n = m_net.NetRecv(handle, buffer + total, count - total, limitMs);
        if (n == -1)
            return total;
        total += n;
        const int number = m_net.NetGetLastError();
        if (number == kNetErrCancelled)
            return -1;
        if (wait != 1 || total == count || number != kNetErrRecvTimeout)
            return total;
        // With a limit that was never set this is never true, so the loop goes on through each
        // socket time-out until data, an error or a cancel comes.
        if (LimitPassed(start, limitSeconds))
            return -1;
    }
}

// --- parsers ----------------------------------------------------------------------

int CFtpClient::ParseReplyCode(const char* line) {
    if (!line)
        return 0;
    // The zeroed fourth byte ends the string, which strncpy would not do for a longer line. atoi
    // stops at the first character that is no digit: "250 OK" gives 250, "25x" gives 25, and text
    // without digits 0.
    char digits[4] = {};
    std::strncpy(digits, line, 3);
    return std::atoi(digits);
}

int CFtpClient::ParseDetail(const char* reply, int& detail) {
    // A reply without bars carries no detail. That counts as detail 0, not as unreadable, which is
    // what a return of 0 tells LookupRow.
    if (!reply || !std::strstr(reply, "||")) {
        detail = 0;
        return 1;
    }
    char codeText[16];
    std::snprintf(codeText, sizeof codeText, "%d", ParseReplyCode(reply));
    const char* at = std::strstr(reply, codeText);
    if (!at)
        return 0;
    const char* after = at + std::strlen(codeText);
    while (*after && std::isspace(static_cast<unsigned char>(*after)))
        ++after;
    // Blanks go before the part in front of the bars is measured: "550 12 || text" leaves
    // "12||text", so bars is 2 and the detail 12. Nothing before the bars gives 0; more than three
    // characters, as in "1234||", make the detail unreadable.
    std::string packed;
    for (const char* p = after; *p; ++p)
        if (*p != ' ' && *p != '\t')
            packed += *p;
    auto bars = packed.find("||");
    if (bars == std::string::npos || bars == 0) {
        detail = 0;
        return 1;
    }
    if (bars > 3)
        return 0;
    detail = std::atoi(packed.substr(0, bars).c_str());
    return 1;
}
