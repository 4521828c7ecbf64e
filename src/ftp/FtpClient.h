#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ftp/FtpListEntry.h"
#include "netlane/Netlane.h"
#include "util/ErrorInfo.h"

// Transfer directions.
inline constexpr int kFtpDirNone = 0;
inline constexpr int kFtpDirDownload = 1;
inline constexpr int kFtpDirUpload = 2;

// Transfer types for SetType.
inline constexpr int kFtpTypeAscii = 0;
inline constexpr int kFtpTypeBinary = 1;

// Errors of our own, beyond the device's reply tables.
inline constexpr uint32_t kFtpErrCommandRefused = 635;  // CR, LF or NUL in a command, or too long
inline constexpr uint32_t kFtpErrReplyTooLong = 636;    // a reply line past kFtpMaxReplyLine
inline constexpr uint32_t kFtpErrReplyEndless = 637;    // a multi-line reply past kFtpMaxReplyLines
inline constexpr uint32_t kFtpErrListingTooLarge = 638; // a listing past its byte or line bound
inline constexpr uint32_t kFtpErrListingUnreadable = 639; // no line of a listing could be read
inline constexpr std::size_t kFtpMaxReplyLine = 64 * 1024;
// One reply may have this many lines; a real multi-line reply has a few.
inline constexpr int kFtpMaxReplyLines = 1000;
// A listing of 100,000 files takes about 6 MB; these bounds leave room.
inline constexpr std::size_t kFtpMaxListingBytes = 64u * 1024 * 1024;
inline constexpr std::size_t kFtpMaxListingLines = 400000;
// Lines of a listing that could not be read are all counted; the first
// this many are kept with their text.
inline constexpr std::size_t kFtpMaxListProblemsKept = 32;
// How much of an unreadable line is kept.
inline constexpr std::size_t kFtpListProblemTextBytes = 80;

// Receives each entry of a listing as it is parsed.
using FtpListVisitor = std::function<void(const FtpListEntry&)>;
inline constexpr std::size_t kFtpMaxCommandText = 1021; // 1024-byte line with CR LF and NUL

// AllowRetry(0) sets the process-wide stopping flag (no reconnection while a
// worker is being stopped); AllowRetry(1) clears it.
void AllowRetry(int allow);
[[nodiscard]] int IsStopping();

// The client of the printer's FTP dialect: one control connection and passive
// data connections. Every operation returns 1/0 (byte counts for data reads
// and writes, -1 on failure) and records its failure in LastError(); nothing
// throws. Used by one thread at a time; AbortIo() and CancelIo() may come
// from another.
namespace ftp_tables {
struct NoReplyRow;
}

class CFtpClient {
public:
    CFtpClient();
    virtual ~CFtpClient();
    CFtpClient(const CFtpClient&) = delete;
    CFtpClient& operator=(const CFtpClient&) = delete;

    // --- control channel ---------------------------------------------------
    // password is sent as given after PASS (the session passes the encoded form).
    [[nodiscard]] int Connect(const char* host, const char* user, const char* password, int port);
    [[nodiscard]] int Reconnect();
    int Disconnect(int sendQuit); // always 1
    int Quit();
    int Noop();
    [[nodiscard]] int GetSystemName(std::string& name, std::string& rest); // SITE SYSNAME
    // Sends one command and reads its reply, reconnecting once when allowed.
    [[nodiscard]] int Command(const char* text, int& code, std::string& reply, int wait);
    [[nodiscard]] int SendCommand(const char* text, int wait);
    [[nodiscard]] int ReadReply(int& code, std::string& text, int wait);

