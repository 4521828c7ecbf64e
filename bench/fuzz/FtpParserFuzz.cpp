// libFuzzer target for the parsers that read what a printer sends: reply
// codes, detail numbers, PASV addresses and listing lines. Input: any bytes;
// the first byte picks the parser, the rest is the text (NUL-terminated copy).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ftp/FtpClient.h"
#include "ftp/FtpListParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* line = text.c_str(); // stops at an embedded NUL, as a C string would
    switch (data[0] % 4) {
    case 0: {
        int code = CFtpClient::ParseReplyCode(line);
        int detail = 0;
        if (CFtpClient::ParseDetail(line, detail) && !std::strstr(line, "||") && detail != 0)
            __builtin_trap(); // no bars means detail 0
        (void)code;
        break;
    }
    case 1: {
        std::string host;
        int port = 0;
        CFtpClient::ParsePasvReply(line, host, port);
        break;
    }
    case 2: {
        FtpListEntry entry;
        if (CFtpListParser::ParseLine(entry, line)) {
            std::size_t length = strnlen(entry.name, sizeof entry.name);
            if (length == 0 || length >= sizeof entry.name)
                __builtin_trap(); // accepted names are non-empty and terminated
            if (entry.kind == kFtpListKindBox && (entry.size != 0 || entry.modified != 0))
                __builtin_trap();
        }
        break;
    }
    default: {
        std::string rest = line, token;
        for (int i = 0; i < 64 && CFtpListParser::NextToken(token, rest); ++i) {
            if (rest.find(' ') == std::string::npos)
                break;
        }
        break;
    }
    }
    return 0;
}
