#include "ftp/FtpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <thread>
#include <utility>

#include "ftp/FtpListParser.h"
#include "ftp/FtpReplyTables.h"
#include "util/DebugTrace.h"
#include "util/MessageReport.h"
#include "util/Names.h"

using namespace ftp_tables;

namespace {

std::atomic<int> g_stopping{0};

constexpr int kDefaultPauseMs = 10;
constexpr int kMaxPauseMs = 1000;
// After a data read timed out the final reply gets only this long.
constexpr int kShortFinalSeconds = 3;
// How long RecvData waits for the final reply once the data connection ended.
constexpr int kFinalReplyWaitMs = 200;
constexpr std::size_t kCommandBuffer = 1024;

// Every limit here is whole seconds, and a transfer reads the clock twice
// per block: the coarse clock (a few ms steps) is precise enough and far
// cheaper to read.
uint32_t TickMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

// A negative limit means the time-out was never set: wait without end.
bool LimitPassed(uint32_t start, int limitSeconds) {
    if (limitSeconds < 0)
        return false;
    return TickMs() - start > static_cast<uint32_t>(limitSeconds) * 1000u;
}

// The part of a limit still left, in ms; -1 when no limit was set (the
// socket's own time-out then bounds each wait).
int RemainingMs(uint32_t start, int limitSeconds) {
    if (limitSeconds < 0)
        return -1;
    const uint32_t elapsed = TickMs() - start;
    const uint32_t limit = static_cast<uint32_t>(limitSeconds) * 1000u;
    return elapsed >= limit ? 0 : static_cast<int>(limit - elapsed);
}

bool IsTimeout(int number) {
    return number == kNetErrSendTimeout || number == kNetErrRecvTimeout;
}

// The row that applies to a reply: the reply's own row (chosen by detail
// where the table distinguishes details), else the table's catch-all.
const ReplyRow& LookupRow(std::span<const ReplyRow> rows, int reply, const std::string& text) {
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

// A command line must be one line: a CR or LF inside would let a name from a
// listing or a backup smuggle in a second command.
bool IsSendableCommand(const char* text) {
    if (!text)
        return false;
    std::size_t length = std::strlen(text);
    return length <= kFtpMaxCommandText && !std::strpbrk(text, "\r\n");
}

std::string Format(const char* format, const char* argument) {
    std::string result(format);
    auto at = result.find("%s");
    if (at != std::string::npos)
        result.replace(at, 2, argument ? argument : "");
    return result;
}

} // namespace

void AllowRetry(int allow) {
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
    auto number = static_cast<uint32_t>(m_net.NetGetLastError());
    SetError(number, number == timeoutNumber ? timeoutMessage : otherMessage, kInfo);
}

void CFtpClient::ReplaceMessage(uint32_t messageId) {
    SetError(m_lastError.Code(), messageId, m_lastError.Style());
}

int CFtpClient::CopyLastError(CErrorInfo& out) const {
    out = m_lastError;
    return 1;
}

int CFtpClient::HasError() const {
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
    m_host = host ? host : "";
    m_user = user ? user : "";
    m_password = password ? password : "";
    m_port = port;
    Disconnect(0);

    m_ctrl = m_net.NetSocket(0);
    if (m_ctrl == -1)
        return 0;
    if (m_connectTimeout >= 0)
        m_net.NetSetOption(m_ctrl, kNetOptConnectTimeout, m_connectTimeout);
    if (!m_net.NetConnect(m_ctrl, m_host.c_str(), m_port)) {
        SetError(static_cast<uint32_t>(m_net.NetGetLastError()), 2151, kInfo);
        m_net.NetClose(m_ctrl);
        m_ctrl = -1;
        return 0;
    }
    Pause();
    m_net.NetSetOption(m_ctrl, kNetOptSendTimeout, 1);
    m_net.NetSetOption(m_ctrl, kNetOptRecvTimeout, 1);

    int code = 0;
    std::string greeting;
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
    if (!user || !*user)
        return 0;
    int code = 0;
    std::string reply;
    if (!Command(Format("USER %s", user).c_str(), code, reply, 1)) {
        ReplaceMessage(2153);
        return 0;
    }
    if (code == 230)
        return 1;
    if (code != 331) {
        const ReplyRow& row = LookupRow(kUserRows, code, reply);
        SetError(row.code, row.message, row.style);
        return 0;
    }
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
        std::string host = m_host, user = m_user, password = m_password;
        return Connect(host.c_str(), user.c_str(), password.c_str(), m_port);
    }
    SetError(kReconnectWithoutHost);
    return 0;
}

