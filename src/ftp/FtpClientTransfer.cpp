// Data transfers of CFtpClient: the transfer type, passive data connections,
// RETR and STOR with their reads, writes and final replies.
#include "ftp/FtpClient.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ftp/FtpClientDetail.h"
#include "ftp/FtpReplyTables.h"

using namespace ftp_tables;
using namespace ftp_detail;

namespace {

// After a data read timed out the final reply gets only this long.
constexpr int kShortFinalSeconds = 3;
// How long RecvData waits for the final reply once the data connection ended.
constexpr int kFinalReplyWaitMs = 200;

} // namespace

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

// --- the PASV reply --------------------------------------------------------------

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
