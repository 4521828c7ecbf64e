/*
 * Gives the backup and restore set classes one fixed table of failures, and two arrays that turn
 * the type of the drive a folder is on into the failure to record. Every entry is a compile-time
 * constant, so the rows of the arrays can copy the failures without depending on any start-up
 * order. Codes 11xx belong to backup and 12xx to restore. Many failures share a message text, so
 * it is the code that tells them apart.
 */
#pragma once

#include <cstdint>

#include "util/ErrorInfo.h"
#include "util/FileErrorCause.h"
#include "util/FileSystem.h"

// The failures of the backup and restore set classes, each as the triple it
// records: code, message text ID, message-box style. Those marked "cause"
// record the text as "<message> [ cause ]" with the file error's cause
// number.
struct SetFailure {
    // Unique among the failures here, unlike messageId: 1105, 1106 and 1107 all use text 2355.
    uint32_t code;
    // For a failure marked "cause" this is only the first half of the recorded text: 1208 is
    // recorded as "<2401> [ cause ]".
    uint32_t messageId;
    uint32_t style;
};

// CBackupSet
inline constexpr SetFailure kFailLocalBoxCreate{1101, 2355, kStyleStop};
inline constexpr SetFailure kFailDescriptorLock{1102, 2350, kStyleInformation};
inline constexpr SetFailure kFailNoFreeSetName{1103, 2350, kStyleInformation};
inline constexpr SetFailure kFailLocalBoxMissing{1104, 2355, kStyleStop};
inline constexpr SetFailure kFailDataFileCreate{1105, 2355, kStyleStop}; // cause
inline constexpr SetFailure kFailDataHeaderWrite{1106, 2355, kStyleStop};
inline constexpr SetFailure kFailDataWrite{1107, 2355, kStyleStop}; // cause
inline constexpr SetFailure kFailBackupLogOpen{1108, 2357, kStyleStop};
inline constexpr SetFailure kFailBackupLogWrite{1109, 2358, kStyleStop};
inline constexpr SetFailure kFailFreeSpace{1110, 2006, kStyleStop};
inline constexpr SetFailure kFailDeleteSet{1111, 2355, kStyleStop};
inline constexpr SetFailure kFailNoBaseFolder{1113, 2360, kStyleInformation};
inline constexpr SetFailure kFailAbsolutePath{1114, 2350, kStyleInformation};
inline constexpr SetFailure kFailNotFullPath{1115, 2350, kStyleInformation};
inline constexpr SetFailure kFailBaseOnCdRom{1116, 2350, kStyleInformation};
inline constexpr SetFailure kFailBaseOnRamDisk{1117, 2350, kStyleInformation};
inline constexpr SetFailure kFailBaseOnNetwork{1118, 2350, kStyleInformation};

// CRestoreSet
inline constexpr SetFailure kFailRestoreFolderMissing{1201, 2407, kStyleStop};
inline constexpr SetFailure kFailBoxesFolderMissing{1202, 2407, kStyleStop};
inline constexpr SetFailure kFailNothingToRestore{1203, 2407, kStyleStop};
inline constexpr SetFailure kFailNoLocalBox{1204, 2407, kStyleStop};
inline constexpr SetFailure kFailBoxListMemory{1205, 2000, kStyleStop};
inline constexpr SetFailure kFailRestoreLogOpen{1206, 2405, kStyleStop};
inline constexpr SetFailure kFailRestoreLogWrite{1207, 2406, kStyleStop};
inline constexpr SetFailure kFailDataRead{1208, 2401, kStyleStop}; // cause
inline constexpr SetFailure kFailLocalBoxPath{1209, 2401, kStyleStop};
inline constexpr SetFailure kFailDataFileOpen{1210, 2355, kStyleStop}; // cause
inline constexpr SetFailure kFailHeaderNoFile{1211, 2401, kStyleStop};
inline constexpr SetFailure kFailHeaderOpen{1212, 2355, kStyleStop}; // cause
inline constexpr SetFailure kFailHeaderRejected{1213, 2355, kStyleStop};
inline constexpr SetFailure kFailHeaderRead{1214, 2355, kStyleStop};
inline constexpr SetFailure kFailRestoreOnCdRom{1216, 2407, kStyleInformation};
inline constexpr SetFailure kFailRestoreOnRamDisk{1217, 2407, kStyleInformation};
inline constexpr SetFailure kFailRestoreOnNetwork{1218, 2407, kStyleInformation};
inline constexpr SetFailure kFailSetRefused{1219, 2407, kStyleStop};

// Folders a set may not live on, by drive type (util/FileSystem.h).
struct DriveRefusal {
    int driveType;
    // Held by value, so a matching row already carries code, text and style.
    SetFailure failure;
};

// A missing network path is refused exactly like a remote drive, so both give 1118. A drive type
// without a row has no refusal in this table.
inline constexpr DriveRefusal kBackupDriveRefusals[] = {
    {kDriveRemote, kFailBaseOnNetwork},
    {kDriveMissingNetworkPath, kFailBaseOnNetwork},
    {kDriveCdRom, kFailBaseOnCdRom},
    {kDriveRamDisk, kFailBaseOnRamDisk},
};

// The same four drive types as for a backup, but with the restore's codes and text 2407: a CD-ROM
// gives 1216 here and 1116 there. A type added to one array does not take effect in the other.
inline constexpr DriveRefusal kRestoreDriveRefusals[] = {
    {kDriveRemote, kFailRestoreOnNetwork},
    {kDriveMissingNetworkPath, kFailRestoreOnNetwork},
    {kDriveCdRom, kFailRestoreOnCdRom},
    {kDriveRamDisk, kFailRestoreOnRamDisk},
};