int CFtpClient::Disconnect(int sendQuit) {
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
    int length = std::snprintf(line, sizeof line, "%s\r\n", text);
    m_net.NetPoll(m_ctrl, kNetPollState, 1000);
    if (std::strncmp(text, "PASS", 4) == 0 && (text[4] == ' ' || text[4] == '\0'))
        Trace("[ %s <-- ] :%s\n", m_host.c_str(), "PASS");
    else
        Trace("[ %s <-- ] :%s\n", m_host.c_str(), text);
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
        if (!ReadLine(text, wait, start)) {
            Disconnect(0);
            return 0;
        }
        if (lines == 0)
            code = ParseReplyCode(text.c_str());
        Trace("[ %s --> ] :%s\n", m_host.c_str(), text.c_str());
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
        int got = RecvAll(m_ctrl, &byte, 1, replyStart, m_ctrlRecvTimeout, wait);
        if (got == -1) {
            SetNetError(kNetErrRecvTimeout, 2163, 2160);
            return 0;
        }
        if (got == 0)
            break;
        if (wait == 1 && LimitPassed(replyStart, m_ctrlRecvTimeout)) {
            SetError(kNetErrRecvTimeout, 2163, kInfo);
            return 0;
        }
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
        if (wait != 1 || total == count || m_net.NetGetLastError() != kNetErrSendTimeout)
            return total;
        if (LimitPassed(start, limitSeconds))
            return -1;
    }
}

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
        if (LimitPassed(start, limitSeconds))
            return -1;
    }
}

// --- parsers ----------------------------------------------------------------------

int CFtpClient::ParseReplyCode(const char* line) {
    if (!line)
        return 0;
    char digits[4] = {};
    std::strncpy(digits, line, 3);
    return std::atoi(digits);
}

int CFtpClient::ParseDetail(const char* reply, int& detail) {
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

void CFtpClient::ParsePasvReply(const char* text, std::string& host, int& port) {
    std::string s = text ? text : "";
    auto paren = s.find('(');
    if (paren != std::string::npos)
        s = s.substr(paren + 1);
    std::replace(s.begin(), s.end(), ',', '.');
    int periods = 0;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '.' && ++periods == 4)
            break;
    }
    host = s.substr(0, i);
    std::string rest = i < s.size() ? s.substr(i + 1) : std::string();
    int p1 = std::atoi(rest.c_str());
    auto next = rest.find('.');
    int p2 = next == std::string::npos ? 0 : std::atoi(rest.c_str() + next + 1);
    // Numbers beyond a port's range make no port (-1) rather than overflow.
    long long value = static_cast<long long>(p1) * 256 + p2;
    port = value >= 0 && value <= 65535 ? static_cast<int>(value) : -1;
}

// --- data transfers ---------------------------------------------------------------

int CFtpClient::SetType(int type) {
    if (type != kFtpTypeAscii && type != kFtpTypeBinary)
        return 0;
    int code = 0;
    std::string reply;
    if (!Command(type == kFtpTypeAscii ? "TYPE A" : "TYPE I", code, reply, 1)) {
        if (!HasError())
            SetError(kTypeNoReply);
        return 0;
    }
    if (code == 200)
        return 1;
    const ReplyRow& row = LookupRow(kTypeRows, code, reply);
    SetError(row.code, row.message, row.style);
    return 0;
}