    // --- settings (seconds; which: 0 send, 1 receive) -------------------------
    int SetCtrlTimeout(int which, int seconds);
    int GetCtrlTimeout(int which) const;
    int SetDataTimeout(int which, int seconds);
    int GetDataTimeout(int which) const;
    int SetConnectTimeout(int seconds);
    int GetConnectTimeout() const { return m_connectTimeout; }
    int SetTrace(int on);
    int GetTrace() const { return m_trace; }
    int SetReconnect(int allowed);
    int GetReconnect() const { return m_reconnectAllowed; }
    // The short pauses around commands and data connections (FTP.Pause.Ms,
    // 0..1000, default 10); values outside the range are clamped.
    int SetPauseMs(int ms);
    int GetPauseMs() const { return m_pauseMs; }

    // --- last error -----------------------------------------------------------
    int CopyLastError(CErrorInfo& out) const;
    int HasError() const;
    const CErrorInfo& LastError() const { return m_lastError; }
    // String ID of the last recorded message (0 when none was recorded).
    uint32_t LastMessageId() const { return m_lastMessageId; }

    // --- data transfers -------------------------------------------------------
    int SetType(int type);
    [[nodiscard]] int Pasv(std::string& host, int& port);
    [[nodiscard]] int DataConnect(int& handle, const std::string& host, int port);
    [[nodiscard]] int OpenTransfer(const char* name, int direction);
    [[nodiscard]] int ReadData(void* buffer, int count);
    [[nodiscard]] int WriteData(const void* buffer, int count);
    int CloseTransfer(int afterError);
    [[nodiscard]] int FinalReply(int& code, std::string& text);

    // --- listing --------------------------------------------------------------
    [[nodiscard]] int List(const char* path, int kind);
    // The same LIST, but each entry goes to visit as its line arrives and
    // none is kept (ListCount stays 0): for callers that only walk the list.
    // 1 when the final reply was 250; on 0 the entries visited so far are
    // not a listing.
    [[nodiscard]] int ListWalk(const char* path, int kind, const FtpListVisitor& visit);
    int ListCount() const { return static_cast<int>(m_list.size()); }
    int ListNext();
    int ListClear();
    int ListGetEntry(FtpListEntry& entry) const;
    int ListGetName(std::string& name) const;
    int ListGetSize(int64_t& size) const;
    int ListGetTime(int32_t& modified) const;
    int ListGetTime(time_t& modified) const;
    // Lines of the last listing: all received, and those that could not be
    // read (blank lines aside), the first kFtpMaxListProblemsKept of them
    // with their text. Kept until the next listing, past ListClear.
    int ListLineCount() const { return static_cast<int>(m_listLineCount); }
    int ListUnreadableCount() const { return static_cast<int>(m_listUnreadable); }
    const std::vector<FtpListProblem>& ListUnreadable() const { return m_listProblems; }
    // Whether the data connection of the last listing failed before its end
    // (a time-out or a reset): entries may be missing even when the printer
    // confirmed the listing. Kept like the unreadable lines.
    bool ListIncomplete() const { return m_listIncomplete; }

    // --- box and file commands ------------------------------------------------
    [[nodiscard]] int MakeBox(const char* box);
    [[nodiscard]] int ChangeDir(const char* box); // always from the root: "CWD /box"
    [[nodiscard]] int ChangeDirUp();
    int Delete(const char* name);
    [[nodiscard]] int Rename(const char* newName, const char* oldName);

    // --- state ----------------------------------------------------------------
    [[nodiscard]] int IsConnected();
    [[nodiscard]] int DataOpen();
    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    // Shuts down both connections from another thread so that a blocked
    // operation returns; the owner thread still closes them afterwards.
    void AbortIo();
    // From any thread: every wait of the client ends at once, and every
    // later one until ResumeIo, with Netlane error 20012 recorded. The
    // connections stay open. A stop signal does the same for every client
    // (CNetlane::InterruptAll).
    void CancelIo();
    void ResumeIo();
    bool IoCancelled() const;
    // A pulse for every wait of both connections (CNetlane::SetWaitPulse);
    // the owner thread's, as the waits are. The pulse may call CancelIo.
    void SetWaitPulse(CNetlane::WaitPulse pulse, int everyMs);
    void ClearWaitPulse();

