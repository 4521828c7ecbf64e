// The listing of CFtpClient: LIST over a data connection, its lines read
// within their bounds, and the entries kept between List and ListClear.
#include "ftp/FtpClient.h"

#include <cstring>
#include <string>
#include <utility>

#include "ftp/FtpClientDetail.h"
#include "ftp/FtpListParser.h"
#include "ftp/FtpReplyTables.h"

using namespace ftp_tables;
using namespace ftp_detail;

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
        // A wait the user cancelled ended the data, not the printer: that
        // is a cancelled listing, never one that may be incomplete.
        if (IoCancelled()) {
            SetError(kNetErrCancelled, 2160, kInfo);
            return false;
        }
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