int CFtpClient::Pasv(std::string& host, int& port) {
    host.clear();
    port = -1;
    int code = 0;
    std::string reply;
    if (!Command("PASV", code, reply, 1)) {
        if (!HasError())
            SetError(kPasvNoReply);
        return 0;
    }
    if (code == 227) {
        std::string announced;
        ParsePasvReply(reply.c_str(), announced, port);
        // Only the port is taken: data connections go where the control
        // connection goes, never to an address a reply names.
        if (!m_net.NetGetPeerAddress(m_ctrl, host))
            host = m_host;
        if (host != announced)
            Trace("PASV named %s; connecting to %s\n", announced.c_str(), host.c_str());
        Pause();
        return 1;
    }
    const ReplyRow& row = LookupRow(kPasvRows, code, reply);
    SetError(row.code, row.message, row.style);
    return 0;
}

int CFtpClient::DataConnect(int& handle, const std::string& host, int port) {
    if (handle != -1) {
        m_net.NetClose(handle);
        Pause();
    }
    handle = m_net.NetSocket(0);
    if (handle == -1)
        return 0;
    if (!m_net.NetConnect(handle, host.c_str(), port)) {
        SetError(static_cast<uint32_t>(m_net.NetGetLastError()), 2160, kInfo);
        m_net.NetClose(handle);
        handle = -1;
        return 0;
    }
    m_net.NetSetOption(handle, kNetOptSendTimeout, 1);
    m_net.NetSetOption(handle, kNetOptRecvTimeout, 1);
    // Uploads write 512-byte blocks; the socket layer gathers them.
    m_net.NetSetOption(handle, kNetOptBulk, 1);
    return 1;
}

int CFtpClient::OpenTransfer(const char* name, int direction) {
    if (direction != kFtpDirDownload && direction != kFtpDirUpload)
        return 0;
    std::string host;
    int port = -1;
    if (!Pasv(host, port))
        return 0;
    CloseTransfer(0);
    if (!DataConnect(m_data, host, port))
        return 0;
    bool download = direction == kFtpDirDownload;
    std::string line = Format(download ? "RETR %s" : "STOR %s", name);
    m_direction = direction;
    int code = 0;
    std::string reply;
    int replied = Command(line.c_str(), code, reply, 1);
    if (replied && code == 125)
        return 1;
    CloseTransfer(1);
    if (!replied) {
        if (!HasError()) {
            const NoReplyRow& row = download ? kRetrNoReply : kStorNoReply;
            SetError(row);
        }
        return 0;
    }
    const ReplyRow& row =
        download ? LookupRow(kRetrRows, code, reply) : LookupRow(kStorRows, code, reply);
    SetError(row.code, row.message, row.style);
    return 0;
}

int CFtpClient::RecvData(int handle, char* buffer, int count, int wait) {
    m_dataTimedOut = 0;
    const uint32_t start = TickMs();
    int total = 0;
    for (;;) {
        const int limitMs = wait == 1 ? RemainingMs(start, m_dataRecvTimeout) : -1;
        int n = m_net.NetRecv(handle, buffer + total, count - total, limitMs);
        if (n == -1) {
            m_dataBroken = m_net.NetGetLastError();
            return total;
        }
        total += n;
        // A cancel ends the transfer even while data still flows.
        if (IoCancelled())
            return -1;
        // A reset is no end of the data, although the bytes before it count.
        if (m_net.NetGetLastError() == kNetErrRecv)
            m_dataBroken = kNetErrRecv;
        if (wait != 1 || total == count)
            return total;
        if (m_net.NetGetLastError() != kNetErrRecvTimeout) {
            // The data connection ended; the server's completion reply
            // follows on the control connection.
            if (!m_pendingFinal.empty())
                return total;
            m_net.NetPoll(m_ctrl, kNetPollReadable, kFinalReplyWaitMs);
            int code = 0;
            std::string text;
            if (ReadReply(code, text, 1)) {
                m_pendingFinal = text;
                return total;
            }
        }
        if (LimitPassed(start, m_dataRecvTimeout)) {
            m_dataTimedOut = 1;
            return -1;
        }
    }
}

int CFtpClient::ReadData(void* buffer, int count) {
    if (!buffer || count < 0)
        return -1;
    int result = RecvData(m_data, static_cast<char*>(buffer), count, 1);
    if (result == -1)
        SetNetError(kNetErrRecvTimeout, 2163, 2160);
    return result;
}