    // --- parsers (pure, never fail on malformed input) --------------------------
    [[nodiscard]] static int ParseReplyCode(const char* line);
    [[nodiscard]] static int ParseDetail(const char* reply, int& detail);
    // port is -1 when the numbers make no port (0..65535).
    static void ParsePasvReply(const char* text, std::string& host, int& port);

    // A box or file command: its format, success reply and reply table.
    struct BoxCommand;

private:
    [[nodiscard]] int RunBoxCommand(const BoxCommand& command, const char* argument);
    [[nodiscard]] int Login(const char* user, const char* password);
    [[nodiscard]] int SendAndRead(const char* text, int& code, std::string& reply, int wait);
    // Within the reply's time-out counted from replyStart (with wait 1).
    [[nodiscard]] int ReadLine(std::string& line, int wait, uint32_t replyStart);
    [[nodiscard]] int SendAll(int handle, const char* buffer, int count, int limitSeconds,
                              int wait);
    // With wait 1, within limitSeconds counted from start.
    [[nodiscard]] int RecvAll(int handle, char* buffer, int count, uint32_t start, int limitSeconds,
                              int wait);
    [[nodiscard]] int RecvData(int handle, char* buffer, int count, int wait);
    [[nodiscard]] int ReadList(const char* path, int kind, const FtpListVisitor& visit);
    // False when the listing ran past its bounds (error recorded).
    [[nodiscard]] bool ReadListing(int handle, const FtpListVisitor& visit);
    // One line of a listing; length counts bytes dropped from it. A cut
    // line (the start of a line before a failed connection) is not parsed.
    void TakeListLine(std::string_view line, uint64_t length, bool cut, FtpListEntry& scratch,
                      const FtpListVisitor& visit);
    // The text after the last LF when the data ended; false past the bounds.
    [[nodiscard]] bool TakeLastListLine(const std::string& current, uint64_t currentLength,
                                        FtpListEntry& scratch, const FtpListVisitor& visit);
    void AppendListEntry(const FtpListEntry& entry);
    void SetError(uint32_t code, uint32_t messageId, uint32_t style);
    void SetError(const ftp_tables::NoReplyRow& row);
    void SetNetError(uint32_t timeoutNumber, uint32_t timeoutMessage, uint32_t otherMessage);
    void ReplaceMessage(uint32_t messageId);
    void Pause() const;
    void Trace(const char* format, ...) const;

    CNetlane m_net;
    int m_ctrl = -1;
    int m_data = -1;
    std::string m_host;
    std::string m_user;
    std::string m_password;
    int m_port = -1;
    int m_direction = kFtpDirNone;
    // A listed entry as kept between List and ListClear: its name lives in
    // m_listNames, so an entry takes about 24 bytes and its name's length.
    struct StoredListEntry {
        int64_t size;
        int32_t modified;
        uint32_t nameOffset;
        uint16_t nameLength;
        uint8_t kind;
    };
    std::vector<StoredListEntry> m_list;
    std::string m_listNames;
    uint64_t m_listLineCount = 0;
    uint64_t m_listUnreadable = 0;
    std::vector<FtpListProblem> m_listProblems;
    bool m_listIncomplete = false;
    // The Netlane number of a failure of the data connection (a reset) seen
    // by RecvData since the listing began; kNetOk for none.
    int m_dataBroken = kNetOk;
    int m_cursor = -1;
    int m_trace = 1;
    int m_connectTimeout = -1;
    int m_ctrlSendTimeout = -1;
    int m_ctrlRecvTimeout = -1;
    int m_dataSendTimeout = -1;
    int m_dataRecvTimeout = -1;
    CErrorInfo m_lastError;
    uint32_t m_lastMessageId = 0;
    std::string m_pendingFinal;
    int m_dataTimedOut = 0;
    int m_reconnectAllowed = 1;
    int m_pauseMs = 10;
};
