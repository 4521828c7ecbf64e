#pragma once

#include <cstdint>
#include <string>

// The message of a failure caused by a full disk or quota: "There is not
// enough free disk space."
inline constexpr uint32_t kMsgDiskFull = 2356;

// Cause numbers of a failed file operation, as shown in "%s [ %d ]" error
// texts: 0 none, 1 generic, 2 file not found, 3 bad path, 4 too many open
// files, 5 access denied, 6 invalid file, 7 cannot remove the current
// folder, 8 folder full, 9 bad seek, 10 hardware error, 11 sharing
// violation, 12 lock violation, 13 disk full, 14 end of file.
[[nodiscard]] int FileErrorCause(int err);

// True for the errno values of a full disk or an exhausted quota (cause 13).
[[nodiscard]] bool IsDiskFullError(int err);

// "<text of stringId> [ cause ]"; for a full disk or quota the text of
// message 2356 "not enough free disk space" stands in for stringId.
std::string FileErrorText(unsigned stringId, int err);

// Why a local file operation failed, in words: the text of message 2356 for
// a full disk or quota (once the texts are loaded), else the system's own.
std::string FileErrorReason(int err);