int CFtpClient::WriteData(const void* buffer, int count) {
    if (!buffer || count < 0)
        return -1;
    int result = SendAll(m_data, static_cast<const char*>(buffer), count, m_dataSendTimeout, 1);
    if (result != count)
        SetNetError(kNetErrSendTimeout, 2163, 2160);
    return result;
}

int CFtpClient::FinalReply(int& code, std::string& text) {
    if (!m_pendingFinal.empty()) {
        text = m_pendingFinal;
        code = ParseReplyCode(text.c_str());
        m_pendingFinal.clear();
        return 1;
    }
    if (!m_dataTimedOut)
        return ReadReply(code, text, 1);
    m_dataTimedOut = 0;
    int configured = m_ctrlRecvTimeout;
    m_ctrlRecvTimeout = kShortFinalSeconds;
    int result = ReadReply(code, text, 1);
    m_ctrlRecvTimeout = configured;
    return result;
}

int CFtpClient::CloseTransfer(int afterError) {
    if (m_net.NetIsConnected(m_data) == 0)
        return 1;
    // The last upload blocks may still wait in the socket layer; a failure to
    // send them must not end as a successful upload.
    int flushed = m_net.NetFlush(m_data);
    auto flushError = static_cast<uint32_t>(m_net.NetGetLastError());
    m_net.NetClose(m_data);
    m_data = -1;
    if (afterError == 1)
        m_dataTimedOut = 1;
    int code = 0;
    std::string reply;
    if (!FinalReply(code, reply)) {
        if (!HasError())
            SetError(kCloseNoReply);
        return 0;
    }
    m_dataTimedOut = 0;
    if (!flushed && afterError != 1) {
        SetError(flushError, flushError == kNetErrSendTimeout ? 2163 : 2160, kInfo);
        return 0;
    }
    if (code == 250)
        return 1;
    const ReplyRow& row = m_direction == kFtpDirDownload
                              ? LookupRow(kCloseDownloadRows, code, reply)
                              : LookupRow(kCloseUploadRows, code, reply);
    SetError(row.code, row.message, row.style);
    return 0;
}

// --- listing ------------------------------------------------------------------------

int CFtpClient::List(const char* path, int kind) {
    const int result = ReadList(path, kind, [this](const FtpListEntry& e) { AppendListEntry(e); });
    if (result != 1) {
        // Entries count only once the printer confirmed the whole listing.
        m_list.clear();
        m_listNames.clear();
        return result;
    }
    m_cursor = 0;
    return 1;
}

int CFtpClient::ListWalk(const char* path, int kind, const FtpListVisitor& visit) {
    return ReadList(path, kind, visit);
}

int CFtpClient::ReadList(const char* path, int kind, const FtpListVisitor& visit) {
    uint32_t listingMessage = kind == kFtpListKindBox ? 2161 : 2200;
    auto record = [&](const ReplyRow& row) {
        SetError(row.code, row.message == kMsgListing ? listingMessage : row.message, row.style);
    };
    ListClear();
    m_listLineCount = 0;
    m_listUnreadable = 0;
    m_listProblems.clear();
    m_listIncomplete = false;
    std::string host;
    int port = -1;
    if (!Pasv(host, port))
        return 0;
    std::string line = path ? Format("LIST %s", path) : std::string("LIST");
    int handle = -1;
    if (!DataConnect(handle, host, port))
        return 0;
    int code = 0;
    std::string reply;
    if (!Command(line.c_str(), code, reply, 1)) {
        m_net.NetClose(handle);
        if (!HasError())
            SetError(kListNoReply);
        return 0;
    }
    if (code != 125) {
        m_net.NetClose(handle);
        record(LookupRow(kListOpenRows, code, reply));
        return 0;
    }
    if (!ReadListing(handle, visit)) {
        // The rest of an endless listing is never read: the connection goes.
        m_net.NetClose(handle);
        CErrorInfo bound = m_lastError;
        Disconnect(0);
        m_lastError = bound;
        return 0;
    }
    m_net.NetClose(handle);

    if (!FinalReply(code, reply)) {
        if (!HasError())
            SetError(kListFinalNoReply);
        return 0;
    }
    if (code != 250) {
        record(LookupRow(kListFinalRows, code, reply));
        return 0;
    }
    return 1;
}

