// The box and file commands of CFtpClient: one table row each, run by
// RunBoxCommand.
#include "ftp/FtpClient.h"

#include <span>
#include <string>

#include "ftp/FtpClientDetail.h"
#include "ftp/FtpReplyTables.h"

using namespace ftp_tables;
using namespace ftp_detail;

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
