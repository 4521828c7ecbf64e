#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Notification kinds a worker job sends to the thread that owns the session.
inline constexpr int kNotifyDownloadFile = 1211;
inline constexpr int kNotifyBackupStart = 1213;
inline constexpr int kNotifyBackupDone = 1214;
inline constexpr int kNotifyBackupFile = 1215;
inline constexpr int kNotifyBackupFileDone = 1216;
inline constexpr int kNotifyBackupChunk = 1217;
inline constexpr int kNotifyRestoreStart = 1218;
inline constexpr int kNotifyRestoreDone = 1219;
inline constexpr int kNotifyRestoreFile = 1220;
inline constexpr int kNotifyRestoreFileDone = 1221;
inline constexpr int kNotifyRestoreChunk = 1222;
inline constexpr int kNotifyFinished = 1223;
inline constexpr int kNotifyError = 1224;
inline constexpr int kNotifyDownloadSkip = 1225;
inline constexpr int kNotifyWaitOpen = 1226;
inline constexpr int kNotifyWaitClose = 1227;
// The searchable-PDF job: its start (documents as A[0]), a document begins
// (its name as the text), a page of it is through (pages done as A[3] of
// A[2]) and a document is done (documents done as A[1]).
inline constexpr int kNotifyOcrStart = 1228;
inline constexpr int kNotifyOcrFile = 1229;
inline constexpr int kNotifyOcrPage = 1230;
inline constexpr int kNotifyOcrFileDone = 1231;

// The window message number the notifications travel under.
inline constexpr int kNotifyMessage = 2001;

// Bits of NotifyRecord::present.
inline constexpr int kHasText = 0x01;
inline constexpr int kHasFirstName = 0x02;
inline constexpr int kHasSecondName = 0x04;
inline constexpr int kHasNumbersA = 0x08;
inline constexpr int kHasNumbersB = 0x10;

inline constexpr int kNotifyIdLimit = 20000;

// The news of a downloaded file (1211, 1225) may carry the item id its
// request had, as numbers A[kItemIdNumber].
inline constexpr int kItemIdNumber = 0;

// Job kinds of the worker.
inline constexpr int kJobNone = -1;
inline constexpr int kJobDownload = 1;
inline constexpr int kJobBackup = 2;
inline constexpr int kJobRestore = 3;
inline constexpr int kJobOcr = 4;

// One notification, copied by value into and out of the queue. The text is
// owned by the record; a job may attach a binary payload (a thumbnail).
struct NotifyRecord {
    int jobKind = 0;
    // Which job of the worker made the record (counts up from 1).
    uint32_t jobSerial = 0;
    int id = 0;
    int present = 0;
    int kind = 0;
    int code = 0;
    std::string text;
    int style = 0;
    char firstName[31] = {};
    char secondName[9] = {};
    int numbersB[4] = {};
    int numbersA[4] = {};
    std::shared_ptr<std::vector<uint8_t>> payload;
};