void CFtpClient::AppendListEntry(const FtpListEntry& entry) {
    const std::size_t length = strnlen(entry.name, sizeof entry.name);
    StoredListEntry stored{};
    stored.size = entry.size;
    stored.modified = entry.modified;
    stored.nameOffset = static_cast<uint32_t>(m_listNames.size());
    stored.nameLength = static_cast<uint16_t>(length);
    stored.kind = static_cast<uint8_t>(entry.kind);
    m_listNames.append(entry.name, length);
    m_list.push_back(stored);
}

void CFtpClient::TakeListLine(std::string_view line, uint64_t length, bool cut,
                              FtpListEntry& scratch, const FtpListVisitor& visit) {
    ++m_listLineCount;
    if (length <= kFtpMaxReplyLine) {
        Trace("%.*s\n", static_cast<int>(line.size()), line.data());
        if (!cut && CFtpListParser::ParseLine(scratch, line)) {
            visit(scratch);
            return;
        }
        if (line.find_first_not_of(" \t\v\f") == std::string_view::npos)
            return; // a blank line lists nothing
    }
    ++m_listUnreadable;
    if (m_listProblems.size() < kFtpMaxListProblemsKept) {
        FtpListProblem problem;
        problem.lineNumber = static_cast<uint32_t>(m_listLineCount);
        problem.length = length;
        problem.text = CFtpListParser::Printable(line, kFtpListProblemTextBytes);
        problem.raw.assign(line.substr(0, kFtpListProblemTextBytes));
        m_listProblems.push_back(std::move(problem));
    }
}

bool CFtpClient::ReadListing(int handle, const FtpListVisitor& visit) {
    // The line being gathered; of a line past the bound only its start is
    // kept (for the report), its length still counted.
    std::string current;
    uint64_t currentLength = 0;
    std::size_t total = 0;
    FtpListEntry scratch;
    char chunk[16384];
    m_dataBroken = kNetOk;
    for (;;) {
        const int got = RecvData(handle, chunk, sizeof chunk, 1);
        if (got == -1) {
            SetNetError(kNetErrRecvTimeout, 2163, 2160);
            m_listIncomplete = true;
            return TakeLastListLine(current, currentLength, scratch, visit);
        }
        total += static_cast<std::size_t>(got);
        if (total > kFtpMaxListingBytes) {
            SetError(kFtpErrListingTooLarge, 2160, kInfo);
            return false;
        }
        const char* at = chunk;
        const char* end = chunk + got;
        while (at < end) {
            const auto* lf = static_cast<const char*>(std::memchr(at, '\n', end - at));
            const char* stop = lf ? lf : end;
            for (const char* p = at; p < stop; ++p) {
                if (*p == '\r')
                    continue; // CR is dropped wherever it stands
                ++currentLength;
                if (currentLength <= kFtpMaxReplyLine)
                    current += *p;
            }
            if (currentLength > kFtpMaxReplyLine && current.size() > kFtpListProblemTextBytes) {
                current.resize(kFtpListProblemTextBytes);
                current.shrink_to_fit();
            }
            if (!lf)
                break;
            if (m_listLineCount >= kFtpMaxListingLines) {
                SetError(kFtpErrListingTooLarge, 2160, kInfo);
                return false;
            }
            TakeListLine(current, currentLength, false, scratch, visit);
            current.clear();
            currentLength = 0;
            at = lf + 1;
        }
        if (got < static_cast<int>(sizeof chunk)) {
            // The data connection ended, in order or by a failure.
            if (m_dataBroken != kNetOk) {
                SetError(static_cast<uint32_t>(m_dataBroken), 2160, kInfo);
                m_listIncomplete = true;
            }
            return TakeLastListLine(current, currentLength, scratch, visit);
        }
    }
}

bool CFtpClient::TakeLastListLine(const std::string& current, uint64_t currentLength,
                                  FtpListEntry& scratch, const FtpListVisitor& visit) {
    if (currentLength == 0)
        return true;
    if (m_listLineCount >= kFtpMaxListingLines) {
        SetError(kFtpErrListingTooLarge, 2160, kInfo);
        return false;
    }
    // A last line without its LF is read as any other, as stock clients do;
    // after a failed connection it is only the start of a line.
    TakeListLine(current, currentLength, m_listIncomplete, scratch, visit);
    return true;
}

int CFtpClient::ListNext() {
    if (m_cursor < 0)
        return 0;
    if (m_cursor + 1 < static_cast<int>(m_list.size())) {
        ++m_cursor;
        return 1;
    }
    m_cursor = -1;
    return 0;
}

int CFtpClient::ListClear() {
    // The memory goes too: a listing of a hostile printer may be large.
    std::vector<StoredListEntry>().swap(m_list);
    std::string().swap(m_listNames);
    m_cursor = -1;
    return 1;
}

int CFtpClient::ListGetEntry(FtpListEntry& entry) const {
    if (m_cursor < 0 || m_cursor >= static_cast<int>(m_list.size()))
        return 0;
    const StoredListEntry& stored = m_list[static_cast<std::size_t>(m_cursor)];
    entry.kind = stored.kind;
    entry.size = stored.size;
    entry.modified = stored.modified;
    std::memcpy(entry.name, m_listNames.data() + stored.nameOffset, stored.nameLength);
    entry.name[stored.nameLength] = '\0';
    return 1;
}

int CFtpClient::ListGetName(std::string& name) const {
    FtpListEntry entry;
    if (!ListGetEntry(entry))
        return 0;
    name = entry.name;
    return 1;
}

int CFtpClient::ListGetSize(int64_t& size) const {
    FtpListEntry entry;
    if (!ListGetEntry(entry))
        return 0;
    size = entry.size;
    return 1;
}

int CFtpClient::ListGetTime(int32_t& modified) const {
    FtpListEntry entry;
    if (!ListGetEntry(entry))
        return 0;
    modified = entry.modified;
    return 1;
}

int CFtpClient::ListGetTime(time_t& modified) const {
    int32_t value = 0;
    if (!ListGetTime(value))
        return 0;
    modified = value;
    return 1;
}

// --- box and file commands ----------------------------------------------------------

struct CFtpClient::BoxCommand {
    const char* format;
    int success;
    std::span<const ReplyRow> rows;
    NoReplyRow noReply;
};

namespace {

using BoxCommand = CFtpClient::BoxCommand;
constexpr BoxCommand kMkbox{"MKBOX %s", 257, kMkboxRows, kMkboxNoReply};
constexpr BoxCommand kCwd{"CWD /%s", 200, kCwdRows, kCwdNoReply};
constexpr BoxCommand kCdup{"CDUP", 200, kCdupRows, kCdupNoReply};
constexpr BoxCommand kDele{"DELE %s", 250, kDeleRows, kDeleNoReply};
constexpr BoxCommand kRnfr{"RNFR %s", 350, kRnfrRows, kRnfrNoReply};
constexpr BoxCommand kRnto{"RNTO %s", 250, kRntoRows, kRntoNoReply};

} // namespace

int CFtpClient::RunBoxCommand(const BoxCommand& command, const char* argument) {
    int code = 0;
    std::string reply;
    if (!Command(Format(command.format, argument).c_str(), code, reply, 1)) {
        if (!HasError())
            SetError(command.noReply);
        return 0;
    }
    if (code == command.success)
        return 1;
    const ReplyRow& row = LookupRow(command.rows, code, reply);
    SetError(row.code, row.message, row.style);
    return 0;
}

int CFtpClient::MakeBox(const char* box) {
    return RunBoxCommand(kMkbox, box);
}

int CFtpClient::ChangeDir(const char* box) {
    return RunBoxCommand(kCwd, box);
}

int CFtpClient::ChangeDirUp() {
    return RunBoxCommand(kCdup, nullptr);
}

int CFtpClient::Delete(const char* name) {
    return RunBoxCommand(kDele, name);
}

int CFtpClient::Rename(const char* newName, const char* oldName) {
    if (!RunBoxCommand(kRnfr, oldName))
        return 0;
    return RunBoxCommand(kRnto, newName);
}
